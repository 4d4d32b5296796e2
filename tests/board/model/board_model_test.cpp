// The board model: lines, marks, the five move patterns and their gaps, the draws of
// generation, and properties of generated boards.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/rand2.h"
#include "board/Page_boardData.h"
#include "support/zen_random.h"
#include "trellis/base/log.h"

namespace {

using Kinds = std::function<int(int row, int col)>;

// Fills the whole board by calling kind for each row and column. The loops run to n rather than to
// boardSize(), so n has to be a side the board takes as it is: a request for 12, for example,
// gives a side of 9.
Page_boardData boardOf(int n, const Kinds& kind) {
    Page_boardData board(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) board.SetBoardTable(r, c, kind(r, c));
    }
    return board;
}

// Kinds 3, 4, 5 along the diagonals: no line, no possible move, and no two cells of any
// pattern's pair share a kind, so cells set on top of it decide the move test alone.
Page_boardData quietBoard(int n) {
    // Adding 3 leaves kinds 0, 1 and 2 free for the tests to place, so a cell set to one of them
    // can match only other cells the test has set.
    return boardOf(n, [](int r, int c) { return (r + c) % 3 + 3; });
}

// Stays within boardSize() because getRefCount gives -1 off the board, the same value it gives for
// a hole; a wider loop would count outside cells as holes.
int countMarks(const Page_boardData& board, int mark) {
    int count = 0;
    for (int r = 0; r < board.boardSize(); ++r) {
        for (int c = 0; c < board.boardSize(); ++c) count += board.getRefCount(r, c) == mark;
    }
    return count;
}

}  // namespace

// Checkboard gives 1 when there is no line, while checkDeathLock gives 1 when there is a move, so
// the pair 1 and 0 stands for a board that is stuck.
TEST(BoardModel, DiagonalBoardHasNoLineAndNoMove) {
    Page_boardData board = boardOf(6, [](int r, int c) { return (r + c) % 3; });
    EXPECT_EQ(board.Checkboard(), 1);
    EXPECT_EQ(board.checkDeathLock(), 0);
    EXPECT_EQ(quietBoard(9).checkDeathLock(), 0);
    EXPECT_EQ(quietBoard(9).Checkboard(), 1);
}

TEST(BoardModel, CheckerboardHasNoLineButAMoveAtEveryInnerCell) {
    for (int n = 6; n <= 9; ++n) {
        Page_boardData board = boardOf(n, [](int r, int c) { return (r + c) % 2; });
        EXPECT_EQ(board.Checkboard(), 1);
        EXPECT_EQ(board.checkDeathLock(), 1);
        // All the neighbours of a checkerboard cell share the other kind, so the cells above and
        // below form the pair of pattern 1 and a side neighbour is the third. The first and last
        // rows lack one half of that pair and are left out; the edge columns stay in, since one
        // side neighbour is enough.
        for (int r = 1; r < n - 1; ++r) {
            for (int c = 0; c < n; ++c)
                EXPECT_EQ(board.isOK(r, c), 1) << n << ": " << r << "," << c;
        }
    }
}

TEST(BoardModel, TopRowNeverOffersAHorizontalMove) {
    Page_boardData board = quietBoard(6);
    // Seen from column 2, the zeros in columns 0 and 1 are a pair to the left and the zero in
    // column 3 is the third to the right. In a lower row this is a move by pattern 5, so the 0
    // expected below comes from the row alone.
    const int row0[] = {0, 0, 1, 0};
    for (int c = 0; c < 4; ++c) board.SetBoardTable(0, c, row0[c]);
    EXPECT_EQ(board.Checkboard(), 1);
    EXPECT_EQ(board.isOK(0, 2), 0);  // patterns 4 and 5 need 0 < row
    EXPECT_EQ(board.checkDeathLock(), 0);
}

