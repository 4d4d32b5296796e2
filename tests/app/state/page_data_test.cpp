// The save record: first-launch defaults, what a stored text of each length does at load, the
// mended index fields, the per-level entries, the level parameter roll and the unsaved
// companions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/PageData.h"
#include "support/data_folder.h"
#include "support/log_capture.h"
#include "support/zen_base64.h"
#include "support/zen_data.h"
#include "support/zen_random.h"
#include "trellis/base/clock.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace {

// Every test of this program saves into a settings store of its own in a fresh folder, never
// into the user's.
const testing::Environment* const kDataFolder =
    testing::AddGlobalTestEnvironment(new pomaria::testing::DataFolderEnvironment("page-data"));

constexpr int kBytes = 4328;
using Record = std::vector<uint8_t>;

void putInt(Record& r, int offset, int32_t v) {
    std::memcpy(&r[offset], &v, 4);
}
int32_t getInt(const Record& r, int offset) {
    int32_t v;
    std::memcpy(&v, &r[offset], 4);
    return v;
}
float getFloat(const Record& r, int offset) {
    float v;
    std::memcpy(&v, &r[offset], 4);
    return v;
}

// The first-launch record written out from the layout table, with the generator seeded by seed
// right before the reset (the moves placeholders are its draws).
Record expectedDefaults(unsigned seed) {
    Record r(kBytes, 0);
    const struct {
        int offset;
        int32_t value;
    } ints[] = {
        {3360, 3}, {3364, 1}, {3368, 1}, {3372, 1},   {3388, 100}, {3392, 1000},
        {3400, 6}, {3416, 4}, {3788, 1}, {3792, 123}, {4236, 1},   {4240, 6},
        {4276, 1}, {4280, 1}, {4296, 6}, {4300, 6},   {4316, 6},
    };
    for (auto f : ints) putInt(r, f.offset, f.value);
    r[3384] = 1;
    r[3385] = 1;
    const float x = -180.0f, y = -200.0f;
    std::memcpy(&r[4288], &x, 4);
    std::memcpy(&r[4292], &y, 4);
    zen_srand(seed);
    for (int i = 0; i < 105; ++i) {
        putInt(r, 1260 + 4 * i, 5000 + 700 * i);
        putInt(r, 840 + 4 * i, std::abs(50 - zen_rand_int(0, i)));
    }
    return r;
}

Record current() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(PageData::shareData());
    return Record(bytes, bytes + kBytes);
}

Record stored() {
    Record r(kBytes + 1, 0xEE);
    int length = zen_data_load("data", r.data(), kBytes);
    EXPECT_EQ(length, kBytes);
    r.resize(kBytes);
    return r;
}

void store(const Record& r) {
    zen_data_save("data", r.data(), static_cast<int>(r.size()));
}

// Stores r and loads it into the singleton.
void loadFrom(const Record& r) {
    PageData* data = PageData::shareInstance();
    store(r);
    data->load();
}

// A record of noise in which the mended fields hold values this system writes.
Record plausibleNoise(unsigned seed) {
    std::mt19937 rng(seed);
    Record r(kBytes);
    for (auto& b : r) b = static_cast<uint8_t>(rng());
    putInt(r, 3372, 12);
    putInt(r, 4280, 30);
    putInt(r, 4276, 29);
    putInt(r, 3788, 1);
    putInt(r, 4268, 2);
    for (int i = 0; i < 105; ++i) {
        putInt(r, 1680 + 4 * i, 6 + i % 4);
        putInt(r, 2520 + 4 * i, 1 + i % 3);      // stars
        putInt(r, 3796 + 4 * i, i % 2 ? 1 : 3);  // goal
    }
    putInt(r, 4228, 1003);  // shop focus
    putInt(r, 4236, 0x55);  // unlocked items
    for (int offset : {3392, 3396, 4240, 4244, 4248, 4252, 4256, 4216, 4220, 4296, 4316})
        putInt(r, offset, getInt(r, offset) & INT32_MAX);  // counts
    putInt(r, 3408, 7);                                    // moves left
    const float x = -321.5f, y = -4.25f;
    std::memcpy(&r[4288], &x, 4);
    std::memcpy(&r[4292], &y, 4);
    return r;
}

}  // namespace

