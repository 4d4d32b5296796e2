// One swap on a 9 x 9 play page through its whole cascade, until the board waits for the
// player again: headless, on the virtual clock, without drawing. Each iteration opens a fresh
// page on the same board (not timed) so that every move starts from the same place; the clock
// start is fixed, so the refills and with them the cascades repeat from run to run. The
// argument is the record's sound switch: with sound on, every landing fruit also plays and
// saves the record, as the game does by default.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "script/play_frame_capture.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace {

constexpr int kSide = 9;
constexpr int kLevel = 91;
constexpr int kMaxFrames = 60 * 60;  // a move that has not settled in a minute is a fault

void BM_PlayMove(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "bench-play-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto& files = trellis::FileUtils::shared();
    files.setResourceRoot(trellis::FileUtils::resourceRootFromEnvironment(POMARIA_RESOURCE_DIR));
    files.setWritablePath(folder);
    if (!files.fileExists("play.plist")) {
        state.SkipWithError("no generated resources (play.plist)");
        return;
    }
    pomaria::host::HeadlessDriver driver;
    for (const char* sheet :
         {"main.plist", "play.plist", "tmp.plist", "props.plist", "particle.plist"})
        zen_reg_plist(sheet, -1, -1);
    PageData::shareInstance()->reset();
    PageData::intField(PageData::kCurrentLevel) = kLevel;
    PageData::levelEntry(PageData::kLevelBoardSize, kLevel) = kSide;
    PageData::levelEntry(PageData::kLevelMoves, kLevel) = 1000000;
    PageData::levelEntry(PageData::kLevelGoal, kLevel) = 1;
    PageData::intField(PageData::kUnlockedItems) = 0x7F;
    PageData::byteField(PageData::kSoundOn) = static_cast<uint8_t>(state.range(0));
    Page_play::setBoardPreset(pomaria::host::cascadingBoard);

    long frames = 0, cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZenScene* scene = Page_play::__scene1();
        Page_play* page = Page_play::of(scene);
        if (driver.director().runningScene())
            driver.director().replaceScene(scene);
        else
            driver.director().runWithScene(scene);
        driver.advance(4.5);  // drop-in and banner
        const int scoreBefore = page->score;
        state.ResumeTiming();

        const trellis::Vec2 from = page->cellCentre(5, 2);
        driver.touchDown(0, from);
        driver.touchMove(0, from + trellis::Vec2(0.f, page->GetSMallSize().height));
        driver.touchUp(0, from + trellis::Vec2(0.f, page->GetSMallSize().height));
        int run = 0;
        do {
            run += driver.stepFrames(1);
        } while (!page->isWaitingForPlayer() && run < kMaxFrames);
        frames += run;
        cells += (page->score - scoreBefore) / Page_play::kPointsPerCell;
        if (run >= kMaxFrames) state.SkipWithError("the move did not settle");
        if (page->score == scoreBefore) state.SkipWithError("the swap made no line");
    }
    state.counters["frames/move"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["cells scored/move"] =
        benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
    Page_play::setBoardPreset(nullptr);
    trellis::SettingsStore::closeShared();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_PlayMove)->Arg(0)->Arg(1)->ArgName("sound")->Unit(benchmark::kMillisecond);

}  // namespace
