// One level played by the player bot without drawing: the game launched headless on the
// virtual clock from a fresh data folder, the bot taking it from the title through the map and
// the intro to level 1's end, through the real touch path. The clock start is fixed, so every
// iteration plays the same game.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "bot/player_bot.h"
#include "headless/headless_driver.h"
#include "script/headless_game.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace {

constexpr int64_t kClockStartUs = 1767225600000000;  // the committed demo's clock start

void BM_BotLevel(benchmark::State& state) {
    auto& files = trellis::FileUtils::shared();
    files.setResourceRoot(trellis::FileUtils::resourceRootFromEnvironment(POMARIA_RESOURCE_DIR));
    if (!files.fileExists("play.plist")) {
        state.SkipWithError("no generated resources (play.plist)");
        return;
    }
    std::FILE* lines = std::fopen("/dev/null", "w");  // the bot's JSON lines are not wanted
    if (!lines) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = (std::filesystem::temp_directory_path() / "bench-bot-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            state.SkipWithError("no temporary folder");
            break;
        }
        files.setWritablePath(folder);
        trellis::SettingsStore::closeShared();
        state.ResumeTiming();
        int status = 1;
        {
            pomaria::host::HeadlessGame game(720, 1280, kClockStartUs);
            pomaria::host::BotOptions options;
            options.levels = 1;
            options.render = false;
            options.clockStartUs = kClockStartUs;
            if (game.launched()) {
                pomaria::host::PlayerBot bot(game.driver(), lines, options);
                status = bot.run();
            }
            frames += game.driver().framesStepped();
        }
        state.PauseTiming();
        trellis::SettingsStore::closeShared();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        state.ResumeTiming();
        if (status != 0) {
            state.SkipWithError("the bot did not pass level 1");
            break;
        }
    }
    std::fclose(lines);
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["simulated s"] = benchmark::Counter(
        static_cast<double>(frames) / pomaria::host::HeadlessDriver::kFramesPerSecond,
        benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BotLevel)->Unit(benchmark::kMillisecond);

}  // namespace