TEST(BoardModel, MovePatternsAndTheirGaps) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> twos;  // cells set to kind 2 on a quiet 7 x 7 board
        // The cell passed to isOK: the empty corner of the pattern, into which the third cell
        // would be swapped, not the cell that moves.
        int row, col;
        int expected;
    };
    // In the first row, kind 2 stands above and below (3,3), and swapping (3,2) into it completes
    // column 3 over rows 2 to 4. Apart from the row with no third, the cases expecting 0 are swaps
    // that would also complete three in a row but that isOK does not count. They pin the exact
    // extent of the patterns, so widening isOK means changing these rows too.
    const Case cases[] = {
        {"1: pair around, third to the left", {{2, 3}, {4, 3}, {3, 2}}, 3, 3, 1},
        {"1: pair around, third to the right", {{2, 3}, {4, 3}, {3, 4}}, 3, 3, 1},
        {"1: left column, third to the right", {{2, 0}, {4, 0}, {3, 1}}, 3, 0, 1},
        {"1: right column, third to the left", {{2, 6}, {4, 6}, {3, 5}}, 3, 6, 1},
        {"1: pair around, no third", {{2, 3}, {4, 3}}, 3, 3, 0},
        {"2: pair below, third above", {{4, 3}, {5, 3}, {2, 3}}, 3, 3, 1},
        {"2: pair below, third to the left", {{4, 3}, {5, 3}, {3, 2}}, 3, 3, 1},
        {"2: needs an inner column", {{4, 0}, {5, 0}, {3, 1}}, 3, 0, 0},
        {"2: needs 0 < row", {{1, 3}, {2, 3}, {0, 4}}, 0, 3, 0},
        {"3: pair above, third below", {{1, 3}, {2, 3}, {4, 3}}, 3, 3, 1},
        {"3: pair above, third to the right", {{1, 3}, {2, 3}, {3, 4}}, 3, 3, 1},
        {"3: needs a row above the last", {{4, 3}, {5, 3}, {6, 4}}, 6, 3, 0},
        {"4: pair to the right, third to the left", {{3, 4}, {3, 5}, {3, 2}}, 3, 3, 1},
        {"4: pair to the right, third above", {{3, 4}, {3, 5}, {2, 3}}, 3, 3, 1},
        {"4: needs 0 < row", {{0, 4}, {0, 5}, {1, 3}}, 0, 3, 0},
        {"5: pair to the left, third below", {{3, 2}, {3, 1}, {4, 3}}, 3, 3, 1},
        {"5: pair to the left, third to the right", {{3, 2}, {3, 1}, {3, 4}}, 3, 3, 1},
        {"5: needs an inner column", {{3, 5}, {3, 4}, {2, 6}}, 3, 6, 0},
        {"no row counterpart of pattern 1", {{3, 2}, {3, 4}, {2, 3}}, 3, 3, 0},
        {"no row counterpart of pattern 1, below", {{3, 2}, {3, 4}, {4, 3}}, 3, 3, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh board, as kinds left from an earlier case could complete a
        // pattern here.
        Page_boardData board = quietBoard(7);
        for (auto [r, col] : c.twos) board.SetBoardTable(r, col, 2);
        EXPECT_EQ(board.isOK(c.row, c.col), c.expected) << c.what;
    }
}

TEST(BoardModel, MoveTestIgnoresPropKindsButNotHoles) {
    Page_boardData props = quietBoard(7);
    // Only the first element names std::pair. It fixes the element type of the list, and the
    // braces after it convert to that type. The three cells are the first case of the pattern
    // table, so only the kind differs from a position that gives 1.
    for (auto [r, c] : {std::pair{2, 3}, {4, 3}, {3, 2}}) props.SetBoardTable(r, c, 7);
    EXPECT_EQ(props.isOK(3, 3), 0);

    Page_boardData holes = quietBoard(7);
    for (auto [r, c] : {std::pair{2, 3}, {4, 3}, {3, 2}}) holes.SetBoardTable(r, c, 2);
    holes.cells[3][2].mark =
        Page_boardData::kHole;  // a hole keeps its kind, and the move test reads it
    EXPECT_EQ(holes.isOK(3, 3), 1);
}

