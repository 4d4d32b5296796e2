#include "app/PageData.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/zen_data.h"
#include "support/zen_datetime.h"
#include "support/zen_diag.h"
#include "support/zen_hooks.h"
#include "support/zen_random.h"
#include "trellis/services/settings_store.h"

static_assert(std::endian::native == std::endian::little,
              "the record is stored little-endian as it lies in memory");

namespace {

// Reserved fields that reset gives non-zero values; nothing reads them.
constexpr int kReserved3360 = 3360;
constexpr int kReserved3364 = 3364;
constexpr int kReserved3368 = 3368;
constexpr int kReservedByte3385 = 3385;
constexpr int kReserved3388 = 3388;
constexpr int kReserved3400 = 3400;
constexpr int kReserved3416 = 3416;
constexpr int kReserved3792 = 3792;

// The four board sizes a roll picks from, and per size the target's factors and ice bonus.
struct SizeRule {
    int side;
    int perSide;
    int perLevel;
    int iceBonus;
};
constexpr SizeRule kSizeRules[] = {
    {6, 120, 50, 5000},
    {7, 150, 50, 7000},
    {8, 300, 100, 9000},
    {9, 500, 150, 12000},
};

constexpr int kGoalScore = 1;
constexpr int kGoalIce = 3;
constexpr int kIceExtraMoves = 10;
constexpr int kLastMapPage = (PageData::kLevels - 1) / 15;
// Bar items 0 to 6: button tags 1000 + k, bit k of unlockedItems.
constexpr int kFirstItemTag = 1000;
constexpr int kLastItem = 6;
constexpr int32_t kItemBits = (1 << (kLastItem + 1)) - 1;

// A LevelTable value can be made from any int; only these name a table inside the record.
bool isLevelTable(PageData::LevelTable table) {
    switch (table) {
        case PageData::kLevelUnlocked:
        case PageData::kLevelMoves:
        case PageData::kLevelTargetScore:
        case PageData::kLevelBoardSize:
        case PageData::kLevelBestScore:
        case PageData::kLevelStars:
        case PageData::kLevelGoal:
            return true;
    }
    return false;
}

// Brings a loaded value into [low, high], with a log line when it was outside.
void clampField(int32_t& value, int32_t low, int32_t high, const char* name) {
    if (value >= low && value <= high) return;
    int32_t mended = std::clamp(value, low, high);
    ZENLOG("save record: loaded %s %d is outside %d to %d; using %d", name, value, low, high,
           mended);
    value = mended;
}

// The first-launch record: zero everywhere except these fields.
struct IntDefault {
    int offset;
    int32_t value;
};
constexpr IntDefault kIntDefaults[] = {
    {kReserved3360, 3},
    {kReserved3364, 1},
    {kReserved3368, 1},
    {PageData::kCurrentLevel, 1},
    {kReserved3388, 100},
    {PageData::kCoins, 1000},
    {kReserved3400, 6},
    {kReserved3416, 4},
    {PageData::kMapPage, 1},
    {kReserved3792, 123},
    {PageData::kUnlockedItems, 1},
    {PageData::kItemCount, 6},  // lives
    {PageData::kUnlockShownLevel, 1},
    {PageData::kHighestUnlocked, 1},
    {PageData::kMaxLives, 6},
    {PageData::kLifeTimerState, 6},
    {PageData::kLifeCap, 6},
};
constexpr int kByteDefaults[] = {PageData::kSoundOn, kReservedByte3385};  // each set to 1
struct FloatDefault {
    int offset;
    float value;
};
constexpr FloatDefault kFloatDefaults[] = {
    {PageData::kMapOffsetX, -180.0f},
    {PageData::kMapOffsetY, -200.0f},
};
static_assert(kFloatDefaults[0].offset == PageData::kMapOffsetX &&
                  kFloatDefaults[1].offset == PageData::kMapOffsetY,
              "the load's mend of the map offsets takes their reset values from here");

}  // namespace

PageData* PageData::instance_ = nullptr;

PageData::PageData() = default;

