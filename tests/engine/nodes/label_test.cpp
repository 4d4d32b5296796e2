/*
 * Checks bitmap-font and system-font labels by their layout values and by the pixels they draw.
 * The bitmap tests mostly write a three-glyph font with flat colours to a scratch folder, create a
 * label from it, draw it into a small frame buffer and compare pixels, so expected positions can
 * be worked out by hand. System-font text depends on the rasteriser, so those tests compare sizes,
 * ink counts and texture identity instead. The bitmap-font cache is shared between tests and is
 * purged before each one.
 */
#include "trellis/nodes/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/scratch_folder.h"
#include "trellis/base/ref.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/image.h"
#include "trellis/render/renderer.h"
#include "trellis/services/file_utils.h"

namespace trellis {
namespace {

namespace fs = std::filesystem;

constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kWhite{255, 255, 255, 255};

using pomaria::testing::ScratchFolder;

// Binary mode keeps each newline as a single byte on every platform, so the font parser reads
// exactly the text given.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Writes a w x h PNG whose pixel (x, y) (top row 0) is fn(x, y).
template <class Fn>
void writePng(const fs::path& path, int w, int h, Fn fn) {
    // The cast comes first so that the whole product is computed in size_t and not in int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = fn(x, y);
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    // A pool of its own lets the image go when this function returns, instead of keeping it until
    // the test's pool ends.
    AutoreleasePool pool;
    Image* image = Image::createFromRgba(px.data(), w, h);
    // ASSERT macros return from the enclosing function, which is why this helper returns void. A
    // failure here is recorded, but the calling test carries on.
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->savePng(path.string(), true));
}

// A tiny font: glyphs 'A' (red), 'B' (green) and 'W' (white), each 4 x 4 on a 12 x 4 page,
// one pixel below the line top, advancing 5; the pair "AB" kerns by -1.
constexpr const char* kTinyFnt =
    "info face=\"tiny\" size=4\n"
    "common lineHeight=6 base=5 scaleW=12 scaleH=4 pages=1\n"
    "page id=0 file=\"tiny.png\"\n"
    "chars count=3\n"
    "char id=65 x=0 y=0 width=4 height=4 xoffset=0 yoffset=1 xadvance=5 page=0\n"
    "char id=66 x=4 y=0 width=4 height=4 xoffset=0 yoffset=1 xadvance=5 page=0\n"
    "char id=87 x=8 y=0 width=4 height=4 xoffset=0 yoffset=1 xadvance=5 page=0\n"
    "kernings count=1\n"
    "kerning first=65 second=66 amount=-1\n";

// Writes the font and its page side by side and returns the path of the .fnt file. The page line
// names the picture without a folder, so the two files must stay together.
std::string writeTinyFont(const fs::path& dir) {
    writeText(dir / "tiny.fnt", kTinyFnt);
    // The colour bands match the glyph cells in kTinyFnt, which start at x 0, 4 and 8. A glyph cut
    // from the wrong cell shows up as the wrong colour.
    writePng(dir / "tiny.png", 12, 4, [](int x, int) {
        return x < 4 ? kRed : x < 8 ? kGreen : kWhite;
    });
    return (dir / "tiny.fnt").string();
}

// Draws node into a frame whose pixels are design points.
FrameBuffer drawn(Node* node, int w, int h) {
    FrameBuffer fb(w, h);
    fb.fill(kBlack);
    // The view rectangle has the same size as the buffer, so one design point is exactly one pixel
    // and glyph edges at whole points fall on pixel borders.
    Renderer r(fb, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
    node->visit(r, AffineTransform::identity());
    return fb;
}

// The pixel whose centre is the design point (x + 0.5, y + 0.5), y up.
Color4B at(const FrameBuffer& fb, int x, int y) {
    // Buffer rows count down from the top while design points count up. In a buffer 8 high, y 2 is
    // row 8 - 1 - 2 = 5.
    return fb.pixel(x, fb.height() - 1 - y);
}

class LabelTest : public testing::Test {
protected:
    // Tests write tiny.fnt both with and without its picture, so a font cached by an earlier test
    // must not answer for this one.
    void SetUp() override { LabelBMFont::purgeFontCache(); }

    AutoreleasePool pool_;
    // Collects log lines for the whole test. A test that checks several cases clears the lines
    // before each, or an earlier message would satisfy a later check.
    pomaria::testing::LogCapture log_;
};

TEST_F(LabelTest, GlyphsLandWhereTheLayoutPutsThemWithKerning) {
    const ScratchFolder scratch("pomaria-label");
    const std::string fnt = writeTinyFont(scratch.path());
    LabelBMFont* label = LabelBMFont::create("AB", fnt);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->anchorPoint(), Vec2(0.5f, 0.5f));
    ASSERT_EQ(label->layout().glyphs.size(), 2u);
    // One line of height 6; glyph tops 1 below the line top, so their bottoms sit at y 1.
    EXPECT_EQ(label->layout().glyphs[0].quad, Rect(0, 1, 4, 4));
    // A starts at 0 and advances 5, then the pair's kerning of -1 puts B at 4, so the two glyphs
    // touch.
    EXPECT_EQ(label->layout().glyphs[1].quad, Rect(4, 1, 4, 4)) << "B moved 1 left by kerning";
    EXPECT_EQ(label->contentSize(), label->layout().size);

    // With the anchor at the lower left corner, the position is simply added to each quad. The
    // default centre anchor would shift the text by half its size.
    label->setAnchorPoint({0, 0});
    label->setPosition(1, 1);
    FrameBuffer fb = drawn(label, 12, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            Color4B want = kBlack;
            // A's quad (0, 1, 4, 4) moved by (1, 1) covers x 1 to 4 and y 2 to 5, and B follows at
            // x 5 to 8. Every other pixel must stay black, so stray drawing fails too.
            if (y >= 2 && y < 6 && x >= 1 && x < 5) want = kRed;
            if (y >= 2 && y < 6 && x >= 5 && x < 9) want = kGreen;
            EXPECT_EQ(at(fb, x, y), want) << x << "," << y;
        }
}

TEST_F(LabelTest, MultiLineTextStacksLinesByLineHeightAndAligns) {
    const ScratchFolder scratch("pomaria-label");
    const std::string fnt = writeTinyFont(scratch.path());
    // W starts at x 5 after A's advance. The second line is one glyph shorter, so right alignment
    // shifts B by 5 and puts it directly under W.
    LabelBMFont* label = LabelBMFont::create("AW\nB", fnt, TextAlign::Right);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->layout().lineCount, 2);
    EXPECT_FLOAT_EQ(label->contentSize().height, 12.f);
    label->setAnchorPoint({0, 0});
    FrameBuffer fb = drawn(label, 12, 12);
    // Top line: A then W at y 7..10; second line: B under W (right-aligned) at y 1..4.
    EXPECT_EQ(at(fb, 1, 8), kRed);
    EXPECT_EQ(at(fb, 6, 8), kWhite);
    EXPECT_EQ(at(fb, 6, 2), kGreen);
    EXPECT_EQ(at(fb, 1, 2), kBlack) << "the short line is pushed right";