TEST(BoardModel, MoveTestOffTheBoardIsZero) {
    // A checkerboard has moves throughout its inner rows, so a 0 here comes from the bounds check
    // and not from a lack of matching kinds. The cell (8,8) is off this 6 x 6 board but still
    // inside the cells array, which means the check has to use the board's side and not the size
    // of the storage.
    Page_boardData board = boardOf(6, [](int r, int c) { return (r + c) % 2; });
    for (auto [r, c] : {std::pair{-1, 2}, {2, -1}, {6, 2}, {2, 6}, {8, 8}}) {
        EXPECT_EQ(board.isOK(r, c), 0) << r << "," << c;
    }
}

TEST(BoardModel, LinesStopAtHoles) {
    Page_boardData board = quietBoard(7);
    for (int c = 1; c <= 3; ++c) board.SetBoardTable(3, c, 2);
    EXPECT_EQ(board.Checkboard(), 0);
    // Only the mark changes and the kind stays 2. The run of three is cut into two single cells,
    // so both the line check and the marking must look at marks as well as kinds.
    board.cells[3][2].mark = Page_boardData::kHole;
    EXPECT_EQ(board.Checkboard(), 1);
    board.EliminateTag();
    EXPECT_EQ(board.CheckEliminateStatus(), 0);
    EXPECT_EQ(countMarks(board, Page_boardData::kMarked), 0);
}

TEST(BoardModel, EliminateTagMarksExactlyTheCellsOfLines) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> twos;
        // Distinct cells marked, with a cell shared by two lines counted once: the cross gives 3 +
        // 3 - 1 = 5.
        int marked;
    };
    const Case cases[] = {
        {"cross of two lines of three", {{3, 2}, {3, 3}, {3, 4}, {2, 3}, {4, 3}}, 5},
        {"line of five along the top edge", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, 5},
        {"column of four on the right edge", {{3, 6}, {4, 6}, {5, 6}, {6, 6}}, 4},
        {"L of two lines sharing a corner", {{6, 0}, {6, 1}, {6, 2}, {5, 0}, {4, 0}}, 5},
        {"two apart is no line", {{1, 1}, {1, 2}, {1, 4}}, 0},
    };
    for (const Case& c : cases) {
        Page_boardData board = quietBoard(7);
        for (auto [r, col] : c.twos) board.SetBoardTable(r, col, 2);
        board.EliminateTag();
        // The total and the cell by cell check below work together: if the number of marks equals
        // the number of cells placed and each placed cell is marked, no other cell can be.
        EXPECT_EQ(countMarks(board, Page_boardData::kMarked), c.marked) << c.what;
        if (c.marked > 0) {
            for (auto [r, col] : c.twos) EXPECT_EQ(board.getRefCount(r, col), 1) << c.what;
        }
        EXPECT_EQ(board.CheckEliminateStatus(), c.marked > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(board.Checkboard(), c.marked > 0 ? 0 : 1) << c.what;
    }
}

TEST(BoardModel, MarkedCellsStillFormLines) {
    Page_boardData board = quietBoard(6);
    for (int c = 0; c < 3; ++c) board.SetBoardTable(2, c, 1);
    // One cell of the line is marked beforehand. If a mark broke a run as a hole does, two cells
    // would remain and no line would be found. The later count of 3 shows that the early mark
    // stays and the other two are added.
    board.retain(2, 0);
    EXPECT_EQ(board.Checkboard(), 0);
    board.EliminateTag();
    EXPECT_EQ(countMarks(board, Page_boardData::kMarked), 3);
}

