// The launch layer: its "Loading..." label and the plain hand-over to the next scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/zen_layout.h"
#include "scene/ZenScene.h"
#include "scene/Zen_LaunchScene.h"
#include "stage_fixture.h"
#include "test_pages.h"
#include "trellis/core/director.h"
#include "trellis/nodes/label.h"

namespace {

using namespace pages;

class LaunchScene : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        pages::reset();
    }
};

TEST_F(LaunchScene, ShowsLoadingAndHandsOverToTheNextSceneWithoutARecord) {
    Zen_LaunchScene* layer = Zen_LaunchScene::create(&make<kMain>);
    ASSERT_EQ(layer->childCount(), 1u);
    auto* label = dynamic_cast<trellis::LabelSystem*>(layer->children()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "Loading...");
    EXPECT_EQ(label->fontName(), "Arial");
    EXPECT_EQ(label->fontSize(), 60.f);
    EXPECT_EQ(label->position(), zen_pos_at(0.5, 0.3));
    trellis::Scene* scene = trellis::Scene::create();
    scene->addChild(layer);
    director().runWithScene(scene);
    driver().stepFrame();  // on the stage; the hand-over timer fires in the next update
    EXPECT_EQ(built[kMain], 0);
    driver().stepFrames(2);
    EXPECT_EQ(built[kMain], 1);
    auto* running = dynamic_cast<ZenScene*>(director().runningScene());
    ASSERT_NE(running, nullptr);
    EXPECT_STREQ(running->getSceneName(), "Page_main");
    // The page factory made the root entry; the hand-over itself records nothing.
    EXPECT_EQ(zen_get_scene_stack_name_array(), (std::vector<std::string>{"Page_main"}));
    EXPECT_EQ(director().sceneStack().size(), 1u);
}

TEST_F(LaunchScene, WithoutANextSceneItStays) {
    Zen_LaunchScene* layer = Zen_LaunchScene::create();
    trellis::Scene* scene = trellis::Scene::create();
    scene->addChild(layer);
    director().runWithScene(scene);
    driver().stepFrames(3);
    EXPECT_EQ(director().runningScene(), scene);
}

}  // namespace