    // Changing the alignment alone must lay the text out again: B moves back to x 0 to 3, which
    // leaves x 6 on the lower line black.
    label->setAlignment(TextAlign::Left);
    FrameBuffer left = drawn(label, 12, 12);
    EXPECT_EQ(at(left, 1, 2), kGreen);
    EXPECT_EQ(at(left, 6, 2), kBlack);
}

TEST_F(LabelTest, TintAndOpacityMultiplyIntoEveryGlyph) {
    const ScratchFolder scratch("pomaria-label");
    const std::string fnt = writeTinyFont(scratch.path());
    LabelBMFont* label = LabelBMFont::create("WW", fnt);
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint({0, 0});
    // The glyph picture is pure white, so multiplying by the tint gives the tint itself. The
    // second W starts at x 5, which makes x 6 a check on another glyph.
    label->setColor({247, 217, 13});
    FrameBuffer tinted = drawn(label, 12, 8);
    EXPECT_EQ(at(tinted, 1, 2), (Color4B{247, 217, 13, 255}));
    EXPECT_EQ(at(tinted, 6, 2), (Color4B{247, 217, 13, 255}));

    struct Case {
        uint8_t parentOpacity;
        bool cascade;
        uint8_t labelOpacity;
        int expectRed;  // over black, the tinted red channel
    };
    // Over opaque black, a full red glyph leaves its effective opacity in the red channel. With
    // cascade on, the two opacities multiply: 128 * 128 / 255 is about 64. With cascade off, the
    // parent's 128 has no effect and the label stays at 255.
    const Case cases[] = {
        {255, false, 255, 255}, {255, false, 128, 128}, {128, false, 255, 255},
        {128, true, 255, 128},  {128, true, 128, 64},   {255, false, 0, 0},
    };
    for (const Case& c : cases) {
        Node* parent = Node::create();
        LabelBMFont* l = LabelBMFont::create("W", fnt);
        l->setAnchorPoint({0, 0});
        l->setColor({255, 0, 0});
        l->setOpacity(c.labelOpacity);
        parent->setOpacity(c.parentOpacity);
        parent->setCascadeOpacity(c.cascade);
        parent->addChild(l);
        FrameBuffer fb = drawn(parent, 8, 8);
        Color4B px = at(fb, 1, 2);
        // The margin of 2 absorbs rounding in the opacity multiplication and the blend.
        EXPECT_NEAR(px.r, c.expectRed, 2)
            << int(c.parentOpacity) << c.cascade << int(c.labelOpacity);
        EXPECT_EQ(px.g, 0);
    }
}

