/*
 * Checks where a sprite draws the picture of its frame and which frames the shared cache keeps,
 * drops and loads again. The drawing tests build small textures in memory, visit the sprite once
 * and read pixels back. The cache tests work on one cache for the whole process, so they empty it
 * before filling it. A frame counts as unused when nothing but the cache refers to it, and
 * references waiting in the autorelease pool count as well, so the pool is drained before newly
 * made frames are judged.
 */
#include "trellis/nodes/sprite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "trellis/base/ref.h"
#include "trellis/formats/sprite_sheet.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace trellis {
namespace {

// A texture of w x h pixels, each filled with its own colour from fn(x, y).
template <class Fn>
RefPtr<Texture> makeTexture(int w, int h, Fn fn) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = fn(x, y);
            // Rows follow one another, four bytes a pixel: in a texture 4 wide, pixel (1, 2)
            // starts at byte (2 x 4 + 1) x 4 = 36.
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return RefPtr<Texture>(Texture::createFromRgba(px.data(), w, h, PixelFormat::RGBA8888));
}

constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kBlack{0, 0, 0, 255};

// Draws node into a frame whose pixels are design points (y up in design, row 0 on top).
FrameBuffer drawn(Node* node, int w, int h) {
    FrameBuffer fb(w, h);
    fb.fill(kBlack);
    Renderer r(fb, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
    node->visit(r, AffineTransform::identity());
    return fb;
}

TEST(Sprite, TrimmedFrameDrawsAtItsOffsetInsideTheUntrimmedSize) {
    AutoreleasePool pool;
    auto tex = makeTexture(4, 4, [](int, int) { return kRed; });
    // A 4 x 4 picture trimmed out of 10 x 10, its centre 2 right and 1 down of the middle.
    SpriteFrame* frame = SpriteFrame::create(tex.get(), Rect(0, 0, 4, 4), false, {2, -1}, {10, 10});
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(s, nullptr);
    // The size is that of the untrimmed picture, so layout and anchor do not depend on how much
    // was trimmed away.
    EXPECT_EQ(s->contentSize(), Size(10, 10));
    s->setAnchorPoint({0, 0});
    FrameBuffer fb = drawn(s, 10, 10);
    // Untrimmed x range 3+2=5..9, y (up) 3-1=2..6, i.e. rows from the top 4..7.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 5 && x < 9 && y >= 4 && y < 8;
            EXPECT_EQ(fb.pixel(x, y), inside ? kRed : kBlack) << x << "," << y;
        }

    // Mirrored about the middle of the box 10 wide, columns 5..8 become 1..4. Turning the red
    // square over in its own place would leave it at 5..8, which the two pixels below rule out.
    s->setFlipX(true);
    FrameBuffer flipped = drawn(s, 10, 10);
    EXPECT_EQ(flipped.pixel(1, 5), kRed) << "mirroring moves the trimmed picture across";
    EXPECT_EQ(flipped.pixel(6, 5), kBlack);
}

TEST(Sprite, RotatedFrameDrawsUpright) {
    AutoreleasePool pool;
    // The picture is 3 wide, 2 tall: its top row red, bottom row blue. Stored turned 90°
    // clockwise it occupies 2 x 3 texels: the top row of the picture becomes the right column.
    auto tex = makeTexture(2, 3, [](int x, int) {
        return x == 1 ? kRed : Color4B{0, 0, 255, 255};
    });
    // The rect carries the upright size, 3 x 2, although the texels it covers are 2 x 3; the true
    // after it marks the picture as stored turned.
    SpriteFrame* frame = SpriteFrame::create(tex.get(), Rect(0, 0, 3, 2), true, {}, {3, 2});
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(s, nullptr);
    s->setAnchorPoint({0, 0});
    FrameBuffer fb = drawn(s, 3, 2);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(fb.pixel(x, 0), kRed) << x;
        EXPECT_EQ(fb.pixel(x, 1), (Color4B{0, 0, 255, 255})) << x;
    }
}

