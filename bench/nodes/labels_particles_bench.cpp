// Costs of the text and particle nodes that a play frame pays for: stepping and drawing a
// busy particle effect, making one from its file or from a template, and rendering a
// system-font label again after its text changed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "trellis/base/ref.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace {

using namespace trellis;

// A burst effect of 250 particles of 16 to 32 points, spreading and fading.
ParticleConfig burstConfig() {
    // Life runs from 0.7 to 1.3 seconds, averaging 1, so at 250 births a second the population
    // settles near the cap of 250.
    ParticleConfig c;
    c.mode = EmitterMode::Gravity;
    c.maxParticles = 250;
    c.life = 1.f;
    c.lifeVariance = 0.3f;
    c.emissionRate = 250.f;
    c.angleVariance = 180.f;
    c.startColor = {1.f, 0.8f, 0.2f, 1.f};
    c.endColor = {1.f, 0.2f, 0.f, 0.f};
    c.startSize = 24.f;
    c.startSizeVariance = 8.f;
    c.endSize = 8.f;
    c.endSpin = 180.f;
    c.gravityMode.speed = 120.f;
    c.gravityMode.speedVariance = 40.f;
    c.gravityMode.gravity = {0.f, -200.f};
    c.blendDestination = 1;  // additive
    return c;
}

// A system stepped until its room is full.
RefPtr<ParticleSystem> fullSystem() {
    RefPtr<ParticleSystem> system(ParticleSystem::createWithConfig(burstConfig()));
    // A fixed seed gives the update and draw benchmarks the same particles on every run.
    system->setSeed(1);
    system->setPosition(360, 640);
    // Births alone need about 60 steps (250 at 250 a second), but the shortest-lived particles die
    // after 0.7 seconds, so filling can take longer. The bound of 120 steps, two simulated
    // seconds, ends the loop even if the count never reaches the total.
    for (int i = 0; i < 120 && system->particleCount() < system->totalParticles(); ++i)
        system->update(1.f / 60.f);
    return system;
}

void BM_ParticleUpdate250(benchmark::State& state) {
    AutoreleasePool pool;
    RefPtr<ParticleSystem> system = fullSystem();
    for (auto _ : state) {
        system->update(1.f / 60.f);
        benchmark::DoNotOptimize(system->particles().data());
    }
    // This is the count after the last step, not an average over the run.
    state.counters["particles"] = system->particleCount();
}
BENCHMARK(BM_ParticleUpdate250);

void BM_ParticleDraw250(benchmark::State& state) {
    AutoreleasePool pool;
    RefPtr<ParticleSystem> system = fullSystem();
    FrameBuffer fb(720, 1280);
    Renderer renderer(fb, Rect(0, 0, 720, 1280));
    // The system is not stepped here, so every iteration draws the same particles. Nothing in the
    // loop clears the frame, so each draw blends over the one before.
    for (auto _ : state) {
        system->visit(renderer, AffineTransform::identity());
        benchmark::DoNotOptimize(fb.data());
    }
    state.counters["particles"] = system->particleCount();
}
BENCHMARK(BM_ParticleDraw250);

const std::string kSample =
    std::string(POMARIA_SAMPLES_DIR) + "/particle/gravity_embedded_gzip_png.plist";

void BM_ParticleCreateFromFile(benchmark::State& state) {
    if (!std::filesystem::exists(kSample)) {
        state.SkipWithError("samples folder absent");
        return;
    }
    for (auto _ : state) {
        // A pool per iteration lets each system go before the next is made, which puts its release
        // inside the timed work.
        AutoreleasePool pool;
        benchmark::DoNotOptimize(ParticleSystem::create(kSample));
    }
}
BENCHMARK(BM_ParticleCreateFromFile);

void BM_ParticleCloneFromTemplate(benchmark::State& state) {
    if (!std::filesystem::exists(kSample)) {
        state.SkipWithError("samples folder absent");
        return;
    }
    AutoreleasePool outer;
    // The file is read once, before timing starts. The outer pool and the RefPtr keep the template
    // alive while the inner pool drains after each clone.
    RefPtr<ParticleSystem> templ(ParticleSystem::create(kSample));
    for (auto _ : state) {
        AutoreleasePool pool;
        benchmark::DoNotOptimize(templ->clone());
    }
}
BENCHMARK(BM_ParticleCloneFromTemplate);

void BM_SystemLabelSetString(benchmark::State& state) {
    AutoreleasePool pool;
    RefPtr<LabelSystem> label(LabelSystem::create("0", "Arial", 36));
    int n = 0;
    for (auto _ : state) {
        // The text changes on every iteration, so no call can be answered with the previous
        // picture, and it stays four digits wide: n = 0 gives 1000, n = 8999 gives 9999, then n =
        // 9000 starts again at 1000.
        label->setString(std::to_string(1000 + (n++ % 9000)));
        benchmark::DoNotOptimize(label->texture());
    }
}
BENCHMARK(BM_SystemLabelSetString);

}  // namespace
