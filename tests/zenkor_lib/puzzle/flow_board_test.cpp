// The flow board's touch rules, path surgery, win test and text picture.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/FlowBoard.h"
#include "support/zen_encoding.h"

namespace {

// Every path hangs together: next and prev mirror each other, every cell on a path names a
// start whose top prev is itself and which is a circle, and chains end where they should.
void expectPathInvariants(const FlowBoard* board) {
    const int wh = board->getWH();
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < wh; ++x) {
            SCOPED_TRACE("cell " + std::to_string(x) + "," + std::to_string(y));
            FlowGrid* g = board->findGrid(x, y);
            // A cell on no path must carry no links either. That holds between touches, but
            // clearPrev alone can leave a cell with a next and no top prev, so this check suits
            // boards driven by touches, not ones cut by hand.
            if (!g->getTopPrev()) {
                EXPECT_EQ(g->getPrev(), nullptr);
                EXPECT_EQ(g->getNext(), nullptr);
                continue;
            }
            FlowGrid* top = g->getTopPrev();
            EXPECT_EQ(top->getTopPrev(), top);
            EXPECT_TRUE(top->getIsCircle());
            // Each link is tested from both of its cells, so one set on a single side is caught.
            // Requiring the next cell to name the same start carries the agreement step by step
            // down the whole chain.
            if (g->getNext()) {
                EXPECT_EQ(g->getNext()->getPrev(), g);
                EXPECT_TRUE(g->getIsNearWith(g->getNext()));
                EXPECT_EQ(g->getNext()->getTopPrev(), top);
            }
            if (g->getPrev()) {
                EXPECT_EQ(g->getPrev()->getNext(), g);
            }
            if (g == top) {
                EXPECT_EQ(g->getPrev(), nullptr);
            }
        }
}

// The path of each pair from its start circle as "x y>x y>…", "" when the pair has none.
std::vector<std::string> paths(const FlowBoard* board) {
    std::vector<std::string> out;
    for (auto* item : board->getPairs()->items) {
        auto* pair = static_cast<FlowCirclePair*>(item);
        FlowGrid* start = nullptr;
        // A path may be drawn from either circle, so the start is the one whose top prev is
        // itself. On a joined path the far circle names the other one instead, and when neither
        // names itself the pair has no path.
        for (FlowCircle* c : {pair->getOne(), pair->getTwo()})
            if (c->getGrid()->getTopPrev() == c->getGrid()) start = c->getGrid();
        std::string text;
        // Coordinates are written as bare digits, (1,0) as "10", so this text suits boards with
        // one-digit cells. The walk has no limit of its own and relies on the chain ending in a
        // null next.
        for (FlowGrid* g = start; g; g = g->getNext()) {
            if (!text.empty()) text += ">";
            text += std::to_string(g->getX()) + std::to_string(g->getY());
        }
        out.push_back(text);
    }
    return out;
}

// Runs a script of touches "dXY mXY uXY" (down, move, up at cell X, Y) and returns the results
// as a string of 1 and 0.
std::string play(FlowBoard* board, const std::string& script) {
    std::istringstream in(script);
    std::string op, results;
    while (in >> op) {
        // One digit is read for each coordinate, so a script can name cells 0 to 9 but no negative
        // ones. Letters other than d and m count as an up.
        int x = op[1] - '0', y = op[2] - '0';
        bool r = op[0] == 'd'   ? board->touch_begin(x, y)
                 : op[0] == 'm' ? board->touch_move(x, y)
                                : board->touch_end(x, y);
        results += r ? '1' : '0';
        expectPathInvariants(board);
    }
    return results;
}

// 4 × 4 board: A at (0,0)-(3,0), B at (0,1)-(3,1), C at (0,3)-(3,3).
FlowBoard* fourByFour() {
    // Row 2 holds no circles, which leaves plain cells for detours. The order of the addPair calls
    // fixes the colours 1, 2, 3 and the order in which paths() lists A, B and C.
    FlowBoard* board = FlowBoard::create(4);
    board->addPair(0, 0, 3, 0);
    board->addPair(0, 1, 3, 1);
    board->addPair(0, 3, 3, 3);
    return board;
}

struct TouchCase {
    const char* name;
    const char* setup;               // touches before the checked ones (results not checked)
    const char* touches;             // the checked touches
    const char* results;             // expected result of each checked touch
    std::vector<std::string> paths;  // expected paths of A, B, C afterwards
    bool touching;                   // a touch is still in progress
};

