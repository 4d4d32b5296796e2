// The level-pack generator: the same seed gives the same levels, and what it makes is what
// the framework reads.
#include <gtest/gtest.h>

#include "flow_generator.h"
#include "pack_format.h"
#include "puzzle/FlowBoard.h"
#include "puzzle/UnblockBoard.h"
#include "puzzle/zen_level_pack.h"
#include "support/zen_base64.h"
#include "unblock_solver.h"
#include "zenkor_lib/puzzle/puzzle_test_support.h"

namespace {

// Runs the flow and unblock generators twice with one seed to compare the results, then hands
// their levels to separate readers: the validity check, the game's board loaders and the solver.
// The later tests pin the stored forms byte for byte or by their text, from the XOR layer and the
// index table to the wrapped Base64 and the keyed strings. Each test builds its own data, so they
// can run in any order.
TEST(LevelpackGenerator, FlowLevelsDependOnTheSeedAlone) {
    auto first = levelpacks::generateFlowLevels(7, 6, 40);
    auto again = levelpacks::generateFlowLevels(7, 6, 40);
    auto other = levelpacks::generateFlowLevels(8, 6, 40);
    ASSERT_EQ(first.size(), 40u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].paths, again[i].paths);
        EXPECT_TRUE(levelpacks::flowLevelIsValid(first[i]));
    }
    // One differing level out of the 40 is enough, because two seeds may still agree on single
    // levels.
    bool differs = false;
    for (size_t i = 0; i < first.size(); ++i) differs |= first[i].paths != other[i].paths;
    EXPECT_TRUE(differs);
}

TEST(LevelpackGenerator, FlowValidityCheckCatchesBadLevels) {
    // Cells 0 and 3 are opposite corners of the 2 x 2 board, so 0, 1, 3, 2 walks round the square
    // and covers each cell once.
    levelpacks::FlowLevel level{2, {{0, 1, 3, 2}}};
    EXPECT_TRUE(levelpacks::flowLevelIsValid(level));
    // {0, 1} with {2, 3} covers the board in legal steps, so only the length of its paths can
    // reject it.
    for (std::vector<std::vector<int>> paths :
         std::vector<std::vector<std::vector<int>>>{{{0, 1, 3}},        // a cell left over
                                                    {{0, 1}, {2, 3}},   // paths of two cells
                                                    {{0, 3, 1, 2}},     // a diagonal step
                                                    {{0, 1, 3, 3}},     // a cell twice
                                                    {{0, 1, 3, 4}}}) {  // a cell outside
        level.paths = paths;
        EXPECT_FALSE(levelpacks::flowLevelIsValid(level));
    }
}

TEST(LevelpackGenerator, AFlowRecordReadsBackAndReplays) {
    // Declared before the boards and steps, so it is destroyed after their last use.
    trellis::AutoreleasePool pool;
    for (const auto& level : levelpacks::generateFlowLevels(3, 5, 20)) {
        std::vector<uint8_t> record = levelpacks::encodeFlowRecord(level);
        // The board and the solving steps are both read from the one record, so replaying them
        // also checks that its two halves belong together.
        FlowBoard* board =
            FlowBoard::load_board_from_data(record.data(), static_cast<int>(record.size()));
        trellis::Array* steps =
            FlowBoard::load_step_from_data(record.data(), static_cast<int>(record.size()));
        ASSERT_NE(board, nullptr);
        ASSERT_NE(steps, nullptr);
        EXPECT_EQ(board->getPairs()->items.size(), level.paths.size());
        puzzletest::replay(board, steps);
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
        if (i) {
            // Equal lengths may stand side by side; only a shorter solution after a longer one
            // fails.
            EXPECT_GE(first[i].solution.size(), first[i - 1].solution.size());
        }
        // A solution is a chain of board states with the start in front. The solver begins at that
        // state, and only lengths are compared because another chain may be equally short.
        auto shortest = levelpacks::solveUnblock(first[i].puzzle, first[i].solution.front());
        ASSERT_TRUE(shortest.has_value());
        EXPECT_EQ(shortest->size(), first[i].solution.size());
        // The framework reads every board of the chain, and the last one is won.
        UnblockBoard* board = nullptr;
        for (auto s : first[i].solution) {
            // The pointer is overwritten for each state, so after the loop it holds the final
            // board.
            board = UnblockBoard::create(levelpacks::unblockBoardString(first[i].puzzle, s));
            ASSERT_NE(board, nullptr);
        }
        EXPECT_TRUE(board->getIsWin());
    }
}

