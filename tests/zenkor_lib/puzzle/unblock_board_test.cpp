// The unblock board: bars, step queries, moves, the win, board strings, comparison, tips and
// the text picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "puzzle/UnblockBoard.h"
#include "puzzle_test_support.h"
#include "support/unblock_invariant.h"
#include "support/zen_encoding.h"

namespace {

// Board used by several cases (6 × 6, exit row 2):
//   me at (0,2); vertical length 3 at (3,0) blocking the exit row; horizontal length 3 at
//   (0,5); vertical length 2 at (5,3); horizontal length 2 at (1,0).
UnblockBoard* sampleBoard() {
    UnblockBoard* board = UnblockBoard::create(6, 2, 0);
    board->addBar(0, 2, true, 2, true);
    board->addBar(3, 0, false, 3, false);
    board->addBar(0, 5, true, 3, false);
    board->addBar(5, 3, false, 2, false);
    board->addBar(1, 0, true, 2, false);
    return board;
}

struct StepCase {
    int x, y;                   // a cell of the bar
    int left, right, up, down;  // expected step queries
};

TEST(UnblockBar, StepQueries) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    for (StepCase c : {StepCase{0, 2, 0, 1, 0, 0},  // me: blocked by the vertical bar at column 3
                       StepCase{3, 1, 0, 0, 0, 3},  // vertical length 3: 0 across, 3 down
                       StepCase{2, 5, 0, 3, 0, 0},  // horizontal length 3 on the bottom row
                       StepCase{5, 4, 0, 0, 3, 1},  // vertical length 2 at the right edge
                       StepCase{1, 0, 1, 0, 0, 0}}) {  // horizontal, the vertical bar at its right
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        UnblockBar* bar = board->getBar(c.x, c.y);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getLeftStep(), c.left);
        EXPECT_EQ(bar->getRightStep(), c.right);
        EXPECT_EQ(bar->getUpStep(), c.up);
        EXPECT_EQ(bar->getDownStep(), c.down);
    }
    // The queries put the bar back on its cells.
    EXPECT_EQ(board->getBar(3, 2), board->getBar(3, 0));
    EXPECT_EQ(board->getBar(0, 2), board->getMe());
}

TEST(UnblockBar, TheMeBarTakesOneMoreStepOutThroughTheExit) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    UnblockBar* blocker = board->getBar(3, 0);
    blocker->stepDown(blocker->getDownStep());  // out of the exit row, onto rows 3 … 5
    EXPECT_EQ(blocker->getGrid1(), board->getGrid(3, 3));
    EXPECT_EQ(board->getBar(3, 0), nullptr);
    EXPECT_EQ(board->getBar(3, 5), blocker);
    EXPECT_EQ(board->getBar(0, 5)->getRightStep(), 0);  // the blocker now holds (3,5)
    UnblockBar* me = board->getMe();
    EXPECT_EQ(me->getRightStep(), 5);
    me->stepRight(5);
    EXPECT_TRUE(board->getIsWin());
}

TEST(UnblockBar, FreedMeBarLeavesAndWins) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = UnblockBoard::create(6, 2, 0);
    board->addBar(1, 2, true, 2, true);
    board->addBar(3, 0, false, 2, false);
    UnblockBar* me = board->getMe();
    EXPECT_EQ(me->getRightStep(), 4);  // head to column 4, then one more out through the exit
    EXPECT_FALSE(board->getIsWin());
    me->stepRight(4);
    EXPECT_EQ(me->getGrid1(), board->getGrid(5, 2));
    EXPECT_EQ(me->getGrid2(), nullptr);
    EXPECT_EQ(board->getBar(4, 2), nullptr);
    EXPECT_EQ(board->getBar(5, 2), me);
    EXPECT_TRUE(board->getIsWin());
    EXPECT_EQ(me->getRightStep(), 0);
    EXPECT_EQ(me->getLeftStep(), 5);
    me->stepLeft(1);
    EXPECT_FALSE(board->getIsWin());
    EXPECT_EQ(me->getGrid2(), board->getGrid(5, 2));
    // A me bar stopped short of column 4 gets no extra step.
    UnblockBoard* blocked = UnblockBoard::create(6, 2, 0);
    blocked->addBar(0, 2, true, 2, true);
    blocked->addBar(4, 1, false, 2, false);
    EXPECT_EQ(blocked->getMe()->getRightStep(), 2);
}

