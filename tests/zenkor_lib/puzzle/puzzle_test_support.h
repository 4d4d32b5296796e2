// Shared helpers of the puzzle kit's tests: the generated packs' folder, scratch folders,
// whole-file I/O and a reader of the flow pack text form built on the framework's base64.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/log_capture.h"
#include "support/zen_base64.h"
#include "trellis/services/file_utils.h"

namespace puzzletest {

using Bytes = std::vector<unsigned char>;

/// Points resource look-ups at the build's generated packs; skips when they are missing.
inline bool usePacks() {
    std::filesystem::path folder = POMARIA_RESOURCE_DIR;
    if (!std::filesystem::exists(folder / "flow.bin") ||
        !std::filesystem::exists(folder / "unblock.bin"))
        return false;
    trellis::FileUtils::shared().setResourceRoot(folder.string());
    return true;
}

#define PUZZLE_REQUIRE_PACKS()                                                                \
    do {                                                                                      \
        if (!puzzletest::usePacks())                                                          \
            GTEST_SKIP() << "the level packs were not generated in " << POMARIA_RESOURCE_DIR; \
    } while (0)

/// A fresh scratch folder for one test, removed by the destructor.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("pomaria-puzzle-" + std::string(info->test_suite_name()) + "-" + info->name() +
                 "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

/// The decoded image of a pack in the "<data>" base64 "</data>" form; empty when malformed.
inline Bytes decodePackText(const Bytes& file) {
    std::string text(file.begin(), file.end());
    size_t begin = text.find("<data>"), end = text.find("</data>");
    if (begin == std::string::npos || end == std::string::npos) return {};
    std::string base64 = text.substr(begin + 6, end - begin - 6);
    Bytes image(static_cast<size_t>(zen_base64_decode_len(base64.c_str())));
    image.resize(static_cast<size_t>(zen_base64_decode(image.data(), base64.c_str())));
    return image;
}

/// The pack text form of an image.
inline std::string encodePackText(const Bytes& image) {
    std::string out(static_cast<size_t>(zen_base64_encode_len(static_cast<int>(image.size()))),
                    '\0');
    int n = zen_base64_encode(out.data(), image.data(), static_cast<int>(image.size()), true);
    out.resize(static_cast<size_t>(n - 1));
    return "<data>" + out + "</data>";
}

inline uint32_t le32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline void putLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

/// Record index of an indexed image, as stored (still XORed).
inline Bytes recordOf(const Bytes& image, size_t index) {
    uint32_t offset = le32(image, index * 8), length = le32(image, index * 8 + 4);
    return Bytes(image.begin() + offset, image.begin() + offset + length);
}

/// The shared capture of log lines.
using LogCapture = pomaria::testing::LogCapture;

}  // namespace puzzletest
