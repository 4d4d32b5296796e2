// Flow level records and packs: parsing, the built-in pack replayed level by level, the
// indexed packs, the "flow20k.dat" builder, and damaged packs.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "layout/zen_resource_file_cache.h"
#include "puzzle/FlowBoard.h"
#include "puzzle_test_support.h"

namespace {

using puzzletest::Bytes;

using zen_level_pack::writeLe32;
using zen_level_pack::xorRecord;

using puzzletest::replay;

// Every down is followed by moves and one up, and each path's cells step between neighbours
// and number at least three.
void expectStepsAreWholePaths(trellis::Array* steps, size_t pairs) {
    // The ASSERTs here leave only this helper, not the calling test, which goes on after a
    // failure. A down that never gets its up is not counted, so the final comparison with the
    // number of pairs catches it.
    size_t paths = 0, cells = 0;
    int lastX = -1, lastY = -1;
    for (auto* item : steps->items) {
        auto* step = static_cast<FlowStep*>(item);
        if (step->getIsDown()) {
            cells = 1;
        } else if (step->getIsMove()) {
            ++cells;
            // The distances in x and y must add up to 1, which rules out diagonals, jumps and
            // staying put. The previous position is kept from every step, so the first move is
            // measured from the down.
            ASSERT_EQ(std::abs(step->getX() - lastX) + std::abs(step->getY() - lastY), 1);
        } else {
            ASSERT_GE(cells, 3u);
            ++paths;
        }
        lastX = step->getX();
        lastY = step->getY();
    }
    EXPECT_EQ(paths, pairs);
}

// ---- Records ------------------------------------------------------------------------------

TEST(FlowRecord, BoardAndStepsFromOneRecord) {
    trellis::AutoreleasePool pool;
    // Entries are four bytes with the type first. A pair packs its first circle into one byte,
    // column in the low half and row in the high half, so 0x21 is (1,2); the second circle takes a
    // byte for each coordinate. A step has a one-byte column and a two-byte row, low byte first,
    // so 0x02, 0x01 is 258. Pairs and steps may be mixed, as each loader passes over the other's
    // entries, and steps are not held to the board's size.
    const Bytes record = {
        0,    5,    2,    0,     // header: size 5
        1,    0x21, 4,    3,     // pair (1,2)-(4,3)
        9,    1,    2,    3,     // unknown type: skipped
        3,    7,    0x02, 0x01,  // move (7, 258)
        1,    0x40, 0,    0,     // pair (0,4)-(0,0)
        2,    1,    2,    0,     // down (1,2)
        0xFF, 1,    1,    1,     // type −1: skipped
        4,    255,  0xFF, 0xFF,  // up (255, 65535)
    };
    FlowBoard* board =
        FlowBoard::load_board_from_data(record.data(), static_cast<int>(record.size()));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->getWH(), 5);
    ASSERT_EQ(board->getPairs()->items.size(), 2u);
    auto* first = static_cast<FlowCirclePair*>(board->getPairs()->items.at(0));
    auto* second = static_cast<FlowCirclePair*>(board->getPairs()->items.at(1));
    EXPECT_EQ(first->getColor(), 1);
    EXPECT_EQ(first->getOne()->getGrid(), board->findGrid(1, 2));
    EXPECT_EQ(first->getTwo()->getGrid(), board->findGrid(4, 3));
    EXPECT_EQ(second->getColor(), 2);
    EXPECT_EQ(second->getOne()->getGrid(), board->findGrid(0, 4));
    EXPECT_EQ(second->getTwo()->getGrid(), board->findGrid(0, 0));

    trellis::Array* steps =
        FlowBoard::load_step_from_data(record.data(), static_cast<int>(record.size()));
    ASSERT_NE(steps, nullptr);
    std::vector<std::string> texts;
    for (auto* item : steps->items) texts.push_back(static_cast<FlowStep*>(item)->description());
    EXPECT_EQ(texts, (std::vector<std::string>{"move:(7,258)", "down:(1,2)", "up:(255,65535)"}));
    // Only the first length bytes count.
    FlowBoard* shorter = FlowBoard::load_board_from_data(record.data(), 8);
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(shorter->getPairs()->items.size(), 1u);
}

