// The generated game resources as the engine loads them: every sheet with its texture, every
// bitmap font and every emitter file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "trellis/formats/sprite_sheet.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/services/file_utils.h"

namespace trellis {
namespace {

// Points the shared FileUtils at the generated resources for one test. That object and the
// SpriteFrameCache outlive the fixture, so both have to be put back before another test uses them.
class GameResources : public ::testing::Test {
protected:
    // A skip here returns before previousRoot_ is filled and the test body does not run. TearDown
    // still runs, and the empty string tells it to leave the resource root alone.
    void SetUp() override {
        if (!std::filesystem::exists(std::string(POMARIA_RESOURCE_DIR) + "/main.plist"))
            GTEST_SKIP() << "no generated resources in " << POMARIA_RESOURCE_DIR;
        previousRoot_ = FileUtils::shared().resourceRoot();
        FileUtils::shared().setResourceRoot(POMARIA_RESOURCE_DIR);
    }
    void TearDown() override {
        if (!previousRoot_.empty()) FileUtils::shared().setResourceRoot(previousRoot_);
        SpriteFrameCache::shared().removeAll();
    }
    // As a fixture member the pool is destroyed after TearDown, so objects it holds last through
    // the whole test body.
    AutoreleasePool pool_;
    std::string previousRoot_;
};

// The sheets the game registers at launch, in that order.
const char* const kSheets[] = {"main.plist",    "level.plist",  "level2.plist",  "level3.plist",
                               "level4.plist",  "level5.plist", "level6.plist",  "level7.plist",
                               "level8.plist",  "level9.plist", "level10.plist", "level11.plist",
                               "level12.plist", "play.plist",   "tmp.plist",     "store.plist",
                               "store2.plist",  "props.plist",  "particle.plist"};

TEST_F(GameResources, EverySheetLoadsWithItsTextureAndNoFrameNameIsInTwoSheets) {
    std::map<std::string, std::string> owner;
    for (const char* sheet : kSheets) {
        auto data = loadSpriteSheetFile(FileUtils::shared().fullPathFor(sheet));
        ASSERT_TRUE(data) << sheet;
        EXPECT_EQ(data->format, 2) << sheet;
        for (const auto& f : data->frames) {
            // emplace keeps the first entry when the name is already present, so on a clash
            // it->second is the earlier sheet and the message can name both.
            auto [it, fresh] = owner.emplace(f.name, sheet);
            EXPECT_TRUE(fresh) << f.name << " is in " << it->second << " and " << sheet;
        }
        EXPECT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(sheet)) << sheet;
    }
    // The cache must hold one frame for each distinct name. This count relies on the cache being
    // empty at the start of the test.
    EXPECT_EQ(SpriteFrameCache::shared().size(), owner.size());
    for (const auto& [name, sheet] : owner) {
        SpriteFrame* frame = SpriteFrameCache::shared().spriteFrameByName(name, true);
        ASSERT_NE(frame, nullptr) << name;
        const Rect r = frame->rect();
        const Size t = frame->texture()->contentSize();
        // A rotated frame keeps its upright size in rect() but lies on its side in the texture. A
        // 30 x 10 frame therefore takes 10 across and 30 down, and the sides are swapped before
        // the bounds check.
        const float w = frame->isRotated() ? r.size.height : r.size.width;
        const float h = frame->isRotated() ? r.size.width : r.size.height;
        EXPECT_LE(r.origin.x + w, t.width) << name;
        EXPECT_LE(r.origin.y + h, t.height) << name;
    }
}

TEST_F(GameResources, EveryFontAndEmitterLoads) {
    for (const char* font : {"Yasong32.fnt", "Yasong64.fnt", "newfont64.fnt"}) {
        LabelBMFont* label = LabelBMFont::create("Score 1234567890", font);
        ASSERT_NE(label, nullptr) << font;
        // A font that loads but has none of these characters would give no width, so the size is
        // checked as well as the pointer.
        EXPECT_GT(label->contentSize().width, 0.f) << font;
        EXPECT_NE(label->pageTexture(0), nullptr) << font;
    }
    for (const char* emitter :
         {"113.plist", "ice.plist", "color.plist", "starts.plist", "startss.plist", "aaa.plist"}) {
        ParticleSystem* p = ParticleSystem::create(emitter);
        ASSERT_NE(p, nullptr) << emitter;
        EXPECT_GT(p->totalParticles(), 0) << emitter;
        // Getting the shared default texture here would mean the emitter's own picture was not
        // used.
        EXPECT_NE(p->texture(), ParticleSystem::defaultTexture())
            << emitter << " has its own picture";
    }
}

}  // namespace
}  // namespace trellis