PageData* PageData::shareInstance() {
    if (instance_ == nullptr) {
        instance_ = new PageData();
        instance_->load();
        zen_atexit(&PageData::releaseInstance, nullptr);  // released at exit, never saved
    }
    return instance_;
}

void PageData::releaseInstance(void*) {
    if (instance_ == nullptr) return;
    PageData* dying = instance_;
    instance_ = nullptr;
    dying->release();
}

int32_t* PageData::shareData() {
    return shareInstance()->record_;
}

void PageData::save() {
    PageData* data = shareInstance();
    byteField(kSaveScratch) = 0;
    zen_data_save(kStoreKey, data->record_, kRecordBytes);
    trellis::SettingsStore::shared().flush();
}

void PageData::load() {
    int length = zen_data_load(kStoreKey, record_, kRecordBytes);
    if (length != kRecordBytes) {
        reset();
        return;
    }
    mendLoadedFields();
}

// The record comes from outside: whatever it holds is used, except that the fields pages use as
// indices into the per-level tables or as loop bounds are kept in the ranges this system writes,
// so a damaged or edited record cannot make a page reach outside the record.
void PageData::mendLoadedFields() {
    int32_t* words = record_;
    clampField(words[kCurrentLevel / 4], 1, kLevels, "currentLevel");
    clampField(words[kHighestUnlocked / 4], 1, kLevels, "highestUnlocked");
    clampField(words[kUnlockShownLevel / 4], 1, kLevels, "unlockShownLevel");
    clampField(words[kMapPage / 4], 0, kLastMapPage, "mapPage");
    clampField(words[kLifeDialogMode / 4], 0, 2, "lifeDialogMode");
    for (int level = 1; level <= kLevels; ++level) {
        int32_t& stars = words[kLevelStars / 4 + level - 1];
        clampField(stars, 0, 3, "levelStars");
        int32_t& goal = words[kLevelGoal / 4 + level - 1];
        if (goal != 0 && goal != kGoalScore && goal != kGoalIce) {
            ZENLOG("save record: loaded levelGoal %d of level %d is not 0, 1 or 3; using %d", goal,
                   level, kGoalScore);
            goal = kGoalScore;
        }
        int32_t& side = words[kLevelBoardSize / 4 + level - 1];
        // 0 means "not rolled yet", and a level without stars is rolled before it is played.
        if (side == 0 && stars == 0) continue;
        clampField(side, kSizeRules[0].side, kSizeRules[3].side, "levelBoardSize");
    }
    // 0 (the reset value) names no item; otherwise the tag of bar item 0 to 6.
    if (words[kShopFocusItem / 4] != 0)
        clampField(words[kShopFocusItem / 4], kFirstItemTag, kFirstItemTag + kLastItem,
                   "shopFocusItem");
    int32_t& unlocked = words[kUnlockedItems / 4];
    if (unlocked & ~kItemBits) {
        ZENLOG("save record: loaded unlockedItems %#x has bits beyond item %d; using %#x",
               static_cast<unsigned>(unlocked), kLastItem,
               static_cast<unsigned>(unlocked & kItemBits));
        unlocked &= kItemBits;
    }
    // Counts that pages loop over or show: never negative.
    static constexpr struct {
        int offset;
        const char* name;
    } kCounts[] = {
        {kCoins, "coins"},
        {kGems, "gems"},
        {kItemCount, "lives"},
        {kItemCount + 4, "itemCount[1]"},
        {kItemCount + 8, "itemCount[2]"},
        {kItemCount + 12, "itemCount[3]"},
        {kItemCount + 16, "itemCount[4]"},
        {kExtraPropCount, "extraPropCount[0]"},
        {kExtraPropCount + 4, "extraPropCount[1]"},
        {kMaxLives, "maxLives"},
        {kLifeCap, "lifeCap"},
    };
    for (const auto& count : kCounts) clampField(words[count.offset / 4], 0, INT32_MAX, count.name);
    // -1 says that a move was tried with none left.
    clampField(words[kMovesLeft / 4], -1, INT32_MAX, "movesLeft");
    // A map offset that is not a number goes back to its reset value.
    mendOffset(kMapOffsetX, kFloatDefaults[0].value, "mapOffsetX");
    mendOffset(kMapOffsetY, kFloatDefaults[1].value, "mapOffsetY");
}