TEST(SpriteFrameCache, DropsOnlyFramesNoSpriteUses) {
    AutoreleasePool pool;
    auto& cache = SpriteFrameCache::shared();
    // Frames left over from another test in the same process would upset the counts below.
    cache.removeAll();
    auto tex = makeTexture(8, 8, [](int, int) { return kRed; });
    cache.addSpriteFrame(SpriteFrame::create(tex.get(), Rect(0, 0, 4, 4)), "a.png");
    cache.addSpriteFrame(SpriteFrame::create(tex.get(), Rect(4, 4, 4, 4)), "b.png");
    RefPtr<Sprite> user(Sprite::createWithSpriteFrameName("a.png"));
    // Until the drain the pool refers to both new frames, and b.png would look as if it were in
    // use.
    pool.drain();
    ASSERT_TRUE(user);
    EXPECT_EQ(cache.removeUnusedSpriteFrames(), 1u);
    EXPECT_NE(cache.spriteFrameByName("a.png", true), nullptr);
    EXPECT_EQ(cache.spriteFrameByName("b.png", true), nullptr);
    // An unknown name and a null frame both give no sprite at all, so callers have to check the
    // result.
    EXPECT_EQ(Sprite::createWithSpriteFrameName("b.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    cache.removeAll();
}

TEST(SpriteFrameCache, AFrameUnderSeveralNamesIsUnusedWhenOnlyTheCacheHoldsIt) {
    AutoreleasePool pool;
    auto& cache = SpriteFrameCache::shared();
    cache.removeAll();
    auto tex = makeTexture(8, 8, [](int, int) { return kRed; });
    SpriteFrame* shared = SpriteFrame::create(tex.get(), Rect(0, 0, 4, 4));
    cache.addSpriteFrame(shared, "walk.png");
    // The cache now refers to one frame twice. Taking a single reference as the sign of an unused
    // frame would keep it for ever, so the number of names has to be reckoned with.
    cache.addSpriteFrame(shared, "walk_alias");
    SpriteFrame* held = SpriteFrame::create(tex.get(), Rect(4, 4, 4, 4));
    cache.addSpriteFrame(held, "idle.png");
    cache.addSpriteFrame(held, "idle_alias");
    RefPtr<SpriteFrame> user(held);
    pool.drain();
    // The result counts names, not frames: walk.png and walk_alias go together with the one frame
    // behind them.
    EXPECT_EQ(cache.removeUnusedSpriteFrames(), 2u);
    EXPECT_EQ(cache.spriteFrameByName("walk.png", true), nullptr);
    EXPECT_EQ(cache.spriteFrameByName("walk_alias", true), nullptr);
    EXPECT_EQ(cache.spriteFrameByName("idle_alias", true), held) << "held by someone else";
    // With the outside reference gone, the frame under idle.png and idle_alias is held by the
    // cache alone and can go too.
    user.reset();
    EXPECT_EQ(cache.removeUnusedSpriteFrames(), 2u);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(SpriteFrameCache, ASheetPartlyDroppedLoadsItsMissingFramesAgainAndKeepsTheUsedOnes) {
    const std::string sheet = std::string(POMARIA_SAMPLES_DIR) + "/sheet/fmt3_aliases.plist";
    if (!std::filesystem::is_regular_file(sheet)) GTEST_SKIP() << "no sample sheet " << sheet;
    AutoreleasePool pool;
    auto& cache = SpriteFrameCache::shared();
    cache.removeAll();
    // The sample comes without its picture: a stand-in texture made here.
    auto tex = makeTexture(256, 256, [](int, int) { return kRed; });
    ASSERT_TRUE(cache.addSpriteFramesWithFile(sheet, tex.get()));
    // Counts names, aliases included, which is why two are taken off below for a single frame in
    // use.
    const size_t names = cache.size();
    SpriteFrame* used = cache.spriteFrameByName("dancer_dance_01.png");
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(cache.spriteFrameByName("dance_01"), used) << "the sample names its alias";
    ASSERT_GT(names, 2u);
    // Once the pool is drained this sprite is what keeps its frame in use.
    RefPtr<Sprite> user(Sprite::createWithSpriteFrameName("dancer_dance_01.png"));
    pool.drain();

    EXPECT_EQ(cache.removeUnusedSpriteFrames(), names - 2) << "every other name goes";
    EXPECT_EQ(cache.spriteFrameByName("dance_01", true), used);
    EXPECT_EQ(cache.spriteFrameByName("dancer_dance_02.png", true), nullptr);
    EXPECT_FALSE(cache.isSheetLoaded(sheet)) << "a sheet missing frames is no longer loaded";

    // Loading again must fill the gaps and leave the rest alone. A new object under the used name
    // would part the sprite's frame from the one the cache hands out.
    ASSERT_TRUE(cache.addSpriteFramesWithFile(sheet, tex.get()));
    EXPECT_TRUE(cache.isSheetLoaded(sheet));
    EXPECT_EQ(cache.size(), names);
    EXPECT_NE(cache.spriteFrameByName("dancer_dance_02.png", true), nullptr);
    // The frame that was loaded again and its alias must be one object, not two that look alike.
    EXPECT_EQ(cache.spriteFrameByName("dancer_dance_02.png", true),
              cache.spriteFrameByName("dance_02", true));
    EXPECT_EQ(cache.spriteFrameByName("dancer_dance_01.png"), used) << "the used frame stays";
    EXPECT_EQ(cache.spriteFrameByName("dance_01"), used);
    EXPECT_EQ(user->spriteFrame(), used);

    // The second load made new frames, so the pool is drained again before they are judged. With
    // the sprite gone as well, the whole sheet is unused.
    pool.drain();
    user.reset();
    EXPECT_EQ(cache.removeUnusedSpriteFrames(), names);
    EXPECT_FALSE(cache.isSheetLoaded(sheet));
    // A sheet that has lost all its frames can still be loaded again under the same path.
    ASSERT_TRUE(cache.addSpriteFramesWithFile(sheet, tex.get()));
    EXPECT_EQ(cache.size(), names);
    cache.removeAll();
}

TEST(SpriteFrameCache, LoadsEverySampleSheet) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(POMARIA_SAMPLES_DIR) / "sheet";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no sample sheets at " << dir;
    AutoreleasePool pool;
    auto& cache = SpriteFrameCache::shared();
    auto tex = makeTexture(16, 16, [](int, int) { return kRed; });
    int sheets = 0;
    for (auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".plist") continue;
        // Emptied for each sheet, so that the size checked below comes from this sheet alone.
        cache.removeAll();
        // The samples come without their pictures, so each sheet gets a stand-in texture.
        EXPECT_TRUE(cache.addSpriteFramesWithFile(entry.path().string(), tex.get()))
            << entry.path();
        EXPECT_GT(cache.size(), 0u) << entry.path();
        ++sheets;
    }
    // An exact number, so a sample that goes missing is noticed; it has to change whenever sheets
    // are added to or taken from the folder.
    EXPECT_EQ(sheets, 11);
    cache.removeAll();
}

}  // namespace
}  // namespace trellis

