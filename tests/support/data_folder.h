// A fresh temporary writable folder for tests, so that saves never reach the user's store:
// ScopedDataFolder for one test, DataFolderEnvironment for a whole test program.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace pomaria::testing {

/// Points the writable folder at a new temporary folder (prefix names it, e.g. "page-data"
/// gives /tmp/page-data-XXXXXX) with a fresh settings store, and removes it when destroyed.
class ScopedDataFolder {
public:
    explicit ScopedDataFolder(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
            return;
        }
        folder_ = pattern;
        trellis::FileUtils::shared().setWritablePath(folder_);
        trellis::SettingsStore::closeShared();
    }
    ~ScopedDataFolder() {
        trellis::SettingsStore::closeShared();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

    /// The folder, or empty when it could not be made.
    const std::string& path() const { return folder_; }

private:
    std::string folder_;
};

/// A ScopedDataFolder for the whole test program.
class DataFolderEnvironment : public ::testing::Environment {
public:
    explicit DataFolderEnvironment(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override { folder_ = std::make_unique<ScopedDataFolder>(prefix_); }
    void TearDown() override { folder_.reset(); }

private:
    std::string prefix_;
    std::unique_ptr<ScopedDataFolder> folder_;
};

}  // namespace pomaria::testing
