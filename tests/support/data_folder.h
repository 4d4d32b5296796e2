// A GoogleTest environment that points the writable folder at a fresh temporary folder for the
// whole test program and removes it afterwards, so that saves never reach the user's store.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace pomaria::testing {

class DataFolderEnvironment : public ::testing::Environment {
public:
    /// prefix names the folder, e.g. "page-data" gives /tmp/page-data-XXXXXX.
    explicit DataFolderEnvironment(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        trellis::FileUtils::shared().setWritablePath(folder_);
        trellis::SettingsStore::closeShared();
    }
    void TearDown() override {
        trellis::SettingsStore::closeShared();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    std::string prefix_;
    std::string folder_;
};

}  // namespace pomaria::testing
