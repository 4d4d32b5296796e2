// One frame of the engine core for a scene of 2,000 nodes that all run actions: the
// scheduler's update (which steps every action) and the visit of the whole tree.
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

constexpr int kGroups = 40;
constexpr int kPerGroup = 50;  // 40 groups of 50: 2,000 moving nodes below the groups

// Fills the running scene: every node moves and turns for ever; every fifth one also pulses.
void populate(Scene* scene) {
    Layer* layer = Layer::create();
    scene->addChild(layer);
    for (int g = 0; g < kGroups; ++g) {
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

Scene* runScene(pomaria::host::HeadlessDriver& driver) {
    Scene* scene = Scene::create();
    driver.director().runWithScene(scene);
    driver.stepFrame();
    populate(scene);
    driver.stepFrame();
    return scene;
}

void BM_UpdateAndVisit2000Nodes(benchmark::State& state) {
    pomaria::host::HeadlessDriver driver;
    Director& d = driver.director();
    Scene* scene = runScene(driver);
    // A tiny frame: the nodes draw nothing, so the visit measures the walk and transforms.
    FrameBuffer fb(4, 4);
    Renderer renderer(fb, Rect(0, 0, 768, 1280));
    for (auto _ : state) {
        d.scheduler().update(1.f / 60.f);
        scene->visit(renderer, AffineTransform::identity());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}
BENCHMARK(BM_UpdateAndVisit2000Nodes)->Unit(benchmark::kMicrosecond);

void BM_DirectorFrame2000Nodes(benchmark::State& state) {
    pomaria::host::HeadlessDriver driver;
    runScene(driver);
    for (auto _ : state) driver.stepFrame();  // update, scene changes, pool drain; no drawing
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}
BENCHMARK(BM_DirectorFrame2000Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