TEST(BoardModel, EmptyTagClearsMarksAndKeepsHoles) {
    Page_boardData board = quietBoard(6);
    board.cells[0][1].mark = Page_boardData::kHole;
    board.cells[5][4].mark = Page_boardData::kHole;
    board.retain(2, 2);
    board.retain(3, 3);
    board.retain(0, 1);   // a hole stays a hole
    board.release(5, 4);  // likewise
    // The two retained fruit cells alone give this 1, because retain and release leave the holes
    // as they were.
    EXPECT_EQ(board.CheckEliminateStatus(), 1);
    board.EmptyTag();
    EXPECT_EQ(board.CheckEliminateStatus(), 0);
    EXPECT_EQ(countMarks(board, Page_boardData::kHole), 2);
    EXPECT_EQ(board.getRefCount(0, 1), -1);
    EXPECT_EQ(board.getRefCount(5, 4), -1);
    // 36 cells less the 2 holes; both retained cells are back among the fruit.
    EXPECT_EQ(countMarks(board, Page_boardData::kFruit), 34);
}

TEST(BoardModel, CellNumberingUsesTheBoardSide) {
    // The kind spells out the position, so 23 is row 2, column 3. Its number is 7 * 2 + 3 = 17;
    // counted with the storage width of 9, 17 would be row 1, column 8, and the test would read
    // 18.
    Page_boardData board = boardOf(7, [](int r, int c) { return r * 10 + c; });
    EXPECT_EQ(board.getBoardData(7 * 7 - 1), 66);  // bottom-right
    EXPECT_EQ(board.getBoardData(7 * 2 + 3), 23);
    EXPECT_EQ(board.getBoardData(0), 0);
    // Numbers outside 0 to 48 give -1 instead of reading the array.
    EXPECT_EQ(board.getBoardData(-1), -1);
    EXPECT_EQ(board.getBoardData(49), -1);
    EXPECT_EQ(board.getRefCount(7, 0), -1);
}

TEST(BoardModel, SwapExchangesKindsAndKeepsMarks) {
    // Each kind equals the cell's own number, so (1,1) holds 7 and (1,2) holds 8 before the swap.
    // The mark belongs to the position and does not travel with the kind.
    Page_boardData board = boardOf(6, [](int r, int c) { return r * 6 + c; });
    board.retain(1, 1);
    board.Swap(1, 1, 1, 2);
    EXPECT_EQ(board.getBoardData(1 * 6 + 1), 8);
    EXPECT_EQ(board.getBoardData(1 * 6 + 2), 7);
    EXPECT_EQ(board.getRefCount(1, 1), 1);
    EXPECT_EQ(board.getRefCount(1, 2), 0);
}

TEST(BoardModel, RandomMapDrawsRowMajorFromRand2) {
    for (int k = 3; k <= 6; ++k) {
        Page_boardData board(8);
        board.cells[0][0].mark = Page_boardData::kHole;
        // RandomMap has to reset the storage beyond the board's side too, as well as the hole set
        // above.
        board.cells[8][8] = {5, 1};  // outside the 8 x 8 board
        zen_srand(40 + k);
        board.RandomMap(k);
        zen_srand(40 + k);
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                // The draw is written out from zen_rand instead of calling rand2, which pins the
                // mask of the low 19 bits as well as the order. ASSERT stops at the first
                // difference, since one draw too many or too few shifts all the cells after it.
                ASSERT_EQ(board.cells[r][c].kind, static_cast<int>((zen_rand() & 0x7FFFF) % k));
                ASSERT_EQ(board.cells[r][c].mark, Page_boardData::kFruit);
            }
        }
        EXPECT_EQ(board.cells[8][8].kind, 0);
        EXPECT_EQ(board.cells[8][8].mark, Page_boardData::kFruit);
    }
}

TEST(BoardModel, ReshuffleKeepsEveryMark) {
    Page_boardData board = quietBoard(6);
    board.cells[0][3].mark = Page_boardData::kHole;
    board.retain(2, 2);
    zen_srand(8);
    // With true as the second argument only the kinds are drawn again. The hole at (0,3) still
    // takes a draw, so the replay below runs over all 36 cells without skipping number 3.
    board.RandomMap(4, true);
    EXPECT_EQ(board.getRefCount(0, 3), -1);
    EXPECT_EQ(board.getRefCount(2, 2), 1);
    zen_srand(8);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(board.getBoardData(i), static_cast<int>(rand2() % 4));
}