struct BadRecord {
    const char* name;
    Bytes bytes;
    int length;  // −1: the whole record
};

class FlowBadRecord : public ::testing::TestWithParam<BadRecord> {};

TEST_P(FlowBadRecord, GivesNullAndALogLine) {
    trellis::AutoreleasePool pool;
    const BadRecord& c = GetParam();
    // Only −1 stands for the whole record; other negative lengths, such as the −4 in the table,
    // are passed on as they are.
    const int length = c.length == -1 ? static_cast<int>(c.bytes.size()) : c.length;
    puzzletest::LogCapture log;
    // An empty vector may return any pointer from data(), so the null case passes nullptr
    // explicitly.
    EXPECT_EQ(FlowBoard::load_board_from_data(c.bytes.empty() ? nullptr : c.bytes.data(), length),
              nullptr);
    EXPECT_FALSE(log.lines.empty());
}

// Each row breaks one rule: a non-null pointer, a positive length in whole entries of four, a size
// within limits, circles on the board and one circle to a cell. On a board of size 4 the valid
// coordinates are 0 to 3, so 0x04 puts the first circle at column 4 and 0x40 puts it at row 4. In
// the row with both circles on one cell, 0x21 unpacks to (1,2), the same cell as the plain bytes
// 1, 2.
const BadRecord kBadRecords[] = {
    {"Null", {}, 4},
    {"Empty", {0, 4, 0, 0}, 0},
    {"NegativeLength", {0, 4, 0, 0}, -4},
    {"NotWholeEntries", {0, 4, 0, 0, 1, 0}, -1},
    {"ShorterThanOneEntry", {0, 4, 0}, -1},
    {"SizeOne", {0, 1, 0, 0}, -1},
    {"SizeSixteen", {0, 16, 0, 0}, -1},
    {"FirstCircleColumnOutside", {0, 4, 0, 0, 1, 0x04, 0, 0}, -1},
    {"FirstCircleRowOutside", {0, 4, 0, 0, 1, 0x40, 0, 0}, -1},
    {"SecondCircleColumnOutside", {0, 4, 0, 0, 1, 0x00, 4, 0}, -1},
    {"SecondCircleRowOutside", {0, 4, 0, 0, 1, 0x00, 0, 200}, -1},
    {"BothCirclesOfAPairOnOneCell", {0, 4, 0, 0, 1, 0x21, 1, 2}, -1},
    {"TwoPairsSharingACell", {0, 4, 0, 0, 1, 0x00, 3, 3, 1, 0x10, 3, 3}, -1},
};

INSTANTIATE_TEST_SUITE_P(Damaged, FlowBadRecord, ::testing::ValuesIn(kBadRecords),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FlowRecord, StepsOfAMalformedRecordAreNull) {
    trellis::AutoreleasePool pool;
    puzzletest::LogCapture log;
    const Bytes bytes = {0, 4, 0, 0, 2, 1};
    EXPECT_EQ(FlowBoard::load_step_from_data(bytes.data(), 6), nullptr);
    EXPECT_EQ(FlowBoard::load_step_from_data(nullptr, 4), nullptr);
    EXPECT_EQ(FlowBoard::load_step_from_data(bytes.data(), 0), nullptr);
    // A record whose size is damaged still gives its steps: they carry no board.
    const Bytes big = {0, 99, 0, 0, 2, 1, 1, 0};
    trellis::Array* steps = FlowBoard::load_step_from_data(big.data(), 8);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->items.size(), 1u);
}

// ---- Indexed pack files -------------------------------------------------------------------

