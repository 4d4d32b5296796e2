// A fresh engine for each services test: a headless director on a virtual clock, a writable
// folder of its own, the headless bridge installed, and every service's state forgotten.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bridge/headless_bridge.h"
#include "headless/headless_driver.h"
#include "services/zen_services.h"
#include "support/log_capture.h"
#include "support/zen_scramble.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/http_client.h"
#include "trellis/services/message_box.h"
#include "trellis/services/settings_store.h"

namespace pomaria::testing {

/// The scrambled form of a plain value, as the game's configuration callback holds it.
inline std::string scrambled(const std::string& plain) {
    return zenBase64Encode(plain.data(), static_cast<int>(plain.size()));
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        folder_ = fs::temp_directory_path() /
                  ("pomaria-services-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        trellis::FileUtils::shared().setWritablePath(folder_.string());
        trellis::SettingsStore::closeShared();
        ::unsetenv("POMARIA_REPORT_URL");
        resetServices();
        driver_ = std::make_unique<host::HeadlessDriver>();
        bridge_ = std::make_unique<host::HeadlessBridge>();
        ZenAdmobNative::init(bridge_.get());
        trellis::headlessMessageBox().setEcho(false);
        trellis::headlessMessageBox().clear();
    }

    void TearDown() override {
        drainRequests();
        ZenAdmobNative::shutdown();
        bridge_.reset();
        driver_.reset();
        resetServices();
        trellis::SettingsStore::closeShared();
        ::unsetenv("POMARIA_REPORT_URL");
        std::filesystem::remove_all(folder_);
    }

    static void resetServices() {
        zen_set_config_callback(nullptr);
        zen_config_reset();
        zen_ad_reset();
        zen_share_reset();
        zen_http_reset();
    }

    /// Steps frames (which poll the HTTP client) until no request is pending; a real-time guard
    /// only keeps a broken test from hanging. Returns the frames stepped.
    int pumpUntilIdle(std::chrono::seconds guard = std::chrono::seconds(10)) {
        auto until = std::chrono::steady_clock::now() + guard;
        int frames = 0;
        while (trellis::HttpClient::shared().pendingCount() > 0 &&
               std::chrono::steady_clock::now() < until && driver_->stepFrame()) {
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    }

    /// Lets the requests a test left behind complete, so their replies land in this test.
    void drainRequests() {
        if (driver_ && !driver_->hasEnded()) pumpUntilIdle();
    }

    std::string readFile(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    trellis::SettingsStore& store() { return trellis::SettingsStore::shared(); }
    const std::vector<trellis::MessageBoxRecord>& boxes() {
        return trellis::headlessMessageBox().records();
    }

    std::filesystem::path folder_;
    std::unique_ptr<host::HeadlessDriver> driver_;
    std::unique_ptr<host::HeadlessBridge> bridge_;
};

}  // namespace pomaria::testing