TEST(BoardModel, DigholeDrawsTopThenBottomColumns) {
    for (unsigned seed = 0; seed < 30; ++seed) {
        Page_boardData board = quietBoard(7);
        zen_srand(seed);
        board.Dighole();
        // The next draw shows where the generator stands after Dighole. Equal values below mean
        // that both sides used the same number of draws, which matching holes alone would not
        // show.
        unsigned nextAfterDighole = zen_rand();

        zen_srand(seed);
        Page_boardData expected = quietBoard(7);
        // Gives 0, 1 or 2 rounds, each drawing a top column and then a bottom one. A column can
        // come up twice, so two rounds leave between 2 and 4 holes.
        unsigned count = rand2() % 3;
        for (unsigned i = 0; i < count; ++i) {
            expected.cells[0][rand2() % 7].mark = Page_boardData::kHole;
            expected.cells[6][rand2() % 7].mark = Page_boardData::kHole;
        }
        EXPECT_EQ(zen_rand(), nextAfterDighole) << "seed " << seed;
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 7; ++c) {
                ASSERT_EQ(board.getRefCount(r, c), expected.getRefCount(r, c)) << "seed " << seed;
            }
        }
    }
}

namespace {

// Map as its definition reads: whole random boards until one has a move and no line, then holes.
void definitionalMap(Page_boardData& board, int k) {
    // RandomMap without its second argument clears all marks, so each attempt starts without
    // holes. The holes are dug once, after a board is accepted, and rejected boards therefore
    // spend no draws on them.
    do {
        board.RandomMap(k);
    } while (board.checkDeathLock() == 0 || board.Checkboard() == 0);
    board.Dighole();
}

}  // namespace

TEST(BoardModel, MapGivesTheDefinitionsBoardAndConsumesTheSameDraws) {
    // Every side the board accepts, not only the game's 6 to 9: the generation packs a row into
    // one word whatever its length.
    for (int n = Page_boardData::kMinSide; n <= Page_boardData::kMaxSide; ++n) {
        for (int k = 3; k <= 6; ++k) {
            for (unsigned seed : {1u, 2026u}) {
                Page_boardData fast(n);
                zen_srand(seed);
                fast.Map(k);
                unsigned nextAfterFast = zen_rand();

                Page_boardData slow(n);
                zen_srand(seed);
                definitionalMap(slow, k);
                // Map may reject many boards before it accepts one. The generator must end in the
                // same place as in the plain loop, or whatever draws next after Map would change
                // for a given seed.
                ASSERT_EQ(zen_rand(), nextAfterFast) << n << " " << k << " " << seed;
                // Runs over the full storage and not just n, so cells outside the board must agree
                // as well.
                for (int r = 0; r < Page_boardData::kMaxSide; ++r) {
                    for (int c = 0; c < Page_boardData::kMaxSide; ++c) {
                        ASSERT_EQ(fast.cells[r][c].kind, slow.cells[r][c].kind);
                        ASSERT_EQ(fast.cells[r][c].mark, slow.cells[r][c].mark);
                    }
                }
            }
        }
    }
}

TEST(BoardModel, GeneratedBoardsHaveAMoveNoLineAndHolesOnlyAtTopAndBottom) {
    for (int n = 6; n <= 9; ++n) {
        for (int k = 3; k <= 6; ++k) {
            for (unsigned seed = 100; seed < 104; ++seed) {
                Page_boardData board(n);
                // Row 4 is neither the first nor the last row for any side from 6 to 9, so a hole
                // that survived Map would fail the row check below.
                board.cells[4][4].mark =
                    Page_boardData::kHole;  // left over from an earlier game: Map starts afresh
                zen_srand(seed);
                board.Map(k);
                SCOPED_TRACE(testing::Message() << n << "x" << n << " k=" << k << " seed " << seed);
                EXPECT_EQ(board.Checkboard(), 1);
                EXPECT_EQ(board.checkDeathLock(), 1);
                int holes = 0;
                for (int r = 0; r < Page_boardData::kMaxSide; ++r) {
                    for (int c = 0; c < Page_boardData::kMaxSide; ++c) {
                        const auto& cell = board.cells[r][c];
                        if (r >= n || c >= n) {
                            EXPECT_EQ(cell.kind, 0);
                            EXPECT_EQ(cell.mark, Page_boardData::kFruit);
                            continue;
                        }
                        EXPECT_GE(cell.kind, 0);
                        EXPECT_LT(cell.kind, k);
                        if (cell.mark == Page_boardData::kHole) {
                            ++holes;
                            EXPECT_TRUE(r == 0 || r == n - 1) << "hole at " << r << "," << c;
                        } else {
                            EXPECT_EQ(cell.mark, Page_boardData::kFruit);
                        }
                    }
                }
                // At most two rounds of one top and one bottom hole.
                EXPECT_LE(holes, 4);
            }
        }
    }
}

