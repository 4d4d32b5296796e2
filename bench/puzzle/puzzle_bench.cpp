// Loading and replaying the flow packs, reading the unblock tips, and solving the whole
// unblock pack with the breadth-first solver.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "puzzle/FlowBoard.h"
#include "puzzle/UnblockBoard.h"
#include "trellis/base/ref.h"
#include "trellis/services/file_utils.h"
#include "unblock_solver.h"

namespace {

bool usePacks(benchmark::State& state) {
    // The root must be set before the lookups below, which go through the same shared FileUtils.
    // On failure the state is already marked as skipped, so callers just return.
    trellis::FileUtils::shared().setResourceRoot(POMARIA_RESOURCE_DIR);
    if (trellis::FileUtils::shared().fileExists("flow.bin") &&
        trellis::FileUtils::shared().fileExists("unblock.bin"))
        return true;
    state.SkipWithError("the level packs were not generated");
    return false;
}

// The start board strings of every level of unblock.bin.
std::vector<std::string> unblockStarts() {
    std::ifstream in(std::string(POMARIA_RESOURCE_DIR) + "/unblock.bin");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> starts;
    // The tag is 8 characters long, so a tag at offset 100 yields the 19 characters from offset
    // 108. If the file cannot be opened, the text is empty and so is the result.
    for (size_t at = text.find("<string>"); at != std::string::npos;
         at = text.find("<string>", at + 1))
        starts.push_back(text.substr(at + 8, 19));
    return starts;
}

void BM_FlowLoadAndReplayAllLevels(benchmark::State& state) {
    if (!usePacks(state)) return;
    for (auto _ : state) {
        int won = 0;
        // Five sizes of 1000 levels each make the 5000 items an iteration reported below.
        for (int size = 4; size <= 8; ++size)
            for (int level = 1; level <= 1000; ++level) {
                // The board and its steps are held by plain pointers, valid only while this pool
                // lives. Draining it per level keeps 5000 levels' worth of objects from piling up.
                trellis::AutoreleasePool pool;
                FlowBoard* board = FlowBoard::load_board(size, level);
                trellis::Array* steps = FlowBoard::load_step(size, level);
                for (auto* item : steps->items) {
                    auto* step = static_cast<FlowStep*>(item);
                    // Each recorded step becomes one touch call, in the order stored. Down is
                    // tested before move, and a step that is neither ends the touch.
                    if (step->getIsDown())
                        board->touch_begin(step->getX(), step->getY());
                    else if (step->getIsMove())
                        board->touch_move(step->getX(), step->getY());
                    else
                        board->touch_end(step->getX(), step->getY());
                }
                // Each solved board adds 1, and the total gives the replay a result that the
                // compiler has to keep.
                won += board->getIsWin();
            }
        benchmark::DoNotOptimize(won);
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_FlowLoadAndReplayAllLevels)->Unit(benchmark::kMillisecond);

void BM_UnblockLoadTipsAllLevels(benchmark::State& state) {
    if (!usePacks(state)) return;
    // Counting the levels reads the whole pack, so it is done once, outside the timing. Level
    // numbers start at 1, hence the inclusive bound in the loop.
    const size_t levels = unblockStarts().size();
    for (auto _ : state) {
        size_t tips = 0;
        for (size_t level = 1; level <= levels; ++level) {
            trellis::AutoreleasePool pool;
            tips += UnblockBoard::loadTips(static_cast<int>(level))->items.size();
        }
        benchmark::DoNotOptimize(tips);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(levels));
}
BENCHMARK(BM_UnblockLoadTipsAllLevels)->Unit(benchmark::kMillisecond);

void BM_UnblockSolveWholePack(benchmark::State& state) {
    if (!usePacks(state)) return;
    // The boards are parsed before the timed loop, so the loop measures only the search.
    std::vector<std::pair<levelpacks::UnblockPuzzle, levelpacks::UnblockState>> puzzles;
    for (const std::string& start : unblockStarts())
        puzzles.push_back(*levelpacks::parseUnblockBoardString(start));
    for (auto _ : state) {
        size_t moves = 0;
        // The solver's result holds one entry more than the moves counted: 10 entries add 9.
        for (const auto& [puzzle, s] : puzzles)
            moves += levelpacks::solveUnblock(puzzle, s)->size() - 1;
        benchmark::DoNotOptimize(moves);
    }
    // One item is one puzzle, so the reported rate is puzzles solved per second, whatever the
    // number of moves each takes.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(puzzles.size()));
}
BENCHMARK(BM_UnblockSolveWholePack)->Unit(benchmark::kMillisecond);

}  // namespace
