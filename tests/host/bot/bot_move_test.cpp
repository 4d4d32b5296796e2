// The bot's choice of a swap from the board it reads: legal swaps only, longer lines first,
// specials and prop pieces before plain lines, none on a board without a move.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pomaria::host