class FlowTouchRules : public ::testing::TestWithParam<TouchCase> {
protected:
    // As a fixture member the pool exists before the test body creates its board and outlives the
    // body's last use of it.
    trellis::AutoreleasePool pool;
};

TEST_P(FlowTouchRules, GiveTheResultsAndPaths) {
    const TouchCase& c = GetParam();
    FlowBoard* board = fourByFour();
    // The results of the setup touches are dropped, but play still checks the path invariants
    // after each of them, so a broken setup fails too.
    play(board, c.setup);
    EXPECT_EQ(play(board, c.touches), c.results);
    EXPECT_EQ(paths(board), c.paths);
    EXPECT_EQ(board->getIsTouchDown(), c.touching);
}

// Rows differ in which cell is touched and what is already drawn. With B as 01>11>21, A stepping
// onto (2,1) leaves B 01>11, but stepping onto (1,1) would leave B just its circle, so B goes
// whole. Once A has joined (3,0), the free neighbour (3,1) is refused while (2,0) backtracks. A
// jump from (2,2) to (1,0) works because (1,0) is on the same path; from (1,1), the far cells
// (3,3) and (1,3) and the path's own end (1,1) all give 0.
const TouchCase kTouchCases[] = {
    {"DownOutsideOrOnAPlainCellIsRefused", "", "d40 d04 d11 m10", "0000", {"", "", ""}, false},
    {"DrawAndEndAPath", "", "d00 m10 m20 m30 u30", "11110", {"00>10>20>30", "", ""}, false},
    {"TouchingACircleOfAJoinedPairStartsAnEmptyPathFromIt",
     "d00 m10 m20 m30 u30",
     "d30",
     "1",
     {"30", "", ""},
     true},
    {"TouchingTheOtherCircleOfAnUnfinishedPathRemovesIt",
     "d00 m10 m20 u20",
     "d30",
     "1",
     {"30", "", ""},
     true},
    {"TouchingAPlainPathCellCutsAfterItAndDrawsOn",
     "d00 m10 m20 u20",
     "d10 m11 m12",
     "111",
     {"00>10>11>12", "", ""},
     true},
    {"BackOntoTheStartCircleEmptiesThePath", "", "d00 m10 m00", "111", {"00", "", ""}, true},
    {"EndingOnTheStartCircleTakesItOffEveryPath", "d00 m10 m00", "u00", "0", {"", "", ""}, false},
    {"ALoneCircleEndedAtOnceIsOnNoPath", "", "d00 u00", "10", {"", "", ""}, false},
    {"ACircleOfAnotherColourIsRefused", "d00", "m01", "0", {"00", "", ""}, true},
    {"CrossingTheFirstCellOfAnotherPathRemovesItWhole",
     "d01 m11 m21 u21",
     "d00 m10 m11",
     "111",
     {"00>10>11", "", ""},
     true},
    {"CrossingALaterCellOfAnotherPathCutsItBeforeThatCell",
     "d01 m11 m21 u21",
     "d00 m10 m20 m21",
     "1111",
     {"00>10>20>21", "01>11", ""},
     true},
    {"AJoinedPathTakesOnlyMovesBackAlongItself",
     "d00 m10 m20 m30",
     "m31 m20",
     "01",
     {"00>10>20", "", ""},
     true},
    {"AJumpBackToAnEarlierCellOfThePathBacktracks",
     "d00 m10 m11 m21 m22",
     "m10",
     "1",
     {"00>10", "", ""},
     true},
    {"AJumpToAnyOtherCellIsRefused",
     "d00 m10 m11",
     "m33 m13 m11",
     "000",
     {"00>10>11", "", ""},
     true},
    {"MovingBackOntoTheSamePathBacktracks",
     "d00 m10 m11 m21",
     "m11",
     "1",
     {"00>10>11", "", ""},
     true},
    {"MovesWithoutATouchAreRefused", "", "m10 u10", "00", {"", "", ""}, false},
};

