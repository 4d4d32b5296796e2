// A small "Loading..." layer shown while the first real scene is built: on the first frame it
// has on the stage it asks the director to replace the running scene by the one its next-scene
// factory makes (a plain replace, not recorded by the scene stack).
#pragma once

#include "scene/ZenScene.h"
#include "trellis/core/layer.h"

class Zen_LaunchScene : public trellis::Layer {
public:
    /// A new, autoreleased launch layer that hands over to next's scene (null: it stays).
    static Zen_LaunchScene* create(ZenSceneCloneFunc next = nullptr);
    /// Sets the factory of the scene handed over to.
    void setNextSceneFactory(ZenSceneCloneFunc next) { next_ = next; }
    /// The factory of the scene handed over to, or null.
    ZenSceneCloneFunc nextSceneFactory() const { return next_; }

    /// The back key goes to the scene stack.
    void onBackKey() override;
    /// Replaces the running scene by the next scene (nothing without a factory).
    void to_next_scene_cb(float dt);

protected:
    Zen_LaunchScene() = default;
    /// The build step: the label and the one-shot hand-over timer.
    void init();

private:
    ZenSceneCloneFunc next_ = nullptr;
};