// An indexed image of the records (stored XORed), as combine_20000 writes it.
Bytes indexedImage(std::vector<Bytes> records) {
    // The records are taken by value, so the XOR changes this function's copies and the caller's
    // plain bytes can still be compared afterwards.
    for (Bytes& record : records) xorRecord(record.data(), record.size());
    return zen_level_pack::buildIndexedImage(records);
}

TEST(FlowIndexedPack, LoadLevelDataUndoesTheXorOnACopy) {
    trellis::AutoreleasePool pool;
    puzzletest::ScratchFolder scratch;
    // Long enough that the XOR wraps past byte 255.
    Bytes big(300 * 4, 0);
    big[1] = 3;
    const Bytes small = {0, 2, 0, 0, 1, 0x10, 1, 1};
    const std::string file = scratch.file("pack.dat");
    // The small record comes first and the big one second. zen_load_level_data counts from 0, so
    // index 1 is the big one, while load2kboard counts from 1, so level 1 is the small one.
    const Bytes image = indexedImage({small, big});
    puzzletest::writeFile(file, image);
    int length = -1;
    unsigned char* record = zen_load_level_data(file.c_str(), 1, &length);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(length, static_cast<int>(big.size()));
    EXPECT_TRUE(std::equal(big.begin(), big.end(), record));
    // The record is a separate allocation that belongs to the caller, who has to release it with
    // free.
    std::free(record);
    // The cached file keeps its stored bytes.
    ZenFileCache cached = zen_get_resource_file_cache(file.c_str());
    ASSERT_EQ(cached.length, static_cast<int>(image.size()));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), cached.data));

    FlowBoard* board = FlowBoard::load2kboard(file.c_str(), 1);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->getWH(), 2);
    EXPECT_EQ(static_cast<FlowCirclePair*>(board->getPairs()->items.at(0))->getOne()->getGrid(),
              board->findGrid(0, 1));
    zen_remove_resource_file_cache(file.c_str());
}

struct BadIndex {
    const char* name;
    int index;
    uint32_t offset;  // written into entry 0 unless kKeep
    uint32_t length;
};
// Marks a field that is left as built. A row can therefore not test this very value as an offset
// or length.
constexpr uint32_t kKeep = 0xFFFFFFFFu;

class FlowBadIndex : public ::testing::TestWithParam<BadIndex> {};

TEST_P(FlowBadIndex, GivesNullAndALogLine) {
    trellis::AutoreleasePool pool;
    const BadIndex& c = GetParam();
    puzzletest::ScratchFolder scratch;
    Bytes image = indexedImage({{0, 4, 0, 0}, {0, 5, 0, 0}});
    // An index entry is eight bytes, the offset first and the length at byte 4, both low byte
    // first. Entry 0 starts the file, so these writes damage the first record's entry.
    if (c.offset != kKeep) writeLe32(&image[0], c.offset);
    if (c.length != kKeep) writeLe32(&image[4], c.length);
    const std::string file = scratch.file("bad.dat");
    puzzletest::writeFile(file, image);
    puzzletest::LogCapture log;
    // Starts at a value other than 0, so the check below proves that a failed load clears it.
    int length = 7;
    EXPECT_EQ(zen_load_level_data(file.c_str(), c.index, &length), nullptr);
    EXPECT_EQ(length, 0);
    // The level loaders count from 1, so adding one makes them reach the same entry as the call
    // above; index −1 becomes level 0.
    EXPECT_EQ(FlowBoard::load2kboard(file.c_str(), c.index + 1), nullptr);
    EXPECT_EQ(FlowBoard::load2kstep(file.c_str(), c.index + 1), nullptr);
    EXPECT_FALSE(log.lines.empty());
    zen_remove_resource_file_cache(file.c_str());
}

