// Board generation on the hardest case the game asks for (9 x 9, three kinds) beside its floor:
// the same number of draws from the same seed, which Map cannot skip without changing the
// stream that every later draw of the game sees.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/rand2.h"
#include "board/Page_boardData.h"
#include "support/zen_random.h"

namespace {

constexpr unsigned kSeed = 20130305;

// Counts the draws Map(3) takes from kSeed by running its definition step by step, and checks
// the count against Map itself: both must leave the generator at the same place.
long drawsOfMapFromSeed() {
    static const long count = [] {
        Page_boardData board(9);
        zen_srand(kSeed);
        long draws = 0;
        do {
            board.RandomMap(3);
            draws += 81;
        } while (board.checkDeathLock() == 0 || board.Checkboard() == 0);
        draws += 1 + 2 * static_cast<long>(rand2() % 3);  // Dighole: count, then two per round

        zen_srand(kSeed);
        for (long i = 0; i < draws; ++i) rand2();
        unsigned afterDraws = zen_rand();
        zen_srand(kSeed);
        board.Map(3);
        if (zen_rand() != afterDraws) {
            std::fprintf(stderr, "draw count of Map does not match its definition\n");
            std::abort();
        }
        return draws;
    }();
    return count;
}

void BM_MapNineThreeKinds(benchmark::State& state) {
    const long draws = drawsOfMapFromSeed();
    Page_boardData board(9);
    for (auto _ : state) {
        zen_srand(kSeed);
        board.Map(3);
        benchmark::DoNotOptimize(board.cells);
    }
    state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_MapNineThreeKinds)->Unit(benchmark::kMillisecond);

void BM_MapNineThreeKindsDrawsOnly(benchmark::State& state) {
    const long draws = drawsOfMapFromSeed();
    for (auto _ : state) {
        zen_srand(kSeed);
        for (long i = 0; i < draws; ++i) benchmark::DoNotOptimize(rand2());
    }
    state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_MapNineThreeKindsDrawsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
