// The save record, read back from the settings store. The input is the record: padded or cut
// to its 4328 bytes, or, after a first byte of 0xFF, stored as it is (any length). After the
// load every field pages use as an index, count or bound is in its range, and saving and
// loading again gives the same record.
#include <cmath>
#include <cstring>
#include <vector>

#include "app/PageData.h"
#include "fuzz_support.h"
#include "support/zen_data.h"
#include "trellis/services/settings_store.h"

namespace {

constexpr int kBytes = PageData::kRecordBytes;

// Offsets are in bytes while shareData is indexed in 32-bit words, so byte offset 8 reads word 2.
// An offset that is not a multiple of 4 would be rounded down to the word holding it.
int32_t word(int offset) {
    return PageData::shareData()[offset / 4];
}

void checkRanges() {
    auto within = [](int offset, int32_t low, int32_t high) {
        return word(offset) >= low && word(offset) <= high;
    };
    FUZZ_CHECK(within(PageData::kCurrentLevel, 1, 105), "currentLevel is 1 to 105");
    FUZZ_CHECK(within(PageData::kHighestUnlocked, 1, 105), "highestUnlocked is 1 to 105");
    FUZZ_CHECK(within(PageData::kUnlockShownLevel, 1, 105), "unlockShownLevel is 1 to 105");
    FUZZ_CHECK(within(PageData::kMapPage, 0, 6), "mapPage is 0 to 6");
    FUZZ_CHECK(within(PageData::kLifeDialogMode, 0, 2), "lifeDialogMode is 0 to 2");
    // Levels count from 1, so the loop includes kLevels itself.
    for (int level = 1; level <= PageData::kLevels; ++level) {
        const int32_t stars = PageData::levelEntry(PageData::kLevelStars, level);
        const int32_t side = PageData::levelEntry(PageData::kLevelBoardSize, level);
        const int32_t goal = PageData::levelEntry(PageData::kLevelGoal, level);
        FUZZ_CHECK(stars >= 0 && stars <= 3, "stars are 0 to 3");
        // Side 0 passes only together with 0 stars: side 0 with 2 stars fails, and so does side 5
        // with any stars.
        FUZZ_CHECK((side >= 6 && side <= 9) || (side == 0 && stars == 0),
                   "a board side is 6 to 9, or 0 on a level never passed");
        FUZZ_CHECK(goal == 0 || goal == 1 || goal == 3, "a goal is 0, 1 or 3");
    }
    const int32_t focus = word(PageData::kShopFocusItem);
    FUZZ_CHECK(focus == 0 || (focus >= 1000 && focus <= 1006), "the shop focus names an item");
    // The mask keeps everything above bit 6, so 0x7f passes while 0x80 or any negative value
    // fails.
    FUZZ_CHECK((word(PageData::kUnlockedItems) & ~0x7f) == 0, "unlock bits are 0 to 6");
    // The item counts are neighbouring 32-bit words, hence the steps of 4 bytes.
    constexpr int kCounts[] = {
        PageData::kCoins,          PageData::kGems,           PageData::kItemCount,
        PageData::kItemCount + 4,  PageData::kItemCount + 8,  PageData::kItemCount + 12,
        PageData::kItemCount + 16, PageData::kExtraPropCount, PageData::kExtraPropCount + 4,
        PageData::kMaxLives,       PageData::kLifeCap,
    };
    for (int offset : kCounts) FUZZ_CHECK(word(offset) >= 0, "counts are never negative");
    FUZZ_CHECK(word(PageData::kMovesLeft) >= -1, "movesLeft is -1 or more");
    FUZZ_CHECK(std::isfinite(PageData::floatField(PageData::kMapOffsetX)) &&
                   std::isfinite(PageData::floatField(PageData::kMapOffsetY)),
               "the map offsets are finite");
}

// Returns a copy, because the next load writes into the same shared record and a pointer to it
// would not keep the earlier state.
std::vector<uint8_t> record() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(PageData::shareData());
    return std::vector<uint8_t>(bytes, bytes + kBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    pomaria::fuzz::useScratchSettings();
    // The marker byte is dropped before storing, so an input of 0xFF alone stores a blob of length
    // 0.
    if (size > 0 && data[0] == 0xFF) {
        zen_data_save(PageData::kStoreKey, data + 1, static_cast<int>(size - 1));
    } else {
        // A 10-byte input becomes those 10 bytes and then zeros up to kBytes; an empty input
        // becomes a record of zeros.
        std::vector<uint8_t> padded(data, data + std::min<size_t>(size, kBytes));
        padded.resize(kBytes, 0);
        zen_data_save(PageData::kStoreKey, padded.data(), kBytes);
    }
    PageData* page = PageData::shareInstance();
    page->load();
    checkRanges();
    // Taken after the first load, not from the input, since load may have brought fields into
    // range; it is this corrected record that must survive the round trip.
    const std::vector<uint8_t> loaded = record();
    PageData::save();
    page->load();
    std::vector<uint8_t> expected = loaded;
    // kSaveScratch indexes a single byte here, and every other byte must match exactly, floats
    // included.
    expected[PageData::kSaveScratch] = 0;  // what save always stores there
    FUZZ_CHECK(record() == expected, "a re-read equals what was written");
    return 0;
}