TEST(PageData, FirstLaunchStoresTheDefaults) {
    PageData* data = PageData::shareInstance();
    zen_data_save("data", nullptr, 0);
    zen_srand(7);
    data->load();
    PageData::save();
    Record saved = stored();
    Record expected = expectedDefaults(7);
    for (int i = 0; i < kBytes; ++i) ASSERT_EQ(saved[i], expected[i]) << "byte " << i;

    EXPECT_EQ(getInt(saved, 3392), 1000);  // coins
    EXPECT_EQ(getInt(saved, 4240), 6);     // lives
    EXPECT_EQ(getInt(saved, 3372), 1);     // currentLevel
    EXPECT_EQ(getInt(saved, 4280), 1);     // highestUnlocked
    EXPECT_EQ(saved[3384], 1);             // soundOn
    EXPECT_EQ(getInt(saved, 4236), 1);     // unlockedItems
    EXPECT_EQ(getFloat(saved, 4288), -180.0f);
    EXPECT_EQ(getFloat(saved, 4292), -200.0f);
    EXPECT_EQ(getInt(saved, 1260), 5000);
    EXPECT_EQ(getInt(saved, 1260 + 4 * 104), 5000 + 700 * 104);
    EXPECT_EQ(getInt(saved, 840), 50);
}

TEST(PageData, SaveReachesTheStoreFileAsOneBase64Text) {
    Record noise = plausibleNoise(12);
    noise[3386] = 0;
    loadFrom(noise);
    PageData::save();
    // A store opened afresh on the same file sees what the flush wrote.
    trellis::SettingsStore reopened(trellis::SettingsStore::shared().path());
    const std::string text = reopened.getString("data");
    ASSERT_EQ(text.size(), 4u * 1443u);
    EXPECT_EQ(text.back(), '=');
    EXPECT_NE(text[text.size() - 2], '=');
    Record decoded(zen_base64_decode_len(text.c_str()));
    decoded.resize(zen_base64_decode(decoded.data(), text.c_str()));
    EXPECT_EQ(decoded, noise);
}

TEST(PageData, FieldAccessorsAddressTheLayout) {
    loadFrom(expectedDefaults(3));
    EXPECT_EQ(PageData::intField(PageData::kCoins), 1000);
    EXPECT_EQ(PageData::shareData()[3392 / 4], 1000);
    EXPECT_EQ(PageData::byteField(PageData::kSoundOn), 1);
    EXPECT_EQ(PageData::floatField(PageData::kMapOffsetY), -200.0f);
    EXPECT_EQ(PageData::levelEntry(PageData::kLevelTargetScore, 105), 5000 + 700 * 104);
    PageData::levelEntry(PageData::kLevelStars, 12) = 3;
    EXPECT_EQ(PageData::shareData()[629 + 12], 3);
    PageData::setFloatField(PageData::kMapOffsetX, -12.5f);
    EXPECT_EQ(getFloat(current(), 4288), -12.5f);
}