TEST_F(LabelTest, SetStringRelaysOutAndSkipsUnknownCharacters) {
    const ScratchFolder scratch("pomaria-label");
    const std::string fnt = writeTinyFont(scratch.path());
    LabelBMFont* label = LabelBMFont::create("A", fnt);
    ASSERT_NE(label, nullptr);
    const float oneWide = label->contentSize().width;
    label->setString("AAA");
    EXPECT_EQ(label->string(), "AAA");
    // Two more glyphs add two advances of 5, so the width grows by 10. The bound of 9 leaves room
    // for float error but still fails if one glyph is lost.
    EXPECT_GT(label->contentSize().width, oneWide + 9.f);
    EXPECT_EQ(label->layout().glyphs.size(), 3u);

    // The font has no '?'. It is counted as missing and gets no glyph entry, while the characters
    // on either side are still laid out.
    label->setString("A?B");
    EXPECT_EQ(label->layout().glyphs.size(), 2u);
    EXPECT_EQ(label->layout().missingGlyphs, 1);
    label->setAnchorPoint({0, 0});
    FrameBuffer fb = drawn(label, 16, 8);
    EXPECT_EQ(at(fb, 1, 2), kRed);
    // This reads the buffer directly, so (15, 0) is the top right corner, well clear of two glyphs
    // that advance 5 each.
    EXPECT_EQ(fb.pixel(15, 0), kBlack);

    // Empty text is valid: the size drops to zero and drawing leaves the frame untouched.
    label->setString("");
    EXPECT_EQ(label->contentSize(), Size(0, 0));
    FrameBuffer empty = drawn(label, 16, 8);
    EXPECT_EQ(at(empty, 1, 2), kBlack) << "the old glyphs are gone";
}

TEST_F(LabelTest, FontIsResolvedThroughTheSearchPaths) {
    const ScratchFolder scratch("pomaria-label");
    const fs::path& dir = scratch.path();
    writeTinyFont(dir);
    FileUtils& files = FileUtils::shared();
    const std::vector<std::string> saved = files.searchPaths();
    files.setSearchPaths({dir.string()});
    LabelBMFont* label = LabelBMFont::create("B", "tiny.fnt");
    // The search paths belong to the shared FileUtils, so they are restored before the first
    // ASSERT. A failed ASSERT leaves the test at once and would otherwise pass the scratch folder
    // on to later tests.
    files.setSearchPaths(saved);
    ASSERT_NE(label, nullptr);
    // The label was given a bare file name but reports the full path that the search found.
    EXPECT_EQ(label->fontPath(), (dir / "tiny.fnt").string());
    ASSERT_NE(label->pageTexture(0), nullptr);
    EXPECT_EQ(label->pageTexture(0)->width(), 12);
}

