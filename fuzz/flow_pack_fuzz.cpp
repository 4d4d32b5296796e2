// The flow puzzle's level records and indexed packs. The input's first byte chooses: even, the
// rest is one decoded record; odd, the rest is an indexed pack file (a table of offset and
// length pairs, then XORed records). A board read from either keeps its rule: every circle
// sits on its own cell of the board and belongs to a pair of that colour, and every path runs
// through neighbouring cells back to the circle it started from; the recorded touches played on
// the board keep that rule after every touch.
#include "fuzz_support.h"
#include "layout/zen_resource_file_cache.h"
#include "puzzle/FlowBoard.h"
#include "trellis/base/ref.h"

namespace {

void checkBoard(const FlowBoard* board) {
    const int wh = board->getWH();
    FUZZ_CHECK(wh >= 2 && wh <= 15, "a board is 2 to 15 cells wide");
    FUZZ_CHECK(board->getGrids()->items.size() == static_cast<size_t>(wh) * wh,
               "a board has wh x wh cells");
    for (auto* item : board->getPairs()->items) {
        auto* pair = static_cast<FlowCirclePair*>(item);
        for (FlowCircle* circle : {pair->getOne(), pair->getTwo()}) {
            FUZZ_CHECK(circle && circle->getPair() == pair, "a pair's circles belong to it");
            FlowGrid* cell = circle->getGrid();
            FUZZ_CHECK(cell && board->findGrid(cell->getX(), cell->getY()) == cell,
                       "a circle lies on a cell of the board");
            FUZZ_CHECK(cell->getCircle() == circle, "a circle's cell holds it");
        }
    }
    for (auto* item : board->getGrids()->items) {
        auto* cell = static_cast<FlowGrid*>(item);
        if (FlowGrid* next = cell->getNext()) {
            FUZZ_CHECK(next->getPrev() == cell, "a path's next cell points back");
            FUZZ_CHECK(cell->getIsNearWith(next), "a path moves to a neighbour");
            FUZZ_CHECK(next->getTopPrev() == cell->getTopPrev(), "a path has one start");
        }
        if (FlowGrid* start = cell->getTopPrev()) {
            FUZZ_CHECK(start->getIsCircle(), "a path starts at a circle");
            const FlowGrid* walk = cell;
            for (int steps = 0; walk != start; ++steps) {
                FUZZ_CHECK(steps <= wh * wh && walk->getPrev(), "a path leads back to its start");
                walk = walk->getPrev();
            }
        }
    }
}

void play(FlowBoard* board, trellis::Array* steps) {
    if (!steps) return;
    for (auto* item : steps->items) {
        auto* step = static_cast<FlowStep*>(item);
        if (step->getIsDown()) board->touch_begin(step->getX(), step->getY());
        if (step->getIsMove()) board->touch_move(step->getX(), step->getY());
        if (step->getIsUp()) board->touch_end(step->getX(), step->getY());
        checkBoard(board);
    }
    board->getIsWin();
    board->drawString("fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    if (size == 0) return 0;
    trellis::AutoreleasePool pool;
    const uint8_t* rest = data + 1;
    const int length = static_cast<int>(size - 1);
    if (data[0] % 2 == 0) {
        FlowBoard* board = FlowBoard::load_board_from_data(rest, length);
        trellis::Array* steps = FlowBoard::load_step_from_data(rest, length);
        if (!board) return 0;
        FUZZ_CHECK(steps != nullptr, "a record that gives a board gives its steps");
        checkBoard(board);
        play(board, steps);
        return 0;
    }
    const std::string path = pomaria::fuzz::scratchFolder() + "/pack.dat";
    pomaria::fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(rest), size - 1));
    zen_remove_resource_file_cache(path.c_str());
    for (int n = 1; n <= 4; ++n) {
        int recordLength = -1;
        unsigned char* record = zen_load_level_data(path.c_str(), n - 1, &recordLength);
        FUZZ_CHECK(record ? recordLength >= 0 && recordLength <= length : recordLength == 0,
                   "a record lies inside its pack");
        std::free(record);
        FlowBoard* board = FlowBoard::load2kboard(path.c_str(), n);
        if (!board) continue;
        checkBoard(board);
        play(board, FlowBoard::load2kstep(path.c_str(), n));
    }
    zen_remove_resource_file_cache(path.c_str());
    return 0;
}