// The row names become part of the test names, so they have to be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(EdgeCases, FlowTouchRules, ::testing::ValuesIn(kTouchCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FlowBoard, CellsPairsAndColours) {
    trellis::AutoreleasePool pool;
    FlowBoard* board = fourByFour();
    EXPECT_EQ(board->getWH(), 4);
    ASSERT_EQ(board->getGrids()->items.size(), 16u);
    ASSERT_EQ(board->getPairs()->items.size(), 3u);
    // Cells are stored row by row: index 6 is x 2, y 1, since 2 + 1 × 4 = 6.
    for (int i = 0; i < 16; ++i) {
        auto* g = static_cast<FlowGrid*>(board->getGrids()->items.at(static_cast<size_t>(i)));
        EXPECT_EQ(g->getX() + g->getY() * 4, i);
        EXPECT_EQ(g->getBoard(), board);
    }
    for (int i = 0; i < 3; ++i) {
        auto* pair =
            static_cast<FlowCirclePair*>(board->getPairs()->items.at(static_cast<size_t>(i)));
        // Colours count from 1 in the order the pairs were added, which leaves 0 for a plain cell
        // on no path.
        EXPECT_EQ(pair->getColor(), i + 1);
        EXPECT_EQ(pair->getOne()->another(), pair->getTwo());
        EXPECT_EQ(pair->getTwo()->another(), pair->getOne());
        EXPECT_EQ(pair->getOne()->getGrid()->getCircle(), pair->getOne());
        EXPECT_EQ(pair->getOne()->getPair(), pair);
    }
    EXPECT_EQ(board->findGrid(3, 1)->getColor(), 2);
    EXPECT_EQ(board->findGrid(1, 1)->getColor(), 0);
    EXPECT_EQ(board->findGrid(0, 0)->getLeft(), nullptr);
    EXPECT_EQ(board->findGrid(0, 0)->getUp(), nullptr);
    EXPECT_EQ(board->findGrid(3, 3)->getRight(), nullptr);
    EXPECT_EQ(board->findGrid(3, 3)->getDown(), nullptr);
    EXPECT_EQ(board->findGrid(1, 1)->getRight(), board->findGrid(2, 1));
    EXPECT_EQ(board->findGrid(1, 1)->getDown(), board->findGrid(1, 2));
    // Near means sharing an edge: a diagonal cell is not near, and neither is the cell itself.
    EXPECT_FALSE(board->findGrid(0, 0)->getIsNearWith(board->findGrid(1, 1)));
    EXPECT_FALSE(board->findGrid(0, 0)->getIsNearWith(board->findGrid(0, 0)));
    // A plain cell on a path takes its start's colour.
    play(board, "d01 m11");
    EXPECT_EQ(board->findGrid(1, 1)->getColor(), 2);
    EXPECT_TRUE(board->findGrid(1, 1)->getIsInLine());
    EXPECT_TRUE(board->findGrid(1, 1)->getIsNeedBlockColor());
}

// Counts are compared with a starting value rather than a fixed number, so references held from
// creation do not matter. That value is read from a but also used for b, as both are made the same
// way. At its peak b has two extra references, one from the pair and one from the cell, and
// clearing the cell drops just its own.
TEST(FlowBoard, CircleSettersRetainTheNewAndReleaseTheOld) {
    trellis::AutoreleasePool pool;
    FlowCircle* a = FlowCircle::cretae();
    FlowCircle* b = FlowCircle::cretae();
    FlowCirclePair* pair = FlowCirclePair::cretae();
    const uint32_t before = a->referenceCount();
    pair->setOne(a);
    EXPECT_EQ(a->referenceCount(), before + 1);
    pair->setOne(a);  // the same circle again changes nothing
    EXPECT_EQ(a->referenceCount(), before + 1);
    pair->setOne(b);
    EXPECT_EQ(a->referenceCount(), before);
    FlowGrid* g = FlowGrid::cretae(nullptr, 0, 0);
    g->setCircle(b);
    g->setCircle(b);
    EXPECT_EQ(b->referenceCount(), before + 2);
    g->setCircle(nullptr);
    EXPECT_EQ(b->referenceCount(), before + 1);
}

TEST(FlowBoard, DirectionsAlongAPath) {
    trellis::AutoreleasePool pool;
    FlowBoard* board = FlowBoard::create(3);
    board->addPair(0, 0, 0, 2);
    // (0,0) → (1,0) → (1,1) → (0,1) → (0,2): right, down, left, down.
    play(board, "d00 m10 m11 m01 m02");
    struct Expect {
        int x, y, from, to;
    };
    // Both values give the direction of travel, not the side a neighbour lies on: 2 is left, 3
    // right, 4 down and 0 none. Cell (1,0) is entered moving right and left moving down, so it
    // gives 3 and 4. The start has no from, the end no to, and a cell off the path neither.
    for (Expect e : {Expect{0, 0, 0, 3},
                     {1, 0, 3, 4},
                     {1, 1, 4, 2},
                     {0, 1, 2, 4},
                     {0, 2, 4, 0},
                     {2, 2, 0, 0}}) {
        SCOPED_TRACE(std::to_string(e.x) + "," + std::to_string(e.y));
        EXPECT_EQ(board->findGrid(e.x, e.y)->getArrayFromPrev(), e.from);
        EXPECT_EQ(board->findGrid(e.x, e.y)->getArrayToNext(), e.to);
    }
}

