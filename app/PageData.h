// The save record: all game progress in one fixed-layout little-endian record of 4328 bytes,
// held by a process-wide singleton, read and written in place by the pages and stored as one
// base64 text under the settings key "data". Engine thread only.
#pragma once

#include <cstdint>

#include "trellis/base/ref.h"

class Page_play;

class PageData : public trellis::Ref {
public:
    /// Size of the record in bytes.
    static constexpr int kRecordBytes = 4328;
    /// Number of levels; per-level tables have one int32 entry per level, level L at L - 1.
    static constexpr int kLevels = 105;

    /// Byte offsets of the per-level tables of kLevels int32 entries each; levelEntry() reads
    /// and writes one entry, and shareData()[table / 4 + L - 1] is level L's entry.
    enum LevelTable : int {
        kLevelUnlocked = 0,        ///< 1 = the level is open
        kLevelMoves = 840,         ///< move allowance
        kLevelTargetScore = 1260,  ///< target score
        kLevelBoardSize = 1680,    ///< board side 6 to 9 (0 = not rolled yet)
        kLevelBestScore = 2100,    ///< best score
        kLevelStars = 2520,        ///< stars 0 to 3 (0 = never passed)
        kLevelGoal = 3796,         ///< 1 target score, 3 clear all ice, 0 not rolled
    };

    /// Byte offsets of the record's single fields; an int32 field is addressed by the pages as
    /// shareData()[offset / 4], a byte field as reinterpret_cast<uint8_t*>(shareData())[offset].
    enum Offset : int {
        kCurrentLevel = 3372,      ///< int32: level chosen or being played, 1 to 105
        kSoundOn = 3384,           ///< byte: 1 = sound effects and music may play
        kSaveScratch = 3386,       ///< byte: reserved, always 0 in storage
        kLivesFullPending = 3387,  ///< byte: lives reached maxLives on the map's timer
        kCoins = 3392,             ///< int32
        kGems = 3396,              ///< int32
        kLastScore = 3404,         ///< int32: score of the game just won
        kMovesLeft = 3408,         ///< int32: -1 = a move was attempted with none left
        kNewUnlockPending = 3412,  ///< byte: a level was opened for the first time
        kMapPage = 3788,           ///< int32: level-map screen shown, 0 to 6
        kExtraPropCount = 4216,    ///< 2 x int32: counts of prop-bar items 5 and 6
        kShopFromPlay = 4224,      ///< byte: the shop was pushed over the play page
        kShopFocusItem = 4228,     ///< int32: tag (1000 + k) of the item the shop opens on
        kShopFromDialog = 4232,  ///< byte: the shop was opened from the intro or out-of-lives page
        kUnlockedItems = 4236,   ///< int32: bit k = prop-bar item k is unlocked
        kItemCount = 4240,       ///< 5 x int32: [0] lives, [1] to [4] prop-bar items 1 to 4
        kLifeDialogMode = 4268,  ///< int32: 0 extra moves, 1 level lost, 2 no lives left
        kShopItemUnlocked = 4274,  ///< byte: the shop has just unlocked an item
        kUnlockShownLevel = 4276,  ///< int32: highest level whose opening the map has animated
        kHighestUnlocked = 4280,   ///< int32: number of the highest open level, 1 to 105
        kMapOffsetX = 4288,        ///< float: level-map scroll offset
        kMapOffsetY = 4292,        ///< float
        kMaxLives = 4296,          ///< int32: lives regenerate up to this value
        kLifeTimerState = 4300,    ///< int32: 6 = lives have not run out since the reset
        kLifeTimerLeft = 4304,     ///< int32: seconds left on the map's countdown when it was left
        kLifeTimerSaved = 4308,    ///< int32: countdown seconds last written; not read back
        kLifeCap = 4316,           ///< int32: regeneration target of the life timer
    };
    /// Name of the settings key the record is stored under.
    static constexpr const char* kStoreKey = "data";

    /// The singleton; created on first use with a zeroed record, which is then loaded (or reset).
    static PageData* shareInstance();
    /// The record of shareInstance(), as 1082 int32 words; pages read and write it in place.
    static int32_t* shareData();
    /// Writes 0 to byte 3386, stores the record under "data" and flushes the settings store.
    static void save();
    /// Loads the stored record; resets it when the stored text is not exactly 4328 bytes long.
    /// Fields that pages use as indices, counts or loop bounds are brought into their ranges,
    /// with a log line each; the stored form is not changed until the next save.
    void load();
    /// Writes the first-launch defaults (draws 105 values from the generator). Does not save.
    void reset();
    /// The current time in whole seconds since the epoch, from the engine's clock.
    static int now_time();

    /// Rolls level L's board size, goal (only while 0), move allowance and target score, then
    /// saves. The caller reseeds first and rolls only levels without stars; L outside 1 to 105
    /// is refused with a log line.
    static void rollLevelParameters(int level);

    /// Sets the time in seconds the level map noted when it was left (not saved).
    static void setshareData1(long seconds);
    /// The time the level map noted when it was left; 0 at start.
    static long shareData1();
    /// Registers the most recently constructed play page (not owned; not saved).
    static void setshareData2(void* page);
    /// The registered play page, or null when none is alive.
    static Page_play* shareData2();
    /// Withdraws page's registration if it is the registered one; the play page calls it when
    /// it is destroyed.
    static void withdrawshareData2(const void* page);

    /// The int32 entry of level L (1 to 105) in a per-level table. A level outside 1 to 105 or
    /// a value that names no table is logged and gets a scratch word outside the record, which
    /// reads 0 and whose writes are lost.
    static int32_t& levelEntry(LevelTable table, int level);
    /// The int32 field at byte offset.
    static int32_t& intField(Offset offset);
    /// The byte field at byte offset.
    static uint8_t& byteField(Offset offset);
    /// The float field at byte offset.
    static float floatField(Offset offset);
    /// Sets the float field at byte offset.
    static void setFloatField(Offset offset, float value);

private:
    PageData();
    ~PageData() override = default;

    void mendLoadedFields();
    // Puts resetValue in the float field at offset when the loaded value is not finite.
    void mendOffset(Offset offset, float resetValue, const char* name);
    static void releaseInstance(void*);

    int32_t record_[kRecordBytes / 4] = {};
    int32_t scratchEntry_ = 0;  // what levelEntry hands out for a level outside the tables
    long shareData1_ = 0;
    Page_play* shareData2_ = nullptr;  // not owned

    static PageData* instance_;
};
