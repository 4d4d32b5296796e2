// The level-pack generator: the same seed gives the same levels, and what it makes is what
// the framework reads.
#include <gtest/gtest.h>

#include "flow_generator.h"
#include "pack_format.h"
#include "puzzle/FlowBoard.h"
#include "puzzle/UnblockBoard.h"
#include "unblock_solver.h"

namespace {

// Levels must be a pure function of the three arguments, here seed 7, boards of side 6 and 40
// levels, so a repeated call has to return equal paths index by index.
TEST(LevelpackGenerator, FlowLevelsDependOnTheSeedAlone) {
    auto first = levelpacks::generateFlowLevels(7, 6, 40);
    auto again = levelpacks::generateFlowLevels(7, 6, 40);
    auto other = levelpacks::generateFlowLevels(8, 6, 40);
    ASSERT_EQ(first.size(), 40u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].paths, again[i].paths);
        EXPECT_TRUE(levelpacks::flowLevelIsValid(first[i]));
    }
    // One differing level is enough, since two seeds may still agree on single levels.
    bool differs = false;
    for (size_t i = 0; i < first.size(); ++i) differs |= first[i].paths != other[i].paths;
    EXPECT_TRUE(differs);
}

TEST(LevelpackGenerator, FlowValidityCheckCatchesBadLevels) {
    // On this board of side 2 the path 0, 1, 3, 2 goes round all four cells by side steps; 0 and
    // 3, like 1 and 2, touch only at a corner.
    levelpacks::FlowLevel level{2, {{0, 1, 3, 2}}};
    EXPECT_TRUE(levelpacks::flowLevelIsValid(level));
    for (std::vector<std::vector<int>> paths :
         std::vector<std::vector<std::vector<int>>>{{{0, 1, 3}},        // a cell left over
                                                    {{0, 1}, {2, 3}},   // paths of two cells
                                                    {{0, 3, 1, 2}},     // a diagonal step
                                                    {{0, 1, 3, 3}},     // a cell twice
                                                    {{0, 1, 3, 4}}}) {  // a cell outside
        // Only the paths change and the side stays 2, so each case is judged against the same four
        // cells. The pair {0, 1}, {2, 3} covers them all with legal steps, which leaves the path
        // length as the reason to refuse it.
        level.paths = paths;
        EXPECT_FALSE(levelpacks::flowLevelIsValid(level));
    }
}

TEST(LevelpackGenerator, AFlowRecordReadsBackAndReplays) {
    trellis::AutoreleasePool pool;
    for (const auto& level : levelpacks::generateFlowLevels(3, 5, 20)) {
        std::vector<uint8_t> record = levelpacks::encodeFlowRecord(level);
        // Board and steps are read separately from the same record, so the replay below also shows
        // that the two readings agree.
        FlowBoard* board =
            FlowBoard::load_board_from_data(record.data(), static_cast<int>(record.size()));
        trellis::Array* steps =
            FlowBoard::load_step_from_data(record.data(), static_cast<int>(record.size()));
        ASSERT_NE(board, nullptr);
        ASSERT_NE(steps, nullptr);
        EXPECT_EQ(board->getPairs()->items.size(), level.paths.size());
        for (auto* item : steps->items) {
            auto* step = static_cast<FlowStep*>(item);
            // A step that is neither down nor move is replayed as the end of a touch.
            if (step->getIsDown())
                board->touch_begin(step->getX(), step->getY());
            else if (step->getIsMove())
                board->touch_move(step->getX(), step->getY());
            else
                board->touch_end(step->getX(), step->getY());
        }
        EXPECT_TRUE(board->getIsWin());
    }
}

TEST(LevelpackGenerator, UnblockLevelsAreDeterministicShortestAndOrdered) {
    trellis::AutoreleasePool pool;
    auto first = levelpacks::generateUnblockLevels(11, 12);
    auto again = levelpacks::generateUnblockLevels(11, 12);
    ASSERT_EQ(first.size(), 12u);
    ASSERT_EQ(again.size(), 12u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].solution, again[i].solution);
        // The first level has no predecessor, and i - 1 would wrap round in size_t. Equal lengths
        // may follow each other.
        if (i) {
            EXPECT_GE(first[i].solution.size(), first[i - 1].solution.size());
        }
        // Solving again from the first state of the chain compares lengths only, because a level
        // can have several different shortest solutions.
        auto shortest = levelpacks::solveUnblock(first[i].puzzle, first[i].solution.front());
        ASSERT_TRUE(shortest.has_value());
        EXPECT_EQ(shortest->size(), first[i].solution.size());
        // The framework reads every board of the chain, and the last one is won.
        UnblockBoard* board = nullptr;
        // After the loop, board holds the chain's last state, which is the one checked for the
        // win.
        for (auto s : first[i].solution) {
            board = UnblockBoard::create(levelpacks::unblockBoardString(first[i].puzzle, s));
            ASSERT_NE(board, nullptr);
        }
        EXPECT_TRUE(board->getIsWin());
    }
}

TEST(LevelpackGenerator, PackTextForms) {
    EXPECT_EQ(levelpacks::base64Encode({'M', 'a', 'n'}), "TWFu");
    EXPECT_EQ(levelpacks::base64Encode({'M', 'a'}), "TWE=");
    EXPECT_EQ(levelpacks::base64Encode({'M'}), "TQ==");
    // XOR on zero bytes leaves the key itself: the index modulo 256. A length of 300 takes the
    // record past the wrap, so byte 256 is 0 again.
    std::vector<uint8_t> record(300, 0);
    levelpacks::xorRecord(record);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[255], 255);
    EXPECT_EQ(record[256], 0);
    // Each table entry is a little-endian 32-bit offset and length. Two entries take 16 bytes, so
    // the first record starts at 16 with length 4 and the second at 16 + 4 = 20 with length 8.
    auto image = levelpacks::buildIndexedImage({{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10, 11, 12}});
    EXPECT_EQ(image, (std::vector<uint8_t>{16, 0, 0, 0, 4, 0, 0, 0, 20, 0, 0, 0,  8,  0,
                                           0,  0, 1, 2, 3, 4, 5, 6, 7,  8, 9, 10, 11, 12}));
    // Keys count from 0001 in level order, and the boards of one level are joined by commas.
    const std::string text = levelpacks::unblockPackText({{{"AAB", "CCD"}}, {{"EEF"}}});
    EXPECT_NE(text.find("<key>0001</key>\n\t<string>AAB,CCD</string>"), std::string::npos);
    EXPECT_NE(text.find("<key>0002</key>\n\t<string>EEF</string>"), std::string::npos);
}

}  // namespace