TEST(LevelpackGenerator, RecordsAreStoredXoredWithTheirBytePosition) {
    // Zero bytes make the key itself visible, and 300 of them run past position 255, where the key
    // starts again at 0.
    std::vector<uint8_t> record(300, 0);
    zen_level_pack::xorRecord(record.data(), record.size());
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[255], 255);
    EXPECT_EQ(record[256], 0);
    zen_level_pack::xorRecord(record.data(), record.size());
    EXPECT_EQ(record, std::vector<uint8_t>(300, 0)) << "the XOR is its own inverse";
}

TEST(LevelpackGenerator, TheIndexTablePrecedesTheRecords) {
    // Each record has an 8-byte entry, a little-endian offset and length. Two entries take 16
    // bytes, so the records start at 16 and 16 + 4 = 20.
    auto image = zen_level_pack::buildIndexedImage({{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10, 11, 12}});
    EXPECT_EQ(image, (std::vector<uint8_t>{16, 0, 0, 0, 4, 0, 0, 0, 20, 0, 0, 0,  8,  0,
                                           0,  0, 1, 2, 3, 4, 5, 6, 7,  8, 9, 10, 11, 12}));
    EXPECT_EQ(zen_level_pack::readLe32(&image[8]), 20u);
}

TEST(LevelpackGenerator, FlowPackTextWrapsTheBase64InLinesOf76) {
    EXPECT_EQ(levelpacks::wrapFlowPack({'M', 'a', 'n'}), "<data>\nTWFu\n</data>\n");
    EXPECT_EQ(levelpacks::wrapFlowPack({'M'}), "<data>\nTQ==\n</data>\n");
    // 57 bytes are exactly one full line; a full line ends with its own line feed.
    const std::vector<uint8_t> line(57, 0xFF), more(58, 0xFF);
    // A 0xFF byte run encodes as '/' only, and 57 / 3 * 4 = 76 characters. The line's own feed and
    // the one before the closing tag leave an empty line.
    EXPECT_EQ(levelpacks::wrapFlowPack(line), "<data>\n" + std::string(76, '/') + "\n\n</data>\n");
    EXPECT_EQ(levelpacks::wrapFlowPack(more),
              "<data>\n" + std::string(76, '/') + "\n/w==\n</data>\n");
    // The framework's decoder reads the wrapped text back.
    std::string text = levelpacks::wrapFlowPack(more);
    // Drops the 7 characters of the opening line and the last 9, a line feed and the closing line.
    // The feed after character 76 stays in, so the decoder has to skip it.
    std::string base64 = text.substr(7, text.size() - 7 - 9);
    std::vector<unsigned char> decoded(static_cast<size_t>(zen_base64_decode_len(base64.c_str())));
    // The first size is worked out from the text before decoding; this one cuts the buffer to the
    // count the decoder returns.
    decoded.resize(static_cast<size_t>(zen_base64_decode(decoded.data(), base64.c_str())));
    EXPECT_EQ(decoded, more);
}

TEST(LevelpackGenerator, UnblockPackText) {
    // The rows of a board are joined by commas, and keys count from 0001 in the order given.
    const std::string text = levelpacks::unblockPackText({{{"AAB", "CCD"}}, {{"EEF"}}});
    EXPECT_NE(text.find("<key>0001</key>\n\t<string>AAB,CCD</string>"), std::string::npos);
    EXPECT_NE(text.find("<key>0002</key>\n\t<string>EEF</string>"), std::string::npos);
}

}  // namespace