// The image is 24 bytes: two entries of 8, then two records of 4. Entry 3 would start at byte 24,
// past the end. The first record begins at 16, so a length of 9 reaches 25, one byte too far. The
// two huge values check for overflow: 16 + 0xFFFFFFF0 and 0xFFFFFFFC + 4 both come to 0 in 32
// bits, which would look as if the record fitted.
const BadIndex kBadIndexes[] = {
    {"NegativeIndex", -1, kKeep, kKeep},
    {"EntryPastTheTable", 3, kKeep, kKeep},  // the records' bytes are too few for entry 3
    {"EntryPastTheFile", 100, kKeep, kKeep},
    {"OffsetPastTheEnd", 0, 1000, kKeep},
    {"LengthPastTheEnd", 0, kKeep, 9},
    {"HugeLength", 0, kKeep, 0xFFFFFFF0u},
    {"HugeOffset", 0, 0xFFFFFFFCu, 4},
};

INSTANTIATE_TEST_SUITE_P(Damaged, FlowBadIndex, ::testing::ValuesIn(kBadIndexes),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FlowIndexedPack, MissingFileGivesNull) {
    trellis::AutoreleasePool pool;
    puzzletest::LogCapture log;
    int length = 5;
    EXPECT_EQ(zen_load_level_data("no-such-pack.dat", 0, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(FlowBoard::load2kboard("no-such-pack.dat", 1), nullptr);
    EXPECT_FALSE(log.lines.empty());
    zen_remove_resource_file_cache("no-such-pack.dat");
}

TEST(FlowIndexedPack, RandomDamageNeverReadsOutside) {
    // Every byte of a small pack flipped at random, and every truncation: a read either gives
    // a well-formed result or null; AddressSanitizer watches the rest.
    trellis::AutoreleasePool pool;
    puzzletest::ScratchFolder scratch;
    const Bytes image =
        indexedImage({{0, 4, 2, 0, 1, 0x00, 3, 0, 1, 0x01, 3, 1, 2, 0, 0, 0, 3, 1, 0, 0},
                      {0, 3, 1, 0, 1, 0x00, 2, 2, 4, 2, 2, 0}});
    const std::string file = scratch.file("fuzz.dat");
    puzzletest::LogCapture quiet;
    // The fixed seed makes a failing round come back the same way on the next run.
    std::mt19937 rng(99);
    int loaded = 0;
    for (int round = 0; round < 600; ++round) {
        Bytes damaged = image;
        // The first rounds cut the image to each length from 0 up to one byte short of whole; the
        // rest keep the length and overwrite one to four bytes at random.
        if (round < static_cast<int>(image.size())) {
            damaged.resize(static_cast<size_t>(round));  // every truncation
        } else {
            for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
                damaged[rng() % damaged.size()] = static_cast<unsigned char>(rng());
        }
        puzzletest::writeFile(file, damaged);
        // The cache is keyed by file name, which stays the same each round, so without this the
        // loaders could go on reading an earlier round's bytes.
        zen_remove_resource_file_cache(file.c_str());
        trellis::AutoreleasePool inner;
        // Levels 1 and 2 are the two records; 0 and 3 lie just outside and have to be refused
        // whatever the damage.
        for (int n = 0; n <= 3; ++n) {
            FlowBoard* board = FlowBoard::load2kboard(file.c_str(), n);
            trellis::Array* steps = FlowBoard::load2kstep(file.c_str(), n);
            if (board && steps) {
                replay(board, steps);  // touches outside the board are refused, never followed
                ++loaded;
            }
        }
    }
    zen_remove_resource_file_cache(file.c_str());
    // Without this the test could pass with every load refused and no damaged level ever replayed.
    EXPECT_GT(loaded, 0) << "some damage leaves a readable record";
}

// ---- The built-in pack and the packs the build makes ---------------------------------------

TEST(FlowPacks, EveryBuiltInLevelReplaysToAWinAndThePackStaysAsStored) {
    PUZZLE_REQUIRE_PACKS();
    const Bytes image = puzzletest::decodePackText(
        puzzletest::readFile(std::string(POMARIA_RESOURCE_DIR) + "/flow.bin"));
    ASSERT_GT(image.size(), 5000u * 8);
    auto expectImageAsStored = [&image] {
        int length = 0;
        const unsigned char* held = zen_flow_pack_image(&length);
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(static_cast<size_t>(length), image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), held)) << "the pack image changed";
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reads what the first left behind
        for (int size = 4; size <= 8; ++size) {
            // Higher than the number of pairs a board can hold, since even 8 × 8 has room for just
            // 32, so the first level always passes. It starts again for each size because only
            // levels of one size are compared.
            size_t lastPairs = 100;
            for (int level = 1; level <= 1000; ++level) {
                trellis::AutoreleasePool pool;
                SCOPED_TRACE("size " + std::to_string(size) + " level " + std::to_string(level));
                FlowBoard* board = FlowBoard::load_board(size, level);
                trellis::Array* steps = FlowBoard::load_step(size, level);
                ASSERT_NE(board, nullptr);
                ASSERT_NE(steps, nullptr);
                ASSERT_EQ(board->getWH(), size);
                if (pass == 0 && size == 4 && level == 1) expectImageAsStored();  // the first read
                // The same record read straight from the file.
                Bytes record =
                    puzzletest::recordOf(image, static_cast<size_t>(1000 * (size - 4) + level - 1));
                xorRecord(record.data(), record.size());
                FlowBoard* direct =
                    FlowBoard::load_board_from_data(record.data(), static_cast<int>(record.size()));
                ASSERT_NE(direct, nullptr);
                // Compared before the replay, which draws paths on one of the two boards and would
                // make the pictures differ.
                ASSERT_EQ(board->drawString(nullptr), direct->drawString(nullptr));
                const size_t pairs = board->getPairs()->items.size();
                ASSERT_LE(pairs, lastPairs) << "difficulty grows: pairs never increase";
                lastPairs = pairs;
                expectStepsAreWholePaths(steps, pairs);
                // Shows that the win further down comes from the replayed steps and not from the
                // board as loaded.
                EXPECT_FALSE(board->getIsWin());
                replay(board, steps);
                ASSERT_TRUE(board->getIsWin());
            }
        }
        expectImageAsStored();
    }
}