TEST_F(LabelTest, MissingOrBrokenFontGivesNullAndALogLine) {
    const ScratchFolder scratch("pomaria-label");
    const fs::path& dir = scratch.path();
    writeText(dir / "broken.fnt", "this is not a font\n");
    // One name has no file behind it and the other is a file that cannot be parsed. Both must end
    // in null and not in a label without a font.
    const std::string cases[] = {"no_such_font.fnt", (dir / "broken.fnt").string()};
    for (const std::string& name : cases) {
        log_.lines.clear();
        EXPECT_EQ(LabelBMFont::create("12", name), nullptr) << name;
        EXPECT_FALSE(log_.lines.empty()) << name;
    }
}

TEST_F(LabelTest, MissingPagePictureIsLoggedAndItsGlyphsAreNotDrawn) {
    const ScratchFolder scratch("pomaria-label");
    const fs::path& dir = scratch.path();
    writeText(dir / "tiny.fnt", kTinyFnt);  // no tiny.png beside it
    LabelBMFont* label = LabelBMFont::create("AB", (dir / "tiny.fnt").string());
    ASSERT_NE(label, nullptr);
    // Glyph sizes and positions come from the .fnt text alone, so the label is still created and
    // measured. Only the drawing needs the page, and its absence is reported through the log and a
    // null texture.
    EXPECT_EQ(label->pageTexture(0), nullptr);
    EXPECT_EQ(label->layout().glyphs.size(), 2u) << "the layout still has its size";
    EXPECT_TRUE(log_.has("page 0"));
    label->setAnchorPoint({0, 0});
    FrameBuffer fb = drawn(label, 12, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(at(fb, x, y), kBlack);
}

// A real font file with a page picture made here: the lit pixels are exactly the union of
// the laid-out glyph rectangles.
TEST_F(LabelTest, SampleFontDrawsInsideItsLayout) {
    const fs::path sample = fs::path(POMARIA_SAMPLES_DIR) / "fnt" / "unquoted_no_final_newline.fnt";
    if (!fs::exists(sample)) GTEST_SKIP() << "samples folder absent: " << sample;
    const ScratchFolder scratch("pomaria-label");
    const fs::path& dir = scratch.path();
    fs::copy_file(sample, dir / "sample.fnt");
    // An all-white page makes every pixel of a glyph rectangle light up, including parts that
    // would be blank in a real picture, so the drawing can be compared with the layout exactly.
    writePng(dir / "font.png", 64, 64, [](int, int) { return kWhite; });
    LabelBMFont* label = LabelBMFont::create("A", (dir / "sample.fnt").string());
    ASSERT_NE(label, nullptr);
    ASSERT_FALSE(label->layout().glyphs.empty());
    label->setAnchorPoint({0, 0});
    label->setPosition(2, 2);
    // Placing the label at (2, 2) and adding 4 to each side leaves a border of about two pixels
    // all round, where drawing outside the layout would be seen.
    const int w = static_cast<int>(label->contentSize().width) + 4;
    const int h = static_cast<int>(label->contentSize().height) + 4;
    FrameBuffer fb = drawn(label, w, h);
    int lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = false;
            for (const auto& g : label->layout().glyphs) {
                // The quads are relative to the label, so they need the same (2, 2) offset as its
                // position.
                const Rect q(g.quad.origin + Vec2(2, 2), g.quad.size);
                // A pixel counts as inside when its centre is, hence the 0.5. Glyph rectangles may
                // overlap, so one match is enough.
                inside = inside || (x + 0.5f > q.minX() && x + 0.5f < q.maxX() &&
                                    y + 0.5f > q.minY() && y + 0.5f < q.maxY());
            }
            const bool white = at(fb, x, y) == kWhite;
            EXPECT_EQ(white, inside) << x << "," << y;
            lit += white;
        }
    // Without this, a label that drew nothing would pass whenever its rectangles covered no pixel
    // centre.
    EXPECT_GT(lit, 0);
}

