// Shared helpers of the puzzle kit's tests: the generated packs' folder, scratch folders,
// whole-file I/O and the flow pack text form built on the framework's base64.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "puzzle/FlowBoard.h"
#include "puzzle/zen_level_pack.h"
#include "support/log_capture.h"
#include "support/scratch_folder.h"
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

/// A scratch folder of the test's own, removed afterwards.
using ScratchFolder = pomaria::testing::ScratchFolder;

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
    const std::string open = zen_level_pack::kDataOpen, close = zen_level_pack::kDataClose;
    size_t begin = text.find(open), end = text.find(close);
    if (begin == std::string::npos || end == std::string::npos) return {};
    begin += open.size();
    std::string base64 = text.substr(begin, end - begin);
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
    return zen_level_pack::kDataOpen + out + zen_level_pack::kDataClose;
}

/// Record index of an indexed image, as stored (still XORed).
inline Bytes recordOf(const Bytes& image, size_t index) {
    const unsigned char* entry = &image[index * zen_level_pack::kTableEntryBytes];
    const uint32_t offset = zen_level_pack::readLe32(entry);
    const uint32_t length = zen_level_pack::readLe32(entry + 4);
    return Bytes(image.begin() + offset, image.begin() + offset + length);
}

/// Replays recorded flow steps on a board, in order.
inline void replay(FlowBoard* board, trellis::Array* steps) {
    for (auto* item : steps->items) {
        auto* step = static_cast<FlowStep*>(item);
        if (step->getIsDown())
            board->touch_begin(step->getX(), step->getY());
        else if (step->getIsMove())
            board->touch_move(step->getX(), step->getY());
        else if (step->getIsUp())
            board->touch_end(step->getX(), step->getY());
    }
}

/// The shared capture of log lines.
using LogCapture = pomaria::testing::LogCapture;

}  // namespace puzzletest