// Clears cwd for the test and restores it afterwards (combine_20000 writes there).
class InFolder {
public:
    // The old folder is stored before the change, and the destructor goes back to it however the
    // scope is left, so later tests do not run inside a scratch folder.
    explicit InFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

TEST(FlowPacks, Combine20000ShufflesEachSizeAndEveryRecordReplaysToAWin) {
    PUZZLE_REQUIRE_PACKS();
    puzzletest::ScratchFolder scratch;
    {
        InFolder in(scratch.path());
        combine_20000();
    }
    const std::string file = scratch.file("flow20k.dat");
    const Bytes combined = puzzletest::readFile(file);
    ASSERT_GT(combined.size(), 160000u);
    // The index has 20000 entries of 8 bytes, and the first record follows directly after it at
    // byte 160000.
    EXPECT_EQ(zen_level_pack::readLe32(combined.data()), 160000u);
    // Each group of 4000 holds exactly the records of its size from the four packs.
    std::vector<Bytes> packs;
    for (int pack = 1; pack <= 4; ++pack)
        packs.push_back(puzzletest::decodePackText(puzzletest::readFile(
            std::string(POMARIA_RESOURCE_DIR) + "/flow_" + std::to_string(pack) + ".plist")));
    for (int size = 4; size <= 8; ++size) {
        std::vector<Bytes> expected, actual;
        for (const Bytes& image : packs)
            for (int level = 0; level < 1000; ++level)
                expected.push_back(
                    puzzletest::recordOf(image, static_cast<size_t>(1000 * (size - 4) + level)));
        for (int i = 0; i < 4000; ++i)
            actual.push_back(
                puzzletest::recordOf(combined, static_cast<size_t>(4000 * (size - 4) + i)));
        // Records are shuffled within a size, so both lists are sorted before comparing. That
        // ignores the order but still catches a record that is lost, repeated or moved to another
        // size. Both sides hold the stored, XORed bytes, so nothing has to be decoded.
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        ASSERT_EQ(actual, expected) << "size " << size;
    }
    for (int n = 1; n <= 20000; ++n) {
        trellis::AutoreleasePool pool;
        SCOPED_TRACE("level " + std::to_string(n));
        FlowBoard* board = FlowBoard::load2kboard(file.c_str(), n);
        trellis::Array* steps = FlowBoard::load2kstep(file.c_str(), n);
        ASSERT_NE(board, nullptr);
        ASSERT_NE(steps, nullptr);
        // Levels 1 to 4000 are size 4 and level 4001 is the first of size 5; level 20000 gives 4 +
        // 19999 / 4000 = 8.
        ASSERT_EQ(board->getWH(), 4 + (n - 1) / 4000);
        replay(board, steps);
        ASSERT_TRUE(board->getIsWin());
    }
    zen_remove_resource_file_cache(file.c_str());
}

struct DamagedPack {
    const char* name;
    void (*damage)(Bytes& text);
};

class FlowDamagedPack : public ::testing::TestWithParam<DamagedPack> {};

TEST_P(FlowDamagedPack, Combine20000WritesNothing) {
    PUZZLE_REQUIRE_PACKS();
    puzzletest::ScratchFolder scratch;
    // Only the third pack is damaged, so the other three are good and the whole build must still
    // be given up.
    Bytes text = puzzletest::readFile(std::string(POMARIA_RESOURCE_DIR) + "/flow_3.plist");
    GetParam().damage(text);
    // The damaged copy is found before the generated one.
    puzzletest::writeFile(scratch.path() / "flow_3.plist", text);
    trellis::FileUtils::shared().setSearchPaths({scratch.path().string()});
    puzzletest::LogCapture log;
    {
        InFolder in(scratch.path());
        combine_20000();
    }
    // The search paths are shared by the whole process, so they are reset before the checks and a
    // failure here cannot affect later tests.
    trellis::FileUtils::shared().setSearchPaths({});
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "flow20k.dat"));
    EXPECT_FALSE(log.lines.empty());
}

