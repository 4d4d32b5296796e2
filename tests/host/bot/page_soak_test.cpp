// The pages pushed and popped a thousand rounds on the launched game (map, intro, play,
// pause over play, shop over play, map again): after every round the engine holds as many
// live objects as after the first, so no page leaves anything behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/page_factory.h"
#include "pages/Page_Initin.h"
#include "pages/Page_Pause.h"
#include "pages/Page_level.h"
#include "pages/Page_store.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "script/headless_game.h"
#include "script/script_touch.h"
#include "support/data_folder.h"
#include "support/scratch_folder.h"
#include "trellis/base/ref.h"
#include "trellis/core/director.h"
#include "trellis/services/file_utils.h"

namespace pomaria::host {
namespace {

constexpr int kRounds = 1000;
constexpr int kFramesPerPage = 2;  // a scene asked for starts at the next frame

std::string running(HeadlessDriver& d) {
    auto* scene = dynamic_cast<ZenScene*>(d.director().runningScene());
    return scene && scene->getSceneName() ? scene->getSceneName() : "";
}

// One round; returns the pages shown, in order.
std::vector<std::string> round(HeadlessDriver& d) {
    std::vector<std::string> shown;
    auto show = [&](auto&& change) {
        change();
        d.stepFrames(kFramesPerPage);
        shown.push_back(running(d));
    };
    show([] { zen_replace_scene_from_normal(zen_new_page_scene(&Page_Initin::zen_clone)); });
    show([] { zen_replace_scene_from_normal(zen_new_page_scene(&Page_play::zen_clone)); });
    show([] { zen_push_scene_from_normal(zen_new_page_scene(&Page_Pause::zen_clone)); });
    show([] { __zen_pop_scene(__FILE__, __LINE__); });
    show([] { zen_push_scene_from_normal(zen_new_page_scene(&Page_store::zen_clone)); });
    show([] { __zen_pop_scene(__FILE__, __LINE__); });
    show([] { zen_replace_scene_from_normal(zen_new_page_scene(&Page_level::zen_clone)); });
    return shown;
}

TEST(PageSoak, AThousandRoundsOfPagesLeaveAsManyLiveObjectsAsOne) {
    pomaria::testing::useMemoryForScratch();  // every page saves
    trellis::FileUtils::shared().setResourceRoot(POMARIA_RESOURCE_DIR);
    pomaria::testing::ScopedDataFolder folder("bot-soak");
    // A small frame keeps the still pictures the dialogs take of the screen small.
    HeadlessGame game(72, 128, 1767225600000000);
    ASSERT_TRUE(game.launched());
    HeadlessDriver& d = game.driver();
    d.stepFrames(2);
    zen_replace_scene_from_normal(Page_level::__scene2(nullptr, 0));
    d.stepFrames(kFramesPerPage);
    ASSERT_EQ(running(d), "Page_level");

    const std::vector<std::string> expected = {"Page_Initin", "Page_play",  "Page_Pause",
                                               "Page_play",   "Page_store", "Page_play",
                                               "Page_level"};
    ASSERT_EQ(round(d), expected);
    const size_t live = trellis::Ref::liveCount();
    EXPECT_GT(live, 0u);
    for (int r = 2; r <= kRounds; ++r) {
        const std::vector<std::string> shown = round(d);
        ASSERT_EQ(shown, expected) << "round " << r;
        ASSERT_EQ(trellis::Ref::liveCount(), live) << "live objects after round " << r;
    }
}

TEST(PageSoak, TheLiveCountFollowsObjectsMadeAndDeleted) {
    const size_t before = trellis::Ref::liveCount();
    {
        trellis::RefPtr<trellis::Node> a(trellis::Node::create());
        trellis::RefPtr<trellis::Node> b(trellis::Node::create());
        EXPECT_EQ(trellis::Ref::liveCount(), before + 2);
        trellis::AutoreleasePool::current().drain();  // the pool's references go
        EXPECT_EQ(trellis::Ref::liveCount(), before + 2);
    }
    EXPECT_EQ(trellis::Ref::liveCount(), before);
}

}  // namespace
}  // namespace pomaria::host