TEST(FlowBoard, SurgeryKeepsWhatItShould) {
    trellis::AutoreleasePool pool;
    FlowBoard* board = FlowBoard::create(4);
    board->addPair(0, 0, 3, 0);
    play(board, "d00 m10 m20 m30 u30");
    FlowGrid* middle = board->findGrid(1, 0);
    board->clearPrev(middle);  // middle keeps its next; the start circle leaves the path
    EXPECT_EQ(middle->getTopPrev(), nullptr);
    EXPECT_EQ(middle->getNext(), board->findGrid(2, 0));
    EXPECT_EQ(board->findGrid(0, 0)->getTopPrev(), nullptr);
    board->clearNext(nullptr);
    board->clearPrev(nullptr);
    board->clearLine(nullptr);

    // A fresh board is needed because the first one is now cut in half, with cells that still have
    // links but no start.
    FlowBoard* other = FlowBoard::create(4);
    other->addPair(0, 0, 3, 0);
    play(other, "d00 m10 m20 m30 u30");
    other->clearNext(other->findGrid(1, 0));  // the cell keeps its prev and top prev
    EXPECT_EQ(paths(other), std::vector<std::string>{"00>10"});
    EXPECT_EQ(other->findGrid(2, 0)->getTopPrev(), nullptr);
    // The line is named by a cell in its middle, yet the whole path goes, start circle included.
    other->clearLine(other->findGrid(1, 0));
    EXPECT_EQ(paths(other), std::vector<std::string>{""});
    for (int x = 0; x < 4; ++x) EXPECT_EQ(other->findGrid(x, 0)->getTopPrev(), nullptr);
}

TEST(FlowBoard, WinNeedsEveryCellAndEveryPairJoinedAndNoTouch) {
    trellis::AutoreleasePool pool;
    // A: (0,0)-(2,0) along the top row; B: (0,1)-(0,2) around the rest.
    FlowBoard* board = FlowBoard::create(3);
    board->addPair(0, 0, 2, 0);
    board->addPair(0, 1, 0, 2);
    EXPECT_FALSE(board->getIsWin());
    // A covers three cells and B goes straight from (0,1) to its neighbour (0,2), so five of the
    // nine cells are filled and joined pairs alone do not win.
    play(board, "d00 m10 m20 u20 d01 m02 u02");  // both pairs joined, four cells empty
    EXPECT_FALSE(board->getIsWin());
    // Touching B's circle again starts its path afresh, this time through six cells; with A's
    // three that makes all nine. Only the touch in progress still holds back the win.
    play(board, "d01 m11 m21 m22 m12 m02");  // every cell covered, still touching
    EXPECT_FALSE(board->getIsWin());
    play(board, "u02");
    EXPECT_TRUE(board->getIsWin());
    // Joined from the other end counts the same.
    play(board, "d20 m10 m00 u00");
    EXPECT_TRUE(board->getIsWin());
}

TEST(FlowBoard, RandomTouchesKeepThePathsWhole) {
    trellis::AutoreleasePool pool;
    std::mt19937 rng(12345);
    FlowBoard* board = FlowBoard::create(5);
    board->addPair(0, 0, 4, 4);
    board->addPair(1, 0, 3, 2);
    board->addPair(0, 4, 4, 0);
    board->addPair(2, 2, 2, 4);
    for (int i = 0; i < 4000; ++i) {
        // Coordinates run from −1 to 5, one step outside the 5 × 5 board on every side. The cast
        // comes before the subtraction so that −1 is a signed value. Operations 3 to 9 are moves,
        // about seven touches in ten, which lets paths grow between the downs, ups and cancels.
        int x = static_cast<int>(rng() % 7) - 1, y = static_cast<int>(rng() % 7) - 1,
            op = static_cast<int>(rng() % 10);
        if (op == 0)
            board->touch_begin(x, y);
        else if (op == 1)
            board->touch_end(x, y);
        else if (op == 2)
            board->touch_cancel(x, y);
        else
            board->touch_move(x, y);
        if (i % 50 == 0) expectPathInvariants(board);
        // Stops at the first failure, since a damaged path would fail again at each later check
        // and bury the first report.
        if (::testing::Test::HasFailure()) break;
    }
    expectPathInvariants(board);
}

