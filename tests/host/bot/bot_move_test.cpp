// The bot's choice of a swap from the board it reads: legal swaps only, longer lines first,
// specials and prop pieces before plain lines, none on a board without a move; and its choice
// of a prop to tap or buy before a swap.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bot/player_bot.h"

namespace pomaria::host {
namespace {

// A board from rows of kind letters: 'a' to 'f' kinds 0 to 5, '.' a hole.
PlayState boardOf(const std::vector<std::string>& rows) {
    PlayState s;
    s.boardSize = static_cast<int>(rows.size());
    for (int r = 0; r < s.boardSize; ++r)
        for (int c = 0; c < s.boardSize; ++c) {
            const char k = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
            s.kinds[static_cast<size_t>(r * s.boardSize + c)] = k == '.' ? -1 : k - 'a';
            s.specialLevel[static_cast<size_t>(r * s.boardSize + c)] = 1;
        }
    s.movesLeft = 10;
    return s;
}

struct MoveCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::pair<int, int>> specials;  // cells (row, col) made line specials
    std::vector<std::pair<int, int>> pieces;    // cells carrying a prop piece
    BotMove expected;                           // worth 0: no legal swap
};

class BotMoveChoice : public ::testing::TestWithParam<MoveCase> {};

TEST_P(BotMoveChoice, PicksTheBestLegalSwap) {
    const MoveCase& c = GetParam();
    PlayState s = boardOf(c.rows);
    for (auto [r, col] : c.specials) s.specialLevel[static_cast<size_t>(r * s.boardSize + col)] = 2;
    for (auto [r, col] : c.pieces) s.propMark[static_cast<size_t>(r * s.boardSize + col)] = 1;
    const BotMove m = choose_bot_move(s);
    if (c.expected.worth == 0) {
        EXPECT_EQ(m.worth, 0);
        return;
    }
    EXPECT_GT(m.worth, 0);
    EXPECT_EQ(m.row, c.expected.row);
    EXPECT_EQ(m.col, c.expected.col);
    EXPECT_EQ(m.dr, c.expected.dr);
    EXPECT_EQ(m.dc, c.expected.dc);
}

const MoveCase kMoveCases[] = {
    // The only legal swap: (1, 2) up into row 0 completes a a a.
    {"OneLineOfThree", {"aabc", "cdab", "bcda", "dbcd"}, {}, {}, {0, 2, 1, 0, 1}},
    // Swapping (0, 2) down gives row 1 four a's; the swap of (1, 2) right gives only three.
    {"FourBeatsThree", {"bcad", "aaba", "cdcb", "dbdc"}, {}, {}, {0, 2, 1, 0, 1}},
    // Two equal specials side by side fire together, whatever lines other swaps make.
    {"EqualSpecialsPair", {"abcd", "bcda", "aaba", "dabc"}, {{3, 2}, {3, 3}}, {}, {3, 2, 0, 1, 1}},
    // A prop piece goes off when moved: the first such swap from the bottom row up.
    {"PropPiece", {"abcd", "cdab", "badc", "dcba"}, {}, {{1, 1}}, {1, 0, 0, 1, 1}},
    // A line through a special is worth more than an equal plain line found first (row 3).
    {"LineThroughASpecial", {"aabc", "cdad", "bbcb", "dcdd"}, {{0, 0}}, {}, {0, 2, 1, 0, 1}},
    // A hole is no cell: nothing is swapped with it, even where it would make a line.
    {"HoleNeverSwapped", {"aa.a", "bcdb", "cdbc", "dbcd"}, {}, {}, {0, 0, 0, 0, 0}},
    {"NoLegalSwap", {"abcd", "cdab", "badc", "dcba"}, {}, {}, {0, 0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, BotMoveChoice, ::testing::ValuesIn(kMoveCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(BotMoveChoice, TellsWhatTheSwapSetsOff) {
    PlayState pair = boardOf({"abcd", "bcda", "aaba", "dabc"});
    pair.specialLevel[14] = pair.specialLevel[15] = 2;
    EXPECT_EQ(choose_bot_move(pair).fires, 2);
    PlayState line = boardOf({"aabc", "cdad", "bbcb", "dcdd"});
    line.specialLevel[0] = 2;
    EXPECT_EQ(choose_bot_move(line).fires, 1);
    EXPECT_EQ(choose_bot_move(boardOf({"aabc", "cdab", "bcda", "dbcd"})).fires, 0);
}

// The bot's props: when it reaches for one, which one it taps, and what it buys.
struct PropCase {
    const char* name;
    int movesLeft;
    int score;  // against a target of 1000
    int goal;   // 1 score, 3 ice (one cell of ice left)
    std::array<int, 5> counts;
    int unlocked;
    int coins;
    int usedThisGame;
    bool piecePending;
    PropChoice::Act act;
    int item;
};

class BotPropChoice : public ::testing::TestWithParam<PropCase> {};

TEST_P(BotPropChoice, ReachesForAPropOnlyWhenItHelps) {
    const PropCase& c = GetParam();
    PlayState board = boardOf({"abcd", "cdab", "badc", "dcba"});
    board.movesLeft = c.movesLeft;
    board.score = c.score;
    if (c.goal == 3) board.iceLayers[5] = 1;
    PropSituation s;
    s.counts = c.counts;
    s.unlocked = c.unlocked;
    s.coins = c.coins;
    s.goal = c.goal;
    s.target = 1000;
    s.usedThisGame = c.usedThisGame;
    s.piecePending = c.piecePending;
    const PropChoice choice = choose_bot_prop(board, s);
    EXPECT_EQ(choice.act, c.act);
    if (c.act != PropChoice::Act::None) {
        EXPECT_EQ(choice.item, c.item);
    }
}

using Act = PropChoice::Act;
constexpr int kAll = 0x7f, kLivesOnly = 1;
const PropCase kPropCases[] = {
    {"ColourPropForAScore", 3, 0, 1, {6, 1, 1, 1, 0}, kAll, 0, 0, false, Act::Tap, 2},
    {"CrossPropForIce", 2, 5000, 3, {6, 1, 1, 1, 0}, kAll, 0, 0, false, Act::Tap, 1},
    {"OtherwiseTheOneHeldMost", 3, 0, 1, {6, 1, 0, 4, 0}, kAll, 0, 0, false, Act::Tap, 3},
    {"ALockedPropIsNotHeld", 3, 0, 1, {6, 0, 0, 5, 0}, kAll & ~8, 199, 0, false, Act::None, 0},
    {"TooManyMovesLeft", 4, 0, 1, {6, 1, 1, 1, 0}, kAll, 0, 0, false, Act::None, 0},
    {"TooFewToDropAndFire", 1, 0, 1, {6, 1, 1, 1, 0}, kAll, 0, 0, false, Act::None, 0},
    {"TargetReached", 3, 1000, 1, {6, 1, 1, 1, 0}, kAll, 0, 0, false, Act::None, 0},
    {"IceLeftWhateverTheScore", 3, 9000, 3, {6, 0, 0, 0, 0}, kAll, 200, 0, false, Act::Buy, 1},
    {"APieceIsOnItsWay", 3, 0, 1, {6, 1, 1, 1, 0}, kAll, 0, 0, true, Act::None, 0},
    {"TwoAGameAtMost", 3, 0, 1, {6, 1, 1, 1, 0}, kAll, 0, 2, false, Act::None, 0},
    {"BuysWithTheUnlockPaid", 3, 0, 1, {6, 0, 0, 0, 0}, kLivesOnly, 210, 0, false, Act::Buy, 2},
    {"CannotPayTheUnlockToo", 3, 0, 1, {6, 0, 0, 0, 0}, kLivesOnly, 209, 0, false, Act::None, 0},
    {"CannotPayThePack", 2, 0, 1, {6, 0, 0, 0, 0}, kAll, 199, 0, false, Act::None, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BotPropChoice, ::testing::ValuesIn(kPropCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pomaria::host
