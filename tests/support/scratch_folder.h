// A scratch folder of a test's own: a fresh, uniquely named folder under the system's
// temporary folder, removed with everything in it when the object goes. Two runs of the same
// test at once never share one, and none are left behind.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pomaria::testing {

/// Makes scratch folders (and every other use of the temporary folder) go to /dev/shm where
/// the machine has one: runs that save often sync their files, which memory makes quick.
inline void useMemoryForScratch() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        ::setenv("TMPDIR", "/dev/shm", 1);
}

class ScratchFolder {
public:
    /// Makes the folder; prefix starts its name, to tell whose folder a left-over one was.
    explicit ScratchFolder(std::string_view prefix = "pomaria-test") {
        const std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr)
            ADD_FAILURE() << "no scratch folder could be made from " << pattern;
        else
            path_ = buffer.data();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// The folder.
    const std::filesystem::path& path() const { return path_; }
    /// A path inside the folder, as text.
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace pomaria::testing