TEST(UnblockBar, MovesOffTheBoardAreRefused) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    UnblockBar* bar = board->getBar(1, 0);
    puzzletest::LogCapture log;
    bar->stepLeft(5);
    bar->stepUp(1);
    EXPECT_EQ(bar->getGrid1(), board->getGrid(1, 0));
    EXPECT_EQ(board->getBar(1, 0), bar);
    EXPECT_EQ(board->getBar(2, 0), bar);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(UnblockBoard, CanAddBar) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    struct Case {
        int x, y;
        bool horizontal;
        int length;
        bool me;
        bool fits;
    };
    for (Case c : {Case{2, 3, true, 2, false, true}, Case{2, 3, true, 3, false, true},
                   Case{3, 4, true, 2, false, true}, Case{4, 4, true, 2, false, false},
                   Case{5, 4, true, 2, false, false}, Case{-1, 4, true, 2, false, false},
                   Case{2, 2, true, 2, false, false},
                   Case{4, 2, true, 2, true, false},  // a second me bar while one is on the board
                   Case{0, 3, false, 2, false, true}, Case{0, 4, false, 2, false, false},
                   Case{1, -1, false, 2, false, false}, Case{4, 4, false, 2, false, true},
                   Case{4, 4, false, 3, false, false}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) +
                     (c.horizontal ? " h" : " v") + std::to_string(c.length));
        EXPECT_EQ(board->canAddBar(c.x, c.y, c.horizontal, c.length, c.me), c.fits);
    }
    UnblockBoard* empty = UnblockBoard::create(6, 2, 0);
    EXPECT_TRUE(empty->canAddBar(5, 2, true, 2, true));  // the me bar may stick out of the exit
    EXPECT_FALSE(empty->canAddBar(5, 2, true, 2, false));
}

TEST(UnblockBoard, LengthThreeBarsCoverTheirMiddleAsGrid2) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    UnblockBar* bar = board->getBar(0, 5);
    EXPECT_EQ(bar->getGrid1(), board->getGrid(0, 5));
    EXPECT_EQ(bar->getGrid2(), board->getGrid(1, 5));
    EXPECT_EQ(bar->getGrid3(), board->getGrid(2, 5));
    EXPECT_EQ(board->getBar(1, 0)->getGrid3(), nullptr);
    EXPECT_EQ(board->getGrid(6, 0), nullptr);
    EXPECT_EQ(board->getGrid(0, -1), nullptr);
    EXPECT_EQ(board->getBar(-1, 2), nullptr);
}

TEST(UnblockBoard, WinNeedsAMeBar) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = UnblockBoard::create(6, 2, 0);
    EXPECT_FALSE(board->getIsWin());
    board->addBar(5, 2, true, 2, false);  // not the me bar
    EXPECT_FALSE(board->getIsWin());
}

TEST(UnblockBoardString, OnlyTheMeBarAtColumnZero) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = UnblockBoard::create(6, 2, 0);
    board->addBar(0, 2, true, 2, true);
    EXPECT_EQ(board->getIdString(), "AABABABABABABABABAB");
    UnblockBoard* read = UnblockBoard::create("AABABABABABABABABAB");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getBars()->items.size(), 1u);
    EXPECT_TRUE(read->isEqual(board));
}

TEST(UnblockBoardString, RoundTripsAndClones) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    const std::string text = board->getIdString();
    ASSERT_EQ(text.size(), 19u);
    UnblockBoard* read = UnblockBoard::create(text);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(board));
    EXPECT_TRUE(board->isEqual(read));
    EXPECT_EQ(read->getIdString(), text);
    UnblockBoard* copy = read->clone();
    EXPECT_TRUE(copy->isEqual(read));
    EXPECT_NE(copy, read);
    EXPECT_EQ(read->getMe(), read->getBar(0, 2));
    // Any move makes them differ.
    copy->getBar(5, 3)->stepUp(1);
    EXPECT_FALSE(copy->isEqual(read));
    EXPECT_NE(copy->getIdString(), text);
}

TEST(UnblockBoardString, BarKindsAndParity) {
    trellis::AutoreleasePool pool;
    // One bar of each code with its head in each row parity and column parity.
    UnblockBoard* board = UnblockBoard::create(6, 2, 0);
    board->addBar(2, 2, true, 2, true);
    board->addBar(0, 0, true, 2, false);   // code 1, upper row, column 0
    board->addBar(3, 1, true, 3, false);   // code 2, lower row, column 3
    board->addBar(0, 3, false, 3, false);  // code 4, lower row of the second pair
    board->addBar(5, 4, false, 2, false);  // code 3, upper row of the third pair, column 5
    // Column j of group g: 5 × U + L + j mod 2.
    EXPECT_EQ(board->getIdString(), std::string("C") + "FBADAB" + "EBABAB" + "ABABAQ");
    UnblockBoard* read = UnblockBoard::create(board->getIdString());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(board));
}

