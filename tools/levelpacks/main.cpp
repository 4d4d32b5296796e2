// levelpacks: writes the puzzle kit's level packs into one folder.
//   levelpacks <output folder> [--seed N] [--unblock-levels N]
// The packs depend on the seed alone, so the build reproduces them byte for byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "flow_generator.h"
#include "pack_format.h"
#include "puzzle/zen_level_pack.h"
#include "unblock_solver.h"

namespace {

using zen_level_pack::kLevelsPerSize;
using zen_level_pack::kNumberedPacks;
using zen_level_pack::kPackLargestSize;
using zen_level_pack::kPackSmallestSize;

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    // Written beside the target and renamed, so an interrupted build leaves no torn pack.
    std::filesystem::path temporary = path;
    // Appended to the whole name (flow.bin.tmp), which keeps the temporary file in the target's
    // folder, where a rename needs no copy.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    std::error_code error;
    // The block above has closed the stream by now, so its buffered bytes are written out before
    // the rename. The error_code form reports failure by value instead of throwing.
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// One flow pack: sizes 4 … 8, 1000 levels each, as the text form of its indexed image.
std::string flowPack(uint64_t seed, int pack) {
    // Records are stored size by size, smallest first, so a record's position determines both its
    // size and its level number.
    std::vector<std::vector<uint8_t>> records;
    for (int size = kPackSmallestSize; size <= kPackLargestSize; ++size) {
        // Each pack and size gets its own stream: pack 0 size 4 multiplies by 5, pack 1 size 4 by
        // 105. Changes to the draws for one size thus leave the others alone.
        uint64_t streamSeed = seed ^ (0x5EEDull * static_cast<uint64_t>(pack * 100 + size + 1));
        for (const auto& level : levelpacks::generateFlowLevels(streamSeed, size, kLevelsPerSize)) {
            // Checked while the level is still plain; a failure ends the program before this pack
            // is written, though earlier packs stay on disk.
            if (!levelpacks::flowLevelIsValid(level)) {
                std::fprintf(stderr, "levelpacks: generated an invalid flow level of size %d\n",
                             size);
                std::exit(1);
            }
            std::vector<uint8_t> record = levelpacks::encodeFlowRecord(level);
            // Works in place on the finished record, so it must follow encoding and precede the
            // building of the image.
            zen_level_pack::xorRecord(record.data(), record.size());
            records.push_back(std::move(record));
        }
    }
    return levelpacks::wrapFlowPack(zen_level_pack::buildIndexedImage(records));
}

std::string unblockPack(uint64_t seed, int count) {
    std::vector<levelpacks::UnblockLevelText> texts;
    for (const auto& level : levelpacks::generateUnblockLevels(seed, count)) {
        levelpacks::UnblockLevelText text;
        for (auto state : level.solution)
            text.boards.push_back(levelpacks::unblockBoardString(level.puzzle, state));
        texts.push_back(std::move(text));
    }
    // Too few levels is only a warning: the pack is written with those found.
    if (static_cast<int>(texts.size()) < count)
        std::fprintf(stderr, "levelpacks: only %zu unblock levels found\n", texts.size());
    return levelpacks::unblockPackText(texts);
}

}  // namespace

// Returns 2 for a missing folder argument, 1 when a pack cannot be written and 0 on success.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: levelpacks <output folder> [--seed N] [--unblock-levels N]\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    uint64_t seed = 20140707;
    int unblockLevels = 500;
    // Options are read in pairs: a last option without a value is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--unblock-levels"))
            unblockLevels = std::atoi(argv[i + 1]);
    }
    std::error_code error;
    // The error is not examined here, since a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(folder, error);
    bool ok = writeFile(folder / "flow.bin", flowPack(seed, 0));
    // Pack 0 was the unnumbered flow.bin, so numbering starts at 1. Testing ok stops the
    // generation of further packs after a failed write.
    for (int pack = 1; pack <= kNumberedPacks && ok; ++pack)
        ok = writeFile(folder / ("flow_" + std::to_string(pack) + ".plist"), flowPack(seed, pack));
    ok = ok && writeFile(folder / "unblock.bin", unblockPack(seed, unblockLevels));
    if (!ok) {
        std::fprintf(stderr, "levelpacks: could not write the packs into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
