// One real frame of the play page mid-cascade (9 x 9 board, HUD, prop bar, removal
// particles), recorded from the renderer while the headless game played it at 720 x 1280 with
// the game's RGBA 4444 textures, then drawn again and again: by the rasterizer with its best
// row loops and with the baseline loops forced, and by pixman on its fast formats (the peer;
// 4444 textures widened to 8888 copies for it, tint as an alpha mask or as our tint-then-over).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "headless/headless_driver.h"
#include "script/play_frame_capture.h"
#include "support/pixman_peer.h"
#include "trellis/render/draw_list.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace {

using namespace trellis;
using pixman_peer::PeerFormat;
using pixman_peer::PeerTint;

// The frame, recorded once per program from a game run in a scratch data folder; null (with
// the reason) when the game could not get there.
struct Recorded {
    std::unique_ptr<pomaria::host::CapturedPlayFrame> frame;
    std::string error;
};

const Recorded& recorded() {
    static const Recorded r = [] {
        Recorded out;
        std::string folder =
            (std::filesystem::temp_directory_path() / "bench-game-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            out.error = "no temporary folder";
            return out;
        }
        auto& files = FileUtils::shared();
        files.setResourceRoot(FileUtils::resourceRootFromEnvironment(POMARIA_RESOURCE_DIR));
        files.setWritablePath(folder);
        if (!files.fileExists("play.plist")) {
            out.error = "no generated resources (play.plist)";
        } else {
            // The driver goes when the frame is recorded; the list keeps its textures.
            pomaria::host::HeadlessDriver driver(Size{720.f, 1280.f});
            auto frame = std::make_unique<pomaria::host::CapturedPlayFrame>();
            if (pomaria::host::capturePlayFrame(driver, *frame, out.error))
                out.frame = std::move(frame);
        }
        SettingsStore::closeShared();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        return out;
    }();
    return r;
}

// What the report shows of the list.
void countList(benchmark::State& state, const DrawList& list) {
    state.counters["quads"] = static_cast<double>(list.count(DrawList::Kind::Quad));
    state.counters["fills"] = static_cast<double>(list.count(DrawList::Kind::FillRect));
    state.counters["scissors"] = static_cast<double>(list.count(DrawList::Kind::EnableScissor));
    state.counters["particles"] = recorded().frame->particles;
}

void gameFrame(benchmark::State& state, RowLoops loops) {
    const Recorded& r = recorded();
    if (!r.frame) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const DrawList& list = r.frame->list;
    const RowLoops before = Renderer::rowLoops();
    Renderer::setRowLoops(loops);
    FrameBuffer frame(list.frameWidth(), list.frameHeight());
    Renderer renderer(frame, list.designViewport());
    for (auto _ : state) {
        list.replay(renderer);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(Renderer::rowLoopsName());
    Renderer::setRowLoops(before);
    countList(state, list);
}

void BM_GameFrame(benchmark::State& state) {
    gameFrame(state, RowLoops::Best);
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond);

// The same with the baseline row loops forced (no AVX2).
void BM_GameFrameBaseline(benchmark::State& state) {
    gameFrame(state, RowLoops::Baseline);
}
BENCHMARK(BM_GameFrameBaseline)->Unit(benchmark::kMillisecond);

void gameFramePixman(benchmark::State& state, PeerTint tint) {
    const Recorded& r = recorded();
    if (!r.frame) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const DrawList& list = r.frame->list;
    FrameBuffer frame(list.frameWidth(), list.frameHeight());
    pixman_peer::PixmanScene scene;
    pixman_peer::buildPixmanScene(list, frame, tint, PeerFormat::Argb, scene);
    pixman_image_t* dst = pixman_peer::frameImage(frame, PeerFormat::Argb);
    for (auto _ : state) {
        pixman_peer::drawWithPixman(scene, dst);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    // How far pixman's frame is from the one the game drew, for the report.
    FrameBuffer game(list.frameWidth(), list.frameHeight());
    std::copy(r.frame->pixels.begin(), r.frame->pixels.end(), game.data());
    const pixman_peer::FrameDistance d = pixman_peer::distance(frame, game);
    state.counters["meanDiff"] = d.mean;
    state.counters["maxDiff"] = d.max;
    countList(state, list);
}

// The peer on its fast formats, tint and opacity as an alpha-only mask.
void BM_GameFramePixman(benchmark::State& state) {
    gameFramePixman(state, PeerTint::AlphaOnly);
}
BENCHMARK(BM_GameFramePixman)->Unit(benchmark::kMillisecond);

// The peer on its fast formats doing our blend: tint, then over.
void BM_GameFramePixmanTinted(benchmark::State& state) {
    gameFramePixman(state, PeerTint::TintThenOver);
}
BENCHMARK(BM_GameFramePixmanTinted)->Unit(benchmark::kMillisecond);

}  // namespace