namespace trellis {
namespace {

TEST(SpriteFrameCache, ASheetMissingAFrameRemovedByNameLoadsItAgain) {
    namespace fs = std::filesystem;
    const fs::path sheet = fs::path(POMARIA_SAMPLES_DIR) / "sheet" / "fmt2_rotated_npot.plist";
    if (!fs::exists(sheet)) GTEST_SKIP() << "no sample sheet at " << sheet;
    AutoreleasePool pool;
    auto& cache = SpriteFrameCache::shared();
    cache.removeAll();
    auto tex = makeTexture(16, 16, [](int, int) { return kRed; });
    ASSERT_TRUE(cache.addSpriteFramesWithFile(sheet.string(), tex.get()));
    const size_t all = cache.size();
    const std::string name = "UI-1136-640_03.png";
    ASSERT_NE(cache.spriteFrameByName(name, true), nullptr);
    // Taking out one frame by name ends the sheet's loaded state, just as dropping unused frames
    // does. Otherwise the next add would take the sheet as complete and leave the gap.
    cache.removeSpriteFrameByName(name);
    EXPECT_EQ(cache.size(), all - 1);
    EXPECT_FALSE(cache.isSheetLoaded(sheet.string()));
    ASSERT_TRUE(cache.addSpriteFramesWithFile(sheet.string(), tex.get()));
    // The same size as before: the missing frame came back and the others were not added twice.
    EXPECT_EQ(cache.size(), all);
    EXPECT_NE(cache.spriteFrameByName(name, true), nullptr);
    cache.removeAll();
}

}  // namespace
}  // namespace trellis

namespace trellis {
namespace {

TEST(SpriteFrameCache, ASheetAlreadyReadAddsEveryFrameAndAliasItHolds) {
    const std::string path = std::string(POMARIA_SAMPLES_DIR) + "/sheet/fmt3_aliases.plist";
    if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no sample sheet " << path;
    // Read apart from the cache, so that the cache's frames can be compared with the data they
    // were made from.
    const std::optional<SpriteSheetData> data = loadSpriteSheetFile(path);
    ASSERT_TRUE(data);
    ASSERT_FALSE(data->frames.empty());
    AutoreleasePool pool;
    SpriteFrameCache& frames = SpriteFrameCache::shared();
    frames.removeAll();
    auto tex = makeTexture(256, 256, [](int, int) { return kRed; });
    // The first argument is the key by which isSheetLoaded knows the sheet; here it differs from
    // the path on purpose of the check below.
    ASSERT_TRUE(frames.addSpriteFrames("read.plist", *data, path, tex.get()));
    EXPECT_TRUE(frames.isSheetLoaded("read.plist"));
    // Plain pointers are enough, since the cache holds the frames until it is emptied at the end
    // and they serve just to compare identity.
    std::vector<SpriteFrame*> added;
    for (const SpriteSheetFrame& f : data->frames) {
        SCOPED_TRACE(f.name);
        SpriteFrame* frame = frames.spriteFrameByName(f.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->rect(), f.textureRect);
        EXPECT_EQ(frame->texture(), tex.get());
        for (const std::string& alias : f.aliases)
            EXPECT_EQ(frames.spriteFrameByName(alias), frame);
        added.push_back(frame);
    }
    // A loaded sheet is not added again: its frames stay the same objects.
    EXPECT_TRUE(frames.addSpriteFrames("read.plist", *data, path, tex.get()));
    // Equal contents would not do here: the pointers must match, which shows that the second call
    // built no replacements.
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(frames.spriteFrameByName(data->frames[i].name), added[i]);
    frames.removeAll();
}

}  // namespace
}  // namespace trellis