void PageData::mendOffset(Offset offset, float resetValue, const char* name) {
    auto* bytes = reinterpret_cast<uint8_t*>(record_);
    float value;
    std::memcpy(&value, bytes + offset, sizeof value);
    if (std::isfinite(value)) return;
    ZENLOG("save record: loaded %s is not a finite number; using %.1f", name,
           static_cast<double>(resetValue));
    std::memcpy(bytes + offset, &resetValue, sizeof resetValue);
}

void PageData::reset() {
    std::memset(record_, 0, sizeof record_);
    int32_t* words = record_;
    auto* bytes = reinterpret_cast<uint8_t*>(record_);
    for (const IntDefault& field : kIntDefaults) words[field.offset / 4] = field.value;
    for (int offset : kByteDefaults) bytes[offset] = 1;
    for (const FloatDefault& field : kFloatDefaults)
        std::memcpy(bytes + field.offset, &field.value, sizeof field.value);
    // Placeholders until each level's first roll; the moves draw from the generator as it is.
    for (int i = 0; i < kLevels; ++i) {
        words[kLevelTargetScore / 4 + i] = 5000 + 700 * i;
        words[kLevelMoves / 4 + i] = std::abs(50 - zen_rand_int(0, i));
    }
}

int PageData::now_time() {
    return static_cast<int>(zen_now() / 1000000);
}

void PageData::rollLevelParameters(int level) {
    if (level < 1 || level > kLevels) {
        ZENLOG("save record: no level %d to roll", level);
        return;
    }
    const SizeRule& rule = kSizeRules[zen_rand_int(0, 3)];
    levelEntry(kLevelBoardSize, level) = rule.side;
    int32_t& goal = levelEntry(kLevelGoal, level);
    if (goal == 0) {
        int draw;
        do {
            draw = zen_rand_int(kGoalScore, kGoalIce);
        } while (draw == 2);
        goal = draw;
    }
    int32_t& moves = levelEntry(kLevelMoves, level);
    int32_t& target = levelEntry(kLevelTargetScore, level);
    moves = 2 * rule.side + zen_rand_int(1, 5);
    target = rule.perSide * rule.side + rule.perLevel * level - 1;
    if (goal == kGoalIce) {
        moves += kIceExtraMoves;
        target += rule.iceBonus;
    }
    save();
}

void PageData::setshareData1(long seconds) {
    shareInstance()->shareData1_ = seconds;
}

long PageData::shareData1() {
    return shareInstance()->shareData1_;
}

// The registration calls go to the existing record only: a play page destroyed during engine
// teardown, after the exit hooks released the record, must not bring a new one into being.
void PageData::setshareData2(void* page) {
    if (instance_ == nullptr) return;
    instance_->shareData2_ = static_cast<Page_play*>(page);
}

Page_play* PageData::shareData2() {
    return shareInstance()->shareData2_;
}

void PageData::withdrawshareData2(const void* page) {
    if (instance_ != nullptr && instance_->shareData2_ == page) instance_->shareData2_ = nullptr;
}

int32_t& PageData::levelEntry(LevelTable table, int level) {
    PageData* data = shareInstance();
    if (!isLevelTable(table) || level < 1 || level > kLevels) {
        ZENLOG("save record: no entry for level %d in the table at %d", level,
               static_cast<int>(table));
        data->scratchEntry_ = 0;
        return data->scratchEntry_;
    }
    return data->record_[table / 4 + level - 1];
}

int32_t& PageData::intField(Offset offset) {
    return shareData()[offset / 4];
}

uint8_t& PageData::byteField(Offset offset) {
    return reinterpret_cast<uint8_t*>(shareData())[offset];
}

float PageData::floatField(Offset offset) {
    float value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(shareData()) + offset, sizeof value);
    return value;
}

void PageData::setFloatField(Offset offset, float value) {
    std::memcpy(reinterpret_cast<uint8_t*>(shareData()) + offset, &value, sizeof value);
}