TEST_F(LabelTest, EverySampleFontMakesALabelOfTheLayoutSize) {
    const fs::path folder = fs::path(POMARIA_SAMPLES_DIR) / "fnt";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "samples folder absent: " << folder;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".fnt") continue;
        ++seen;
        // Their page pictures are not shipped: the labels exist, lay out and log the pages.
        LabelBMFont* label = LabelBMFont::create("Hi 42", entry.path().string());
        ASSERT_NE(label, nullptr) << entry.path();
        // Running the layout function directly on the label's own font gives a reference, so the
        // test needs no stored numbers for each sample.
        const BMFontLayout expected = layoutBMFontText(label->font(), "Hi 42");
        EXPECT_EQ(label->contentSize(), expected.size) << entry.path();
        EXPECT_EQ(label->layout().glyphs.size(), expected.glyphs.size()) << entry.path();
    }
    // A folder with no .fnt files would skip the loop body and pass without checking anything.
    EXPECT_GT(seen, 0);
}

// ----- system-font labels -----

int inkedPixels(const Texture* t) {
    // Any alpha above zero counts, so the soft edges of letters are included and the result is
    // larger than the solid area.
    int n = 0;
    for (int y = 0; y < t->height(); ++y)
        for (int x = 0; x < t->width(); ++x) n += t->pixel(x, y).a > 0;
    return n;
}

TEST_F(LabelTest, SystemLabelRendersArialWhiteTextThatGrowsWithItsText) {
    LabelSystem* shortLabel = LabelSystem::create("Loading", "Arial", 36);
    LabelSystem* longLabel = LabelSystem::create("Loading...", "Arial", 36);
    ASSERT_NE(shortLabel, nullptr);
    ASSERT_NE(longLabel, nullptr);
    ASSERT_NE(shortLabel->texture(), nullptr);
    EXPECT_GT(inkedPixels(shortLabel->texture()), 50);
    // Font and size are the same, so only the three added dots can account for the extra width.
    EXPECT_GT(longLabel->contentSize().width, shortLabel->contentSize().width);
    EXPECT_EQ(shortLabel->anchorPoint(), Vec2(0.5f, 0.5f));
    // The rectangle covers the texture, and the content size is the same in points.
    EXPECT_EQ(shortLabel->textureRect(), Rect({0, 0}, shortLabel->texture()->contentSize()));
    EXPECT_EQ(shortLabel->contentSize(), shortLabel->texture()->contentSize());
    // A range is used because the line height for size 36 depends on the metrics of the font that
    // is used.
    EXPECT_GE(shortLabel->contentSize().height, 30.f);
    EXPECT_LE(shortLabel->contentSize().height, 60.f);

    // Every inked pixel is white with coverage: colour comes from the tint alone.
    const Texture* t = shortLabel->texture();
    for (int y = 0; y < t->height(); ++y)
        for (int x = 0; x < t->width(); ++x) {
            // In premultiplied form, white at half coverage is stored as (128, 128, 128, 128). A
            // colour channel that differs from alpha would mean colour had been baked into the
            // texture, and the tint would then multiply into it.
            const Color4B px = t->pixel(x, y);  // premultiplied
            ASSERT_EQ(px.r, px.a);
            ASSERT_EQ(px.b, px.a);
        }
}