// Collects the log lines of one test.
class LogLines {
public:
    LogLines() {
        trellis::setLogSink(
            [this](std::string_view, std::string_view m) { lines_.emplace_back(m); });
    }
    ~LogLines() { trellis::setLogSink({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    bool has(const std::string& text) const {
        for (const std::string& line : lines_) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

TEST(PageData, LevelEntriesSpanEachTableFromLevelOneTo105) {
    loadFrom(plausibleNoise(7));
    int32_t* words = PageData::shareData();
    for (PageData::LevelTable table :
         {PageData::kLevelUnlocked, PageData::kLevelMoves, PageData::kLevelTargetScore,
          PageData::kLevelBoardSize, PageData::kLevelBestScore, PageData::kLevelStars,
          PageData::kLevelGoal}) {
        EXPECT_EQ(&PageData::levelEntry(table, 1), &words[table / 4]) << table;
        EXPECT_EQ(&PageData::levelEntry(table, 105), &words[table / 4 + 104]) << table;
    }
}

// A level or table outside the record gets a word of its own: reading it gives 0 (not the
// nearest level's entry), writing it changes nothing in the record, and the call is logged.
// AddressSanitizer runs this test too.
TEST(PageData, LevelEntryOutsideTheTablesIsAScratchWord) {
    const struct {
        PageData::LevelTable table;
        int level;
        const char* logged;
    } cases[] = {
        {PageData::kLevelStars, 0, "level 0 "},
        {PageData::kLevelStars, 106, "level 106 "},
        {PageData::kLevelGoal, 106, "level 106 "},
        {PageData::kLevelUnlocked, -1, "level -1 "},
        {PageData::kLevelBestScore, INT_MAX, "level 2147483647 "},
        {PageData::kLevelMoves, INT_MIN, "level -2147483648 "},
        {static_cast<PageData::LevelTable>(PageData::kItemCount), 105, "table at 4240"},
        {static_cast<PageData::LevelTable>(4), 1, "table at 4"},
        {static_cast<PageData::LevelTable>(-840), 105, "table at -840"},
    };
    Record noise = plausibleNoise(8);
    putInt(noise, 2520, 3);            // level 1's stars
    putInt(noise, 2520 + 4 * 104, 2);  // level 105's stars
    putInt(noise, 3796 + 4 * 104, 3);  // level 105's goal
    loadFrom(noise);
    LogLines log;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " level " << c.level);
        log.clear();
        int32_t& entry = PageData::levelEntry(c.table, c.level);
        EXPECT_EQ(entry, 0);
        entry = 999;
        EXPECT_EQ(current(), noise);
        EXPECT_TRUE(log.has(c.logged));
        EXPECT_EQ(PageData::levelEntry(c.table, c.level), 0) << "a write is not kept";
    }
}

TEST(PageData, StoredTextsOfAnyOtherLengthGiveTheDefaults) {
    for (int length : {1, 100, 4327, 4329, 8656}) {
        Record wrong(length, 0x11);
        PageData* data = PageData::shareInstance();
        store(wrong);
        zen_srand(21);
        data->load();
        EXPECT_EQ(current(), expectedDefaults(21)) << "stored length " << length;
    }
    PageData* data = PageData::shareInstance();
    zen_data_save("data", nullptr, 0);
    zen_srand(22);
    data->load();
    EXPECT_EQ(current(), expectedDefaults(22)) << "empty text";
}

TEST(PageData, RecordOfExactLengthIsUsedWhateverItHolds) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Record noise = plausibleNoise(seed);
        loadFrom(noise);
        EXPECT_EQ(current(), noise) << "seed " << seed;
    }
}

TEST(PageData, SaveAlwaysStoresZeroAtByte3386) {
    Record noise = plausibleNoise(9);
    noise[3386] = 0x5A;
    loadFrom(noise);
    EXPECT_EQ(PageData::byteField(PageData::kSaveScratch), 0x5A);
    PageData::save();
    Record saved = stored();
    EXPECT_EQ(saved[3386], 0);
    noise[3386] = 0;
    EXPECT_EQ(saved, noise);
}

TEST(PageData, IndexFieldsOfALoadedRecordAreBroughtIntoRange) {
    struct Case {
        const char* field;
        int offset;
        int32_t storedValue;
        int32_t loaded;
    };
    const Case cases[] = {
        {"currentLevel", 3372, 4000, 105},
        {"currentLevel", 3372, 0, 1},
        {"currentLevel", 3372, INT32_MIN, 1},
        {"currentLevel", 3372, 105, 105},
        {"highestUnlocked", 4280, 106, 105},
        {"highestUnlocked", 4280, -3, 1},
        {"unlockShownLevel", 4276, 9999, 105},
        {"unlockShownLevel", 4276, 0, 1},
        {"mapPage", 3788, 7, 6},
        {"mapPage", 3788, -1, 0},
        {"mapPage", 3788, 0, 0},
        {"lifeDialogMode", 4268, 3, 2},
        {"lifeDialogMode", 4268, -1, 0},
        {"lifeDialogMode", 4268, 1, 1},
        {"levelBoardSize[1]", 1680, 10, 9},
        {"levelBoardSize[1]", 1680, 5, 6},
        {"levelBoardSize[105]", 1680 + 416, INT32_MAX, 9},
        {"levelBoardSize[105]", 1680 + 416, -8, 6},
        {"levelStars[1]", 2520, 4, 3},
        {"levelStars[105]", 2520 + 416, -1, 0},
        {"levelStars[50]", 2520 + 196, 3, 3},
        {"levelGoal[1]", 3796, 2, 1},
        {"levelGoal[105]", 3796 + 416, -7, 1},
        {"levelGoal[2]", 3796 + 4, 0, 0},
        {"levelGoal[3]", 3796 + 8, 3, 3},
        {"shopFocusItem", 4228, 0, 0},
        {"shopFocusItem", 4228, 1006, 1006},
        {"shopFocusItem", 4228, 1007, 1006},
        {"shopFocusItem", 4228, 5, 1000},
        {"shopFocusItem", 4228, INT32_MIN, 1000},
        {"unlockedItems", 4236, 0x7f, 0x7f},
        {"unlockedItems", 4236, 0x80 | 0x05, 0x05},
        {"unlockedItems", 4236, -1, 0x7f},
        {"coins", 3392, -5, 0},
        {"gems", 3396, INT32_MIN, 0},
        {"lives", 4240, -1, 0},
        {"itemCount[4]", 4256, -2, 0},
        {"extraPropCount[1]", 4220, -9, 0},
        {"maxLives", 4296, -6, 0},
        {"maxLives", 4296, INT32_MAX, INT32_MAX},
        {"lifeCap", 4316, -1, 0},
        {"movesLeft", 3408, -1, -1},
        {"movesLeft", 3408, -2, -1},
    };
    for (const Case& c : cases) {
        Record r = plausibleNoise(4);
        putInt(r, c.offset, c.storedValue);
        pomaria::testing::LogCapture log;
        loadFrom(r);
        Record loaded = current();
        // One line names each mended field; a value in range is taken silently.
        const std::string name = std::string(c.field).substr(0, std::string(c.field).find('['));
        EXPECT_EQ(log.lines.size(), c.storedValue == c.loaded ? 0u : 1u) << c.field;
        if (c.storedValue != c.loaded) {
            EXPECT_TRUE(log.has(name)) << c.field;
        }
        EXPECT_EQ(getInt(loaded, c.offset), c.loaded) << c.field << " stored " << c.storedValue;
        putInt(r, c.offset, c.loaded);
        EXPECT_EQ(loaded, r) << "only " << c.field << " changes";
    }
}

TEST(PageData, MapOffsetsOfALoadedRecordAreFinite) {
    struct Case {
        const char* what;
        float storedX, storedY, loadedX, loadedY;
    };
    const Case cases[] = {
        {"finite", -321.5f, 12.0f, -321.5f, 12.0f},
        {"not a number", std::nanf(""), -4.0f, -180.0f, -4.0f},
        {"infinite", 1.0f, -INFINITY, 1.0f, -200.0f},
        {"both", INFINITY, std::nanf(""), -180.0f, -200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r = plausibleNoise(7);
        std::memcpy(&r[4288], &c.storedX, 4);
        std::memcpy(&r[4292], &c.storedY, 4);
        loadFrom(r);
        Record loaded = current();
        EXPECT_EQ(getFloat(loaded, 4288), c.loadedX);
        EXPECT_EQ(getFloat(loaded, 4292), c.loadedY);
        std::memcpy(&r[4288], &c.loadedX, 4);
        std::memcpy(&r[4292], &c.loadedY, 4);
        EXPECT_EQ(loaded, r) << "only the offsets change";
    }
}

TEST(PageData, UnrolledBoardSizeStaysZeroOnlyWhileTheLevelHasNoStars) {
    Record r = plausibleNoise(5);
    putInt(r, 1680 + 4 * 10, 0);  // level 11, no stars: rolled before it is played
    putInt(r, 2520 + 4 * 10, 0);
    putInt(r, 1680 + 4 * 20, 0);  // level 21, passed: its size must be a real one
    putInt(r, 2520 + 4 * 20, 2);
    loadFrom(r);
    EXPECT_EQ(PageData::levelEntry(PageData::kLevelBoardSize, 11), 0);
    EXPECT_EQ(PageData::levelEntry(PageData::kLevelBoardSize, 21), 6);
}

// What the pages do with the current level right after launch, on a record that names a level
// far past the tables; AddressSanitizer runs this test too.
TEST(PageData, HugeCurrentLevelReadsStayInsideTheRecord) {
    Record r = plausibleNoise(6);
    putInt(r, 3372, 4000);
    putInt(r, 4280, 4000);
    loadFrom(r);
    int32_t* data = PageData::shareData();
    const int level = data[3372 / 4];
    ASSERT_GE(level, 1);
    ASSERT_LE(level, 105);
    const int stars = data[629 + level];
    const int side = data[1680 / 4 + level - 1];
    data[2100 / 4 + level - 1] = 777;  // best score
    EXPECT_EQ(stars, getInt(r, 2520 + 4 * (level - 1)));
    EXPECT_GE(side, 6);
    EXPECT_LE(side, 9);
    if (stars == 0) PageData::rollLevelParameters(level);
    EXPECT_LE((data[4280 / 4] - 1) / 15, 6);  // the map screen of highestUnlocked
}

namespace {

struct Roll {
    int side, goal, moves, target;
};

Roll rollFromSeed(unsigned seed, int level, int goalBefore) {
    PageData::levelEntry(PageData::kLevelStars, level) = 0;
    PageData::levelEntry(PageData::kLevelGoal, level) = goalBefore;
    zen_srand(seed);
    PageData::rollLevelParameters(level);
    return {PageData::levelEntry(PageData::kLevelBoardSize, level),
            PageData::levelEntry(PageData::kLevelGoal, level),
            PageData::levelEntry(PageData::kLevelMoves, level),
            PageData::levelEntry(PageData::kLevelTargetScore, level)};
}

// Rolls as the generator gives them. Target = per-side factor x side + per-level factor x level
// - 1 (6: 120, 50; 7: 150, 50; 8: 300, 100; 9: 500, 150), moves = 2 x side + a draw of 1 to 5;
// the ice goal (3) adds 10 moves and 5000, 7000, 9000 or 12000 to the target. Seed 1, level 12
// by hand: the first values 1169462670, 1403116859, 2040404048 give side index 2 (8), goal
// 1 + 2 (ice), moves draw 1 + 3: side 8, moves 16 + 4 + 10, target 2400 + 1200 - 1 + 9000.
// draws counts the values taken: one more for every goal draw of 2, one fewer when a goal was
// already rolled.
struct RollRow {
    unsigned seed;
    int level;
    int goalBefore;
    Roll expected;
    int draws;
};
constexpr RollRow kRollRows[] = {
    {0u, 1, 0, {7, 3, 29, 8099}, 3},    {1u, 12, 0, {8, 3, 30, 12599}, 3},
    {2u, 30, 0, {9, 1, 21, 8999}, 3},   {3u, 31, 0, {6, 1, 16, 2269}, 3},
    {4u, 12, 0, {7, 1, 17, 1649}, 3},   // the level-12 example: 7 x 7, 17 moves
    {72u, 12, 0, {7, 3, 27, 8649}, 5},  // the same with the ice goal, after two goal draws of 2
    {4u, 60, 0, {7, 1, 17, 4049}, 3},   {5u, 105, 0, {8, 3, 31, 21899}, 4},
    {7u, 2, 0, {6, 3, 27, 5819}, 3},    {11u, 45, 0, {6, 1, 13, 2969}, 3},
    {13u, 77, 0, {8, 1, 19, 10099}, 4}, {42u, 12, 0, {9, 3, 33, 18299}, 4},
    {99u, 50, 0, {6, 3, 23, 8219}, 3},  {20130305u, 99, 0, {8, 3, 27, 21299}, 3},
    {5u, 40, 1, {8, 1, 18, 6399}, 2},  // a rolled goal is kept and takes no draw
    {6u, 40, 3, {9, 3, 32, 22499}, 2},  {8u, 40, 1, {7, 1, 19, 3049}, 2},
    {9u, 40, 3, {8, 3, 28, 15399}, 2},
};

}  // namespace

TEST(PageDataRoll, GivesTheRollOfEachSeedAndLevel) {
    loadFrom(expectedDefaults(1));
    for (const RollRow& row : kRollRows) {
        SCOPED_TRACE(testing::Message() << "seed " << row.seed << " level " << row.level
                                        << " goal before " << row.goalBefore);
        PageData::levelEntry(PageData::kLevelMoves, row.level) = -1;
        PageData::levelEntry(PageData::kLevelTargetScore, row.level) = -1;
        const Roll got = rollFromSeed(row.seed, row.level, row.goalBefore);
        const unsigned next = zen_rand();
        EXPECT_EQ(got.side, row.expected.side);
        EXPECT_EQ(got.goal, row.expected.goal);
        EXPECT_EQ(got.moves, row.expected.moves);
        EXPECT_EQ(got.target, row.expected.target);
        zen_srand(row.seed);
        for (int i = 0; i < row.draws; ++i) zen_rand();
        EXPECT_EQ(next, zen_rand()) << "values taken by the roll";
    }
}

TEST(PageDataRoll, NeverYieldsGoalTwoAndUsesEverySize) {
    loadFrom(expectedDefaults(1));
    int goals[4] = {};
    int sides[10] = {};
    for (unsigned seed = 0; seed < 300; ++seed) {
        const Roll got = rollFromSeed(seed, 1 + static_cast<int>(seed % 105), 0);
        ASSERT_TRUE(got.goal == 1 || got.goal == 3) << seed;
        ASSERT_GE(got.side, 6) << seed;
        ASSERT_LE(got.side, 9) << seed;
        ++goals[got.goal];
        ++sides[got.side];
    }
    EXPECT_GT(goals[1], 0);
    EXPECT_GT(goals[3], 0);
    for (int side = 6; side <= 9; ++side) EXPECT_GT(sides[side], 0) << side;
}

TEST(PageDataRoll, SavesAndRefusesLevelsOutsideTheTables) {
    loadFrom(expectedDefaults(1));
    zen_srand(3);
    PageData::rollLevelParameters(5);
    EXPECT_EQ(stored(), current());

    Record before = current();
    for (int level : {0, 106, -1}) {
        PageData::rollLevelParameters(level);
        EXPECT_EQ(current(), before) << level;
    }
}

TEST(PageData, CompanionsAreKeptAndThePlayPageCanWithdraw) {
    EXPECT_EQ(PageData::shareData2(), nullptr);
    PageData::setshareData1(123456789L);
    EXPECT_EQ(PageData::shareData1(), 123456789L);

    int first = 0, second = 0;
    PageData::setshareData2(&first);
    PageData::setshareData2(&second);
    EXPECT_EQ(static_cast<void*>(PageData::shareData2()), &second);
    PageData::withdrawshareData2(&first);  // an older page going away leaves the newer one
    EXPECT_EQ(static_cast<void*>(PageData::shareData2()), &second);
    PageData::withdrawshareData2(&second);
    EXPECT_EQ(PageData::shareData2(), nullptr);
}

// Loading leaves storage as it found it, whether the stored text is used or replaced by the
// defaults; the defaults reach storage only with the next save.
TEST(PageData, LoadDoesNotSave) {
    Record exact = plausibleNoise(10);
    exact[3386] = 0x5A;  // a save would store 0 here
    const std::vector<Record> texts = {Record(), Record(100, 0x11), Record(4327, 0x22), exact};
    PageData* data = PageData::shareInstance();
    for (const Record& text : texts) {
        store(text);
        const std::string before = trellis::SettingsStore::shared().getString("data");
        data->load();
        EXPECT_EQ(trellis::SettingsStore::shared().getString("data"), before)
            << "stored length " << text.size();
    }
    ASSERT_EQ(current(), exact);
    EXPECT_EQ(stored()[3386], 0x5A);
}

// During engine teardown a play page may be destroyed after the exit hooks released the
// record; withdrawing (or registering) then must not make a new record, which would be loaded,
// reset and never released.
TEST(PageData, RegistrationAfterTeardownMakesNoNewRecord) {
    trellis::Director::destroyInstance();  // runs the hooks of any earlier engine
    PageData::shareInstance();
    zen_data_save("data", nullptr, 0);  // a new record would be reset, drawing 105 values
    trellis::Director::destroyInstance();

    zen_srand(44);
    const unsigned firstDraw = zen_rand();
    zen_srand(44);
    int page = 0;
    PageData::withdrawshareData2(&page);
    PageData::setshareData2(&page);
    EXPECT_EQ(zen_rand(), firstDraw) << "no record was made and reset";
    EXPECT_EQ(PageData::shareData2(), nullptr) << "the registration went nowhere";
    trellis::Director::destroyInstance();
}

TEST(PageData, SingletonIsOneObject) {
    EXPECT_EQ(PageData::shareInstance(), PageData::shareInstance());
    EXPECT_EQ(PageData::shareData(), PageData::shareData());
}

TEST(PageData, NowTimeDifferencesAreWholeSecondsWhateverTheDate) {
    const int64_t epochs[] = {
        trellis::VirtualClock::kDefaultEpochMicros,
        1362474423LL * 1000000 + 999999,  // a moment in 2013, just before a second turns
        2000000000LL * 1000000 + 1,       // 2033
    };
    for (int64_t epoch : epochs) {
        auto clock = std::make_shared<trellis::VirtualClock>(epoch);
        trellis::setEngineClock(clock);
        const int before = PageData::now_time();
        EXPECT_EQ(before, static_cast<int>(epoch / 1000000));
        clock->advance(61);
        EXPECT_EQ(PageData::now_time() - before, 61) << epoch;
    }
    trellis::setEngineClock(nullptr);
}

TEST(PageData, EngineTeardownReleasesTheRecordWithoutSaving) {
    trellis::Director::destroyInstance();  // runs the hooks of any earlier engine
    Record kept = plausibleNoise(31);
    store(kept);
    PageData::shareInstance();  // a new singleton, loaded from kept, its exit hook registered
    ASSERT_EQ(current(), kept);
    PageData::intField(PageData::kCoins) = 424242;  // changed, never saved

    trellis::Director::destroyInstance();
    EXPECT_EQ(stored(), kept) << "the exit hook does not save";
    EXPECT_EQ(current(), kept) << "a singleton made after teardown loads what was stored";
    trellis::Director::destroyInstance();
}
