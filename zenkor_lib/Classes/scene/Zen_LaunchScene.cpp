/*
 * Shows a label and hands over to the scene made by the stored factory, going through a one-shot
 * timer so that create returns the layer before any replacement happens.
 */
#include "scene/Zen_LaunchScene.h"

#include "layout/zen_layout.h"
#include "trellis/core/director.h"
#include "trellis/nodes/label.h"

Zen_LaunchScene* Zen_LaunchScene::create(ZenSceneCloneFunc next) {
    auto* layer = new Zen_LaunchScene();
    layer->autorelease();
    layer->next_ = next;
    layer->init();
    return layer;
}

void Zen_LaunchScene::init() {
    trellis::LabelSystem* label = trellis::LabelSystem::create("Loading...", "Arial", 60);
    label->setPosition(zen_pos_at(0.5, 0.3));
    addChild(label);
    scheduleOnce(&Zen_LaunchScene::to_next_scene_cb, 0.f);
}

void Zen_LaunchScene::onBackKey() {
    zen_try_pop_scene(this);
}

void Zen_LaunchScene::to_next_scene_cb(float) {
    if (!next_) return;
    ZenScene* scene = next_();
    // A factory that returns null leaves the current scene running.
    if (scene) trellis::Director::instance().replaceScene(scene);
}