TEST_F(LabelTest, SystemLabelTintColoursTheText) {
    LabelSystem* label = LabelSystem::create("8", "Arial", 36);
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint({0, 0});
    label->setColor({0, 0, 255});
    const int w = static_cast<int>(label->contentSize().width);
    const int h = static_cast<int>(label->contentSize().height);
    FrameBuffer fb = drawn(label, w, h);
    int blue = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pure blue over black keeps red and green at 0 even on partly covered edges. The rows
            // need no flip because the whole frame is scanned.
            const Color4B px = fb.pixel(x, y);
            EXPECT_EQ(px.r, 0);
            EXPECT_EQ(px.g, 0);
            // Only pixels near full coverage pass 200, so this counts the solid strokes and leaves
            // out faint edges.
            blue += px.b > 200;
        }
    EXPECT_GT(blue, 20);
}

TEST_F(LabelTest, SystemLabelRendersAgainWhenTextFontOrSizeChange) {
    LabelSystem* label = LabelSystem::create("12", "Arial", 24);
    ASSERT_NE(label, nullptr);
    // Holding a reference keeps the first texture alive after the label replaces it. It also stops
    // a new texture from reusing the same address, which would upset the pointer comparisons
    // below.
    RefPtr<Texture> first(label->texture());
    ASSERT_TRUE(first);
    const Size firstSize = label->contentSize();

    label->setString("12");  // same text: nothing to do
    EXPECT_EQ(label->texture(), first.get());

    label->setString("1234");
    EXPECT_NE(label->texture(), first.get());
    EXPECT_GT(label->contentSize().width, firstSize.width);
    EXPECT_EQ(first->contentSize(), firstSize) << "a holder of the old texture keeps it whole";

    label->setFontSize(48);
    // Going from 24 to 48 should about double the height. The factor 1.5 allows for metrics that
    // do not scale exactly.
    EXPECT_GT(label->contentSize().height, firstSize.height * 1.5f);
    EXPECT_FLOAT_EQ(label->fontSize(), 48.f);

    label->setFontSize(-3);  // refused, kept
    EXPECT_FLOAT_EQ(label->fontSize(), 48.f);

    label->setFontName("DejaVu Sans");
    EXPECT_EQ(label->fontName(), "DejaVu Sans");
    EXPECT_NE(label->texture(), nullptr);

    // Empty text drops the texture altogether, so callers must expect texture() to be null on a
    // valid label.
    label->setString("");
    EXPECT_EQ(label->texture(), nullptr);
    EXPECT_EQ(label->contentSize(), Size(0, 0));
}

TEST_F(LabelTest, SystemLabelBoxBreaksLinesAndRefusesBadSizes) {
    LabelSystem* wide = LabelSystem::create("one two three four", "Arial", 20);
    LabelSystem* boxed =
        LabelSystem::create("one two three four", "Arial", 20, 80.f, TextAlign::Center);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(boxed, nullptr);
    // The fourth argument fixes the width at exactly 80, whatever the longest line measures. The
    // text has to break to fit, and a height above 1.5 single lines shows at least two.
    EXPECT_FLOAT_EQ(boxed->contentSize().width, 80.f);
    EXPECT_GT(boxed->contentSize().height, wide->contentSize().height * 1.5f);
    EXPECT_EQ(boxed->alignment(), TextAlign::Center);

    // Zero, negative and oversized values are all refused in the same way: a label is returned,
    // but with no texture, no size and a log line.
    for (float bad : {0.f, -5.f, 2000.f}) {
        log_.lines.clear();
        LabelSystem* label = LabelSystem::create("x", "Arial", bad);
        ASSERT_NE(label, nullptr) << "an empty label, safe to place and add";
        EXPECT_EQ(label->texture(), nullptr) << bad;
        EXPECT_EQ(label->contentSize(), Size(0, 0)) << bad;
        EXPECT_FALSE(log_.lines.empty()) << bad;
        // New text does not bring a texture while no valid size has been set. Once setFontSize(20)
        // is called, the label renders without another setString.
        label->setString("still nothing");
        EXPECT_EQ(label->texture(), nullptr) << bad;
        label->setFontSize(20);
        EXPECT_NE(label->texture(), nullptr) << "a valid size brings the text back";
    }
}

}  // namespace
}  // namespace trellis
