// A running scene on the headless driver for the widget tests: widgets are added to it and
// driven with real touch events through the engine's touch dispatcher, frame by frame on the
// virtual clock (1/60 s a frame).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/render/texture.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace widgets_test {

class WidgetStage : public ::testing::Test {
protected:
    void SetUp() override {
        driver_ = std::make_unique<pomaria::host::HeadlessDriver>();
        trellis::headlessMessageBox().clear();
        trellis::headlessMessageBox().setEcho(false);
        scene_ = trellis::Scene::create();
        driver_->director().runWithScene(scene_);
        driver_->stepFrame();
    }
    void TearDown() override {
        driver_.reset();
        trellis::headlessMessageBox().setEcho(true);
        trellis::headlessMessageBox().clear();
    }

    /// Adds node to the running scene (it enters the stage at once).
    void stage(trellis::Node* node, int z = 0) { scene_->addChild(node, z); }

    std::unique_ptr<pomaria::host::HeadlessDriver> driver_;
    trellis::Scene* scene_ = nullptr;  // held by the director
};

/// The game's generated sheets, registered as at launch, for widgets made from frame names;
/// the frame caches are emptied before and after.
class SheetStage : public WidgetStage {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(POMARIA_RESOURCE_DIR) + "/tmp.plist"))
            GTEST_SKIP() << "no generated resources in " << POMARIA_RESOURCE_DIR;
        previousRoot_ = trellis::FileUtils::shared().resourceRoot();
        trellis::FileUtils::shared().setResourceRoot(POMARIA_RESOURCE_DIR);
        clearFrameCaches();
        WidgetStage::SetUp();
        for (const char* sheet : {"tmp.plist", "play.plist"}) zen_reg_plist(sheet, -1, -1);
        rooted_ = true;
    }
    void TearDown() override {
        WidgetStage::TearDown();
        if (!rooted_) return;
        clearFrameCaches();
        trellis::FileUtils::shared().setResourceRoot(previousRoot_);
    }
    static void clearFrameCaches() {
        ZenPositionsOfPlist::shareZenPositionsOfPlist()->removeAll();
        trellis::SpriteFrameCache::shared().removeAll();
        trellis::TextureCache::shared().purge();
    }

private:
    std::string previousRoot_;
    bool rooted_ = false;
};

/// One frame of the virtual clock, in seconds.
inline constexpr float kFrame = 1.f / 60.f;

}  // namespace widgets_test