TEST(UnblockBoardString, DamagedStringsGiveNull) {
    trellis::AutoreleasePool pool;
    for (const char* text : {"", "AABABAB", "AABABABABABABABABA",  // too short
                             "GABABABABABABABABAB",                // me column 6
                             "aABABABABABABABABAB", "A1BABABABABABABABAB",
                             "AAAABABABABABABABAB",     // "A" at column 1: no code
                             "AZBABABABABABABABAB"}) {  // 25: upper code 5
        SCOPED_TRACE(text);
        puzzletest::LogCapture log;
        EXPECT_EQ(UnblockBoard::create(std::string(text)), nullptr);
        EXPECT_FALSE(log.lines.empty());
    }
    // Letters after the first 19 are not read.
    EXPECT_NE(UnblockBoard::create("AABABABABABABABABABxyz"), nullptr);
}

TEST(UnblockBoardString, BarsThatOverlapOrStickOutAreRefused) {
    trellis::AutoreleasePool pool;
    struct Case {
        const char* what;
        const char* text;
    };
    // Letter 0 is the me bar's column; then one letter per column for the row pairs (0, 1),
    // (2, 3) and (4, 5), where "A" or "B" (by column parity) names no bar.
    const Case cases[] = {
        {"a horizontal bar on the me bar", "AABABABFBABABABABAB"},
        {"a vertical bar from row 1 through the me bar", "ADBABABABABABABABAB"},
        {"a bar of length 3 from column 4", "AABABKBABABABABABAB"},
        {"a bar of length 2 from column 5", "AABABAGABABABABABAB"},
        {"a vertical bar from the bottom row", "AABABABABABABDBABAB"},
        {"a vertical bar of length 3 from row 4", "AABABABABABABAVABAB"},
        {"a vertical bar over the bar below its head", "CVBABABABABABABABAB"},
        {"two horizontal bars sharing a cell", "AFGABABABABABABABAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        puzzletest::LogCapture log;
        EXPECT_EQ(UnblockBoard::create(c.text), nullptr);
        EXPECT_TRUE(log.has("overlaps another or sticks out")) << c.text;
    }
    // The me bar alone may stick out, through the exit.
    UnblockBoard* won = UnblockBoard::create("FABABABABABABABABAB");
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(pomaria::testing::unblockInvariantBreak(won), "");
    EXPECT_TRUE(won->getIsWin());
}

TEST(UnblockBoard, IsEqualComparesBarsCellByCell) {
    trellis::AutoreleasePool pool;
    UnblockBoard* a = sampleBoard();
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(nullptr));
    UnblockBoard* fewer = UnblockBoard::create(6, 2, 0);
    fewer->addBar(0, 2, true, 2, true);
    EXPECT_FALSE(a->isEqual(fewer));
    UnblockBoard* other = sampleBoard();
    other->getBar(1, 0)->stepLeft(1);
    EXPECT_FALSE(a->isEqual(other));
    UnblockBoard* bigger = UnblockBoard::create(7, 2, 0);
    EXPECT_FALSE(UnblockBoard::create(6, 2, 0)->isEqual(bigger));
}

struct TipCase {
    const char* name;
    void (*move)(UnblockBoard* after);
    const char* tip;  // nullptr: no tip
};

TEST(UnblockTips, GeneratedFromTwoBoards) {
    trellis::AutoreleasePool pool;
    const TipCase cases[] = {
        {"Down", [](UnblockBoard* b) { b->getBar(3, 0)->stepDown(2); },
         "UnblockTips(array=down,x=3,y=0,step=2)"},
        {"Up", [](UnblockBoard* b) { b->getBar(5, 3)->stepUp(3); },
         "UnblockTips(array=up,x=5,y=3,step=3)"},
        {"Right", [](UnblockBoard* b) { b->getBar(0, 5)->stepRight(3); },
         "UnblockTips(array=right,x=0,y=5,step=3)"},
        {"Left", [](UnblockBoard* b) { b->getBar(1, 0)->stepLeft(1); },
         "UnblockTips(array=left,x=1,y=0,step=1)"},
        {"Identical", [](UnblockBoard*) {}, nullptr},
        {"TwoBarsMoved",
         [](UnblockBoard* b) {
             b->getBar(1, 0)->stepLeft(1);
             b->getBar(5, 3)->stepUp(1);
         },
         nullptr},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.name);
        UnblockBoard* before = sampleBoard();
        UnblockBoard* after = sampleBoard();
        c.move(after);
        UnblockTips* tip = before->generateTips(after);
        if (!c.tip) {
            EXPECT_EQ(tip, nullptr);
            continue;
        }
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->toString(), c.tip);
        EXPECT_EQ(tip->getBoardSnapShot(), nullptr);
    }
}

