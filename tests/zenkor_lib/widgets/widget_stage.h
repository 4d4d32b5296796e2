// A running scene on the headless driver for the widget tests: widgets are added to it and
// driven with real touch events through the engine's touch dispatcher, frame by frame on the
// virtual clock (1/60 s a frame).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "headless/headless_driver.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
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

/// One frame of the virtual clock, in seconds.
inline constexpr float kFrame = 1.f / 60.f;

}  // namespace widgets_test
