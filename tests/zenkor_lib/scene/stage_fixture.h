// A fresh headless engine per test, a recording message box and a clock whose time of day is
// later than every earlier test's, so the message-box throttle never reaches across tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "trellis/base/clock.h"
#include "trellis/services/message_box.h"

class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int64_t epoch = trellis::VirtualClock::kDefaultEpochMicros;
        epoch += 1000LL * 1000000LL;
        driver_.emplace();
        driver_->clock().setEpochMicros(epoch);
        boxes_.setEcho(false);
    }
    void TearDown() override { driver_.reset(); }

    pomaria::host::HeadlessDriver& driver() { return *driver_; }
    static trellis::Director& director() { return trellis::Director::instance(); }

    /// Moves the clock past the message-box throttle without running a frame.
    void passThrottle() { driver_->clock().advance(0.6); }

    /// The texts of the boxes shown so far.
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> out;
        for (const auto& r : boxes_.records()) out.push_back(r.text);
        return out;
    }

    trellis::HeadlessMessageBox boxes_;
    trellis::ScopedMessageBoxSink scope_{boxes_};
    std::optional<pomaria::host::HeadlessDriver> driver_;
};