// One kind makes a line on every board and two almost always do, so such counts would never
// finish; counts past six would bring kinds outside the move test and the prop pieces.
TEST(BoardModel, MapBringsTheKindCountIntoThreeToSix) {
    // The extreme int values check that the count is limited before any arithmetic could overflow.
    const struct {
        int asked;
        int used;
    } cases[] = {{INT_MIN, 3}, {-1, 3}, {0, 3}, {1, 3}, {2, 3}, {7, 6}, {11, 6}, {INT_MAX, 6}};
    std::vector<std::string> log;
    // The message arrives as a view and is copied into a string, so it can be searched after the
    // call has returned.
    trellis::setLogSink([&log](std::string_view, std::string_view m) { log.emplace_back(m); });
    for (const auto& c : cases) {
        for (int n : {6, 9}) {
            SCOPED_TRACE(testing::Message() << "k=" << c.asked << " n=" << n);
            // Needed for each pass because the search is for part of a line: "1 fruit kinds asked
            // for" is also found in the messages for -1 and 11.
            log.clear();
            // One board gets the count asked for and the other the count it should be brought to.
            // From the same seed, they must match in cells and in draws used.
            Page_boardData board(n), expected(n);
            zen_srand(17);
            board.Map(c.asked);
            const unsigned next = zen_rand();
            zen_srand(17);
            expected.Map(c.used);
            EXPECT_EQ(zen_rand(), next);
            for (int i = 0; i < n * n; ++i) {
                ASSERT_EQ(board.getBoardData(i), expected.getBoardData(i)) << "cell " << i;
                ASSERT_EQ(board.getRefCount(i / n, i % n), expected.getRefCount(i / n, i % n));
            }
            const std::string line = std::to_string(c.asked) + " fruit kinds asked for";
            bool logged = false;
            for (const std::string& l : log) logged = logged || l.find(line) != std::string::npos;
            EXPECT_TRUE(logged) << "expected a line about " << line;
        }
    }
    // The sink refers to the local log, so it must be replaced before that vector goes out of
    // scope.
    trellis::setLogSink({});
}

TEST(BoardModel, SameSeedSameBoard) {
    Page_boardData first(9), second(9);
    zen_srand(31);
    first.Map(3);
    zen_srand(31);
    second.Map(3);
    // A side of 9 gives 81 cells; i / 9 and i % 9 turn the number back into row and column.
    for (int i = 0; i < 81; ++i) {
        EXPECT_EQ(first.getBoardData(i), second.getBoardData(i));
        EXPECT_EQ(first.getRefCount(i / 9, i % 9), second.getRefCount(i / 9, i % 9));
    }
}

// Sides out of range are brought to the nearest accepted one, 12 to 9 and 0 to 3, and boardSize()
// reports the side in use, not the one requested.
TEST(BoardModel, SideIsKeptOnTheBoardArray) {
    EXPECT_EQ(Page_boardData(6).boardSize(), 6);
    EXPECT_EQ(Page_boardData(9).boardSize(), 9);
    EXPECT_EQ(Page_boardData(12).boardSize(), 9);
    EXPECT_EQ(Page_boardData(0).boardSize(), 3);
}