TEST(UnblockTips, SnapshotIsRetainedAndReleased) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    const uint32_t before = board->referenceCount();
    {
        trellis::AutoreleasePool inner;
        UnblockTips* tip = UnblockTips::create(UNBLOCK_TIPS_LEFT, 1, 2, 3);
        EXPECT_EQ(tip->toString(), "UnblockTips(array=left,x=1,y=2,step=3)");
        tip->setBoardSnapShot(board);
        tip->setBoardSnapShot(board);
        EXPECT_EQ(board->referenceCount(), before + 1);
        EXPECT_EQ(tip->getBoardSnapShot(), board);
    }
    EXPECT_EQ(board->referenceCount(), before);
    UnblockTips* fresh = UnblockTips::create(UNBLOCK_TIPS_UNKNOW, -1, -1, -1);
    EXPECT_EQ(fresh->toString(), "UnblockTips(array=unknow,x=-1,y=-1,step=-1)");
}

TEST(UnblockText, DescriptionsOfBarsAndCells) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    EXPECT_EQ(board->getMe()->toString(), "UnblockBar(x=0,y=2,h=true,me=true)");
    EXPECT_EQ(board->getBar(3, 1)->toString(), "UnblockBar(x=3,y=0,h=false,me=false)");
    EXPECT_EQ(board->getGrid(4, 5)->toString(), "UnblockGrid(x=4, y=5)");
    EXPECT_EQ(UnblockBar::create(board, true, 2, false)->toString(),
              "UnblockBar(x=-1,y=-1,h=true,me=false)");
}

TEST(UnblockText, Picture) {
    trellis::AutoreleasePool pool;
    UnblockBoard* board = sampleBoard();
    const std::string expected =
        "\n"
        "角口口口口口口角\n"
        "口　＜＞∧　　口\n"
        "口　　　中　　口\n"
        "口国国　∨　　　\n"
        "口　　　　　∧口\n"
        "口　　　　　∨口\n"
        "口＜中＞　　　口\n"
        "角口口口口口口角\n";
    EXPECT_EQ(zen_gbk_to_utf8(board->toString()), expected);
    EXPECT_EQ(board->draw(), board->toString());
    UnblockBoard* won = UnblockBoard::create(6, 2, 0);
    won->addBar(5, 2, true, 2, true);
    const std::string picture = zen_gbk_to_utf8(won->toString());
    EXPECT_NE(picture.find("\n口　　　　　国国\n"), std::string::npos) << picture;
}

}  // namespace

namespace {

TEST(UnblockBoardString, RandomStringsGiveNullOrABoardThatKeepsItsRule) {
    // Letters drawn at random, most of them naming no bar so that a fair share of strings
    // describe a board: every board built keeps its rule, a step query changes nothing, and
    // every move, comparison and picture stays inside the board.
    std::mt19937 rng(2024);
    puzzletest::LogCapture quiet;
    int built = 0;
    for (int round = 0; round < 3000; ++round) {
        trellis::AutoreleasePool pool;
        std::string text(1, static_cast<char>('A' + rng() % 6));
        for (int i = 0; i < 18; ++i) {
            const int parity = (i % 6 + 2 * (i / 6)) % 2;
            text += static_cast<char>(rng() % 6 ? 'A' + parity : 'A' + rng() % 26);
        }
        UnblockBoard* board = UnblockBoard::create(text);
        if (!board) continue;
        ++built;
        ASSERT_EQ(pomaria::testing::unblockInvariantBreak(board), "") << text;
        ASSERT_EQ(board->getIdString(), text);
        UnblockBoard* copy = board->clone();
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->isEqual(board));
        ASSERT_NE(board->getMe(), nullptr);
        for (auto* item : board->getBars()->items) {
            auto* bar = static_cast<UnblockBar*>(item);
            const std::string before = board->getIdString();
            const int steps[4] = {bar->getLeftStep(), bar->getRightStep(), bar->getUpStep(),
                                  bar->getDownStep()};
            ASSERT_EQ(board->getIdString(), before) << text;
            ASSERT_EQ(pomaria::testing::unblockInvariantBreak(board), "") << text;
            bar->stepLeft(steps[0]);
            bar->stepDown(bar->getDownStep());
            bar->stepRight(bar->getRightStep());
            bar->stepUp(bar->getUpStep());
            ASSERT_EQ(pomaria::testing::unblockInvariantBreak(board), "") << text;
        }
        board->generateTips(copy);
        copy->generateTips(board);
        board->isEqual(copy);
        ASSERT_NE(UnblockBoard::create(board->getIdString()), nullptr);
        const std::string picture = board->toString();
        ASSERT_EQ(std::count(picture.begin(), picture.end(), '\n'),
                  9);                                    // the blank first line and 8 rows
        ASSERT_EQ(picture.size(), 1 + 8 * (8 * 2 + 1));  // 8 two-byte glyphs a row
    }
    EXPECT_GT(built, 100);
}

}  // namespace