TEST(FlowBoardText, PictureOfATwoByTwoBoard) {
    trellis::AutoreleasePool pool;
    FlowBoard* board = FlowBoard::create(2);
    board->addPair(0, 0, 1, 0);
    play(board, "d00 m10");
    // Each cell is five full-width characters by three lines. A circle shows its colour minus one,
    // so the first pair reads ０, and where the path crosses from one cell to the next an arrow
    // replaces the border on both sides.
    const std::string expected =
        "\nT\nTOUCH:x=1,y=0\n"
        "┌　─　┐┌　─　┐\n"
        "│　０　→→　０　│\n"
        "└　─　┘└　─　┘\n"
        "┌　─　┐┌　─　┐\n"
        "│　　　││　　　│\n"
        "└　─　┘└　─　┘\n";
    EXPECT_EQ(zen_gbk_to_utf8(board->drawString("T")), expected);
    play(board, "u10");
    std::string idle = zen_gbk_to_utf8(board->drawString(nullptr));
    // A search from position 0 backwards can match only at the very start, so this tests that the
    // text begins with the first row of cells.
    EXPECT_EQ(idle.rfind("\n┌", 0), 0u) << "no title and no touch line while idle";
}

TEST(FlowBoardText, GlyphsOfTurnsAndEnds) {
    trellis::AutoreleasePool pool;
    FlowBoard* board = FlowBoard::create(3);
    board->addPair(0, 0, 0, 2);
    board->addPair(2, 0, 2, 2);
    play(board, "d00 m10 m11 m01 m02 u02");  // right, down, left, down
    play(board, "d20 m21");                  // down, path unfinished
    struct Glyph {
        int x, y, column, line;
        const char* text;
    };
    for (Glyph g :
         {Glyph{1, 0, 2, 2, "↓"}, {1, 0, 2, 1, "↘"},  {1, 0, 0, 1, "→"},  {1, 1, 2, 0, "↓"},
          {1, 1, 2, 1, "↙"},      {1, 1, 0, 1, "←"},  {0, 1, 4, 1, "←"},  {0, 1, 2, 1, "↙"},
          {0, 2, 2, 1, "０"},     {0, 2, 2, 0, "↓"},  {2, 0, 2, 1, "１"}, {2, 1, 2, 1, "↓"},
          {2, 1, 2, 0, "↓"},      {2, 1, 2, 2, "─"},  {2, 2, 2, 1, "１"}, {1, 2, 2, 1, "　"},
          {1, 2, 1, 0, "　"},     {1, 2, 5, 1, "　"}, {1, 2, 2, 3, "　"}, {1, 2, -1, 0, "　"}}) {
        SCOPED_TRACE(std::to_string(g.x) + "," + std::to_string(g.y) + " column " +
                     std::to_string(g.column) + " line " + std::to_string(g.line));
        EXPECT_EQ(
            zen_gbk_to_utf8(FlowBoard::getGridString(board->findGrid(g.x, g.y), g.column, g.line)),
            g.text);
    }
}

TEST(FlowBoardText, DrawCountsItsCalls) {
    trellis::AutoreleasePool pool;
    FlowBoard* board = FlowBoard::create(2);
    std::string first = board->draw();
    std::string second = board->draw();
    // The picture starts with a newline and then the count as its title, so one character is
    // skipped before the number is read. The first count may be any number from 1 up; what matters
    // is that the next call shows one more.
    int n = std::stoi(first.substr(1));
    EXPECT_GE(n, 1);
    EXPECT_EQ(second, board->drawString(std::to_string(n + 1).c_str()));
}

TEST(FlowStep, Description) {
    trellis::AutoreleasePool pool;
    FlowStep* step = FlowStep::create();
    EXPECT_EQ(step->getX(), -1);
    EXPECT_EQ(step->getY(), -1);
    EXPECT_EQ(step->description(), "");
    step->setX(3);
    // 258 does not fit in one byte, so a row cut to eight bits would show up as 2.
    step->setY(258);
    step->setIsDown(true);
    EXPECT_EQ(step->description(), "down:(3,258)");
    step->setIsMove(true);
    EXPECT_EQ(step->description(), "move:(3,258)");
    step->setIsUp(true);
    EXPECT_EQ(step->description(), "up:(3,258)");
    step->setIsMove(false);
    step->setIsDown(false);
    EXPECT_EQ(step->description(), "up:(3,258)");
}

}  // namespace
