// The unblock pack the build makes: every level's tips replayed through the step queries,
// solutions as short as the breadth-first solver finds, and the level order.
#include <gtest/gtest.h>

#include "puzzle/UnblockBoard.h"
#include "puzzle_test_support.h"
#include "unblock_solver.h"

namespace {

// Count of levels in the pack text.
int levelCount() {
    // A file that cannot be opened reads as empty, which gives a count of 0.
    puzzletest::Bytes text =
        puzzletest::readFile(std::string(POMARIA_RESOURCE_DIR) + "/unblock.bin");
    std::string s(text.begin(), text.end());
    int n = 0;
    // Each level has one key tag; searching on from at + 1 keeps the same tag from being found
    // twice.
    for (size_t at = s.find("<key>"); at != std::string::npos; at = s.find("<key>", at + 1)) ++n;
    return n;
}

// Applies one tip through the bar's own step query; false when the query does not allow it.
bool applyTip(UnblockBoard* board, const UnblockTips* tip) {
    // getBar answers for any cell a bar covers, so the comparison with the first grid also refuses
    // a tip that names the bar's second or third cell.
    UnblockBar* bar = board->getBar(tip->getX(), tip->getY());
    if (!bar || bar->getGrid1() != board->getGrid(tip->getX(), tip->getY())) return false;
    // The query runs before the move and only reads the board. For the me bar, the right step can
    // include the extra one through the exit: from column 0 in a free row that is 4 + 1 = 5.
    int allowed = 0;
    switch (tip->getArray()) {
        case UNBLOCK_TIPS_LEFT:
            allowed = bar->getLeftStep();
            break;
        case UNBLOCK_TIPS_RIGHT:
            allowed = bar->getRightStep();
            break;
        case UNBLOCK_TIPS_UP:
            allowed = bar->getUpStep();
            break;
        case UNBLOCK_TIPS_DOWN:
            allowed = bar->getDownStep();
            break;
        default:
            return false;
    }
    // A blocked direction, or one across the bar, allows 0 steps, so no step count passes here.
    if (tip->getStep() < 1 || tip->getStep() > allowed) return false;
    switch (tip->getArray()) {
        case UNBLOCK_TIPS_LEFT:
            bar->stepLeft(tip->getStep());
            break;
        case UNBLOCK_TIPS_RIGHT:
            bar->stepRight(tip->getStep());
            break;
        case UNBLOCK_TIPS_UP:
            bar->stepUp(tip->getStep());
            break;
        // Only down can reach this default, since the first switch has already returned for other
        // values.
        default:
            bar->stepDown(tip->getStep());
            break;
    }
    return true;
}

TEST(UnblockPack, EveryLevelsTipsLeadFromTheStartToTheStoredWin) {
    // The skip returns from the function it stands in, so it has to be in the test body, ahead of
    // the first read of the pack.
    PUZZLE_REQUIRE_PACKS();
    const int levels = levelCount();
    ASSERT_GE(levels, 100);
    size_t lastMoves = 0;
    for (int level = 1; level <= levels; ++level) {
        // A pool for each level lets that level's boards and tips go before the next is loaded.
        trellis::AutoreleasePool pool;
        SCOPED_TRACE("level " + std::to_string(level));
        UnblockBoard* board = UnblockBoard::loadLevel(level);
        trellis::Array* tips = UnblockBoard::loadTips(level);
        ASSERT_NE(board, nullptr);
        ASSERT_NE(tips, nullptr);
        ASSERT_FALSE(tips->items.empty());
        ASSERT_GE(tips->items.size(), lastMoves) << "levels are ordered by solution length";
        lastMoves = tips->items.size();
        EXPECT_FALSE(board->getIsWin());
        for (auto* item : tips->items) {
            auto* tip = static_cast<UnblockTips*>(item);
            // The tips act on one board in turn, so each depends on those before it; a failed
            // assertion stops at the first tip that goes wrong.
            ASSERT_TRUE(applyTip(board, tip)) << tip->toString();
            ASSERT_TRUE(board->isEqual(tip->getBoardSnapShot())) << tip->toString();
        }
        UnblockBoard* last = static_cast<UnblockTips*>(tips->items.back())->getBoardSnapShot();
        EXPECT_TRUE(last->getIsWin());
        EXPECT_TRUE(board->getIsWin());
        // Stored as a shortest solution.
        auto parsed =
            levelpacks::parseUnblockBoardString(UnblockBoard::loadLevel(level)->getIdString());
        // The level was loaded afresh for this string, because board has been played to its win by
        // now.
        ASSERT_TRUE(parsed.has_value());
        auto solution = levelpacks::solveUnblock(parsed->first, parsed->second);
        ASSERT_TRUE(solution.has_value());
        // The solver's chain includes the starting board while tips count moves only, so a chain
        // of 12 boards matches 11 tips.
        EXPECT_EQ(solution->size() - 1, tips->items.size());
    }
    // The order check above makes the last level's count the largest in the pack.
    EXPECT_GT(lastMoves, 10u) << "the pack reaches hard levels";
}

TEST(UnblockPack, LevelsOutsideThePackGiveNull) {
    PUZZLE_REQUIRE_PACKS();
    trellis::AutoreleasePool pool;
    puzzletest::LogCapture log;
    // These are the values on both sides of the valid range 1 to levelCount(), and one far beyond
    // it.
    for (int level : {0, -1, levelCount() + 1, 9999}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(UnblockBoard::loadLevel(level), nullptr);
        EXPECT_EQ(UnblockBoard::loadTips(level), nullptr);
    }
    EXPECT_FALSE(log.lines.empty());
}

TEST(UnblockSolver, AgreesWithTheBoardOnMovesAndStrings) {
    // The generator's state model against the framework's board on a few boards.
    trellis::AutoreleasePool pool;
    for (const char* text : {"AABABABABABABABABAB", "CFBADABEBABABABABAQ", "DGBPQAVBBPBBBPQKCAB"}) {
        SCOPED_TRACE(text);
        auto parsed = levelpacks::parseUnblockBoardString(text);
        UnblockBoard* board = UnblockBoard::create(std::string(text));
        // A string the board refuses must be refused by the parser too; there is then nothing more
        // to compare.
        if (!board) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(levelpacks::unblockBoardString(parsed->first, parsed->second),
                  board->getIdString());
        std::vector<levelpacks::UnblockState> next;
        // Every distance a bar can slide counts as a neighbour of its own, so the total equals the
        // sum of all step queries. The first string has just the me bar at column 0: 5 steps right
        // and none elsewhere give 5 states.
        parsed->first.neighbours(parsed->second, next);
        size_t moves = 0;
        for (auto* item : board->getBars()->items) {
            auto* bar = static_cast<UnblockBar*>(item);
            moves += static_cast<size_t>(bar->getLeftStep() + bar->getRightStep() +
                                         bar->getUpStep() + bar->getDownStep());
        }
        EXPECT_EQ(next.size(), moves);
    }
}

}  // namespace
