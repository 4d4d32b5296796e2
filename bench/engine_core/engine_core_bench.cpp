// One frame of the engine core for a scene of moving nodes (the argument: 500 to 16,000) that all
// run actions: the scheduler's update (which steps every action) and the visit of the whole
// tree. The time per node should not grow with the node count.
#include <benchmark/benchmark.h>

#include "headless/headless_driver.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/core/scheduler.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace {

using namespace trellis;

constexpr int kPerGroup = 50;  // moving nodes below each group node

// Fills the running scene with groups of kPerGroup moving nodes: every node moves and turns for
// ever; every fifth one also pulses.
void populate(Scene* scene, int groups) {
    Layer* layer = Layer::create();
    scene->addChild(layer);
    for (int g = 0; g < groups; ++g) {
        Node* group = Node::create();
        group->setPosition({static_cast<float>(g * 19), 0.f});
        layer->addChild(group, g % 3);
        for (int i = 0; i < kPerGroup; ++i) {
            Node* n = Node::create();
            n->setContentSize({70, 70});
            n->setAnchorPoint({0.5f, 0.5f});
            n->setPosition({static_cast<float>(i * 13 % 720), static_cast<float>(i * 25)});
            group->addChild(n, i % 5, i);
            n->runAction(RepeatForever::create(
                Sequence::create({MoveBy::create(0.4f, {10.f, 5.f}), RotateBy::create(0.3f, 90.f),
                                  MoveBy::create(0.4f, {-10.f, -5.f})})));
            if (i % 5 == 0)
                n->runAction(RepeatForever::create(
                    Sequence::create({ScaleTo::create(0.5f, 1.1f), ScaleTo::create(0.5f, 1.f)})));
        }
    }
}

Scene* runScene(pomaria::host::HeadlessDriver& driver, int nodes) {
    Scene* scene = Scene::create();
    driver.director().runWithScene(scene);
    driver.stepFrame();
    populate(scene, nodes / kPerGroup);
    driver.stepFrame();
    return scene;
}

// 500 to 16,000 nodes, doubling.
void nodeCounts(benchmark::internal::Benchmark* b) {
    for (int nodes = 500; nodes <= 16000; nodes *= 2) b->Arg(nodes);
    b->Unit(benchmark::kMicrosecond);
}

void BM_UpdateAndVisit(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    pomaria::host::HeadlessDriver driver;
    Director& d = driver.director();
    Scene* scene = runScene(driver, nodes);
    // A tiny frame: the nodes draw nothing, so the visit measures the walk and transforms.
    FrameBuffer fb(4, 4);
    Renderer renderer(fb, Rect(0, 0, 768, 1280));
    for (auto _ : state) {
        d.scheduler().update(1.f / 60.f);
        scene->visit(renderer, AffineTransform::identity());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nodes);
    state.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(nodes) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateAndVisit)->Apply(nodeCounts);

void BM_DirectorFrame(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    pomaria::host::HeadlessDriver driver;
    runScene(driver, nodes);
    for (auto _ : state) driver.stepFrame();  // update, scene changes, pool drain; no drawing
    state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BM_DirectorFrame)->Apply(nodeCounts);

}  // namespace