// Applies the damage to the decoded image and encodes it again, so the text around it stays well
// formed and the fault is met only when the image itself is examined.
void reencode(Bytes& text, void (*change)(Bytes& image)) {
    Bytes image = puzzletest::decodePackText(text);
    change(image);
    std::string again = puzzletest::encodePackText(image);
    text.assign(again.begin(), again.end());
}

// The first three rows break the text, the last three the image inside it. 5000 * 8 bytes is
// exactly the index with no records after it. Entry 4321 belongs to size 8, level 322, so the
// damage is far from the start and is found only if every entry is checked; its new offset still
// fits a signed 32-bit number but lies far past the end.
const DamagedPack kDamagedPacks[] = {
    {"NoEndMarker", [](Bytes& t) { t.resize(t.size() - 12); }},
    {"NoStartMarker", [](Bytes& t) { t.erase(t.begin(), t.begin() + 3); }},
    {"Empty", [](Bytes& t) { t.clear(); }},
    {"TruncatedImage", [](Bytes& t) { reencode(t, [](Bytes& i) { i.resize(i.size() / 2); }); }},
    {"TableOnly", [](Bytes& t) { reencode(t, [](Bytes& i) { i.resize(5000 * 8); }); }},
    {"RecordPastTheEnd",
     [](Bytes& t) { reencode(t, [](Bytes& i) { writeLe32(&i[8 * 4321], 0x7FFFFFF0u); }); }},
};

INSTANTIATE_TEST_SUITE_P(Damaged, FlowDamagedPack, ::testing::ValuesIn(kDamagedPacks),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
