// Page scenes and the framework's scene stack. Every page layer is shown in a ZenScene, and
// pages move between each other only through the navigation calls below, which keep their own
// record of the levels (name, the slide each level was entered with, the covered instance)
// and take every navigation decision from it, never from the director.
//
// Ownership: the director's stack keeps covered scenes alive; each stack entry also holds the
// instance it covers, so the exit hook that runs those instances through their exit and
// clean-up steps at teardown never reaches a scene the director has already let go.
// Everything here runs on the engine thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trellis/base/ref.h"
#include "trellis/core/scene.h"

namespace trellis {
class Layer;
class Node;
}  // namespace trellis

/// The side a scene slides in from.
enum SLIDE_ARRAY : int32_t {
    SLIDE_NORMAL = 0,  ///< no transition: the director switches at once
    SLIDE_LEFT = 1,
    SLIDE_RIGHT = 2,
    SLIDE_TOP = 3,
    SLIDE_BOTTOM = 4,
};

/// The opposite side: left and right swap, top and bottom swap, normal stays.
SLIDE_ARRAY __zen_mirror_slide(SLIDE_ARRAY slide);

class ZenScene;
/// Builds a fresh scene of one page (each page's static zen_clone).
using ZenSceneCloneFunc = ZenScene* (*)();

/// The scene a page layer is shown in.
class ZenScene : public trellis::Scene {
public:
    /// A new, autoreleased scene named name (a literal: it is not copied) for layer (the page
    /// factory adds it as a child) that clone rebuilds.
    static ZenScene* create(const char* name, trellis::Layer* layer, ZenSceneCloneFunc clone);
    ~ZenScene() override;

    /// The page's class name, e.g. "Page_main".
    const char* getSceneName() const { return name_; }
    /// The page layer shown by this scene (not owned: it is the scene's child).
    trellis::Layer* getSceneLayer() const { return layer_; }
    /// A new scene of the same page, from the clone factory.
    ZenScene* cloneScene() const;

    /// When set, returning to this level builds a fresh instance instead of showing this one.
    void needReCreateWhenPop(bool recreate) { recreateOnPop_ = recreate; }
    /// The recreate-on-pop flag.
    bool isNeedReCreateWhenPop() const { return recreateOnPop_; }

    /// Stores where the back key goes when this scene is the only level, how it is shown, and
    /// whether it was registered whatever scene this one is entered from.
    void setBackSceneClone(ZenSceneCloneFunc factory, SLIDE_ARRAY slide, bool global);
    /// The back-to factory, or null.
    ZenSceneCloneFunc getBackSceneCloneSelector() const { return backFactory_; }
    /// The slide of the back-to scene (read only when a factory is set).
    SLIDE_ARRAY getBackSceneCloneArray() const { return backSlide_; }
    /// True when the back-to factory was registered without a from-scene condition.
    bool isGlobalBackTo() const { return globalBackTo_; }
    /// True when a back-to factory is set.
    bool isNeedBackToNewSceneWhenBackKey() const { return backFactory_ != nullptr; }
    /// A new scene from the back-to factory, or null without one.
    ZenScene* getBackToScene() const;

protected:
    ZenScene(const char* name, trellis::Layer* layer, ZenSceneCloneFunc clone);

private:
    const char* name_;
    trellis::Layer* layer_;
    ZenSceneCloneFunc clone_;
    bool recreateOnPop_ = false;
    ZenSceneCloneFunc backFactory_ = nullptr;
    SLIDE_ARRAY backSlide_ = SLIDE_NORMAL;
    bool globalBackTo_ = false;
};

/// One level of the scene stack.
struct PUSH_INFO {
    SLIDE_ARRAY slide = SLIDE_NORMAL;  ///< how the level was entered
    float duration = 0.f;              ///< of that transition, seconds
    float margin = 0.f;                ///< clip margin of that transition, design points
    /// The instance the level above covers (held); null for the top level.
    trellis::RefPtr<ZenScene> scene;
    std::string name;  ///< the scene's name
};

/// Most levels the stack holds; a further push is refused.
inline constexpr size_t kZenSceneStackLimit = 12;

/// Source file of the last navigation request, for diagnostics (the game stores null).
extern const char* g_last_scene_created_file;
/// Source line of the last navigation request (the game stores 0).
extern int g_last_scene_created_fileline;

/// The scene stack, bottom (the root) first.
const std::vector<PUSH_INFO>& __zen_scene_stack();

/// Calls factory and returns the scene it made (how every page scene is first made).
ZenScene* zen_get_launch_scene(ZenSceneCloneFunc factory);
/// Makes the root entry for scene when the stack is empty; does nothing otherwise.
void zen_set_first_scene_stack_item(ZenScene* scene);

/// Records a push or a replace of name entered with slide (d seconds, margin m); refused with
/// a message, leaving the stack as it was, at 12 levels (push), for a name below the top, and
/// while the running scene is not a ZenScene.
void __zen_record_scene(SLIDE_ARRAY slide, float d, float m, const char* name, bool push);

/// Pushes scene over the running one, entering with slide.
void __zen_push_scene(ZenScene* scene, SLIDE_ARRAY slide, float d, float m);
/// Replaces the running scene by scene, entering with slide; the depth stays.
void __zen_replace_scene(ZenScene* scene, SLIDE_ARRAY slide, float d, float m);
/// Pops back to the level named target; shows a fresh instance when recreate is set or the
/// level asks for one; with newScene, replaces that level by it entering with slide.
void __zen_pop_to(const char* file, int line, const char* target, bool recreate, ZenScene* newScene,
                  SLIDE_ARRAY slide, float d, float m);

/// Pushes scene sliding in from the left over d seconds with clip margin m.
void zen_push_scene_from_left(ZenScene* scene, float d, float m);
/// Pushes scene sliding in from the right.
void zen_push_scene_from_right(ZenScene* scene, float d, float m);
/// Pushes scene sliding in from the top.
void zen_push_scene_from_top(ZenScene* scene, float d, float m);
/// Pushes scene sliding in from the bottom.
void zen_push_scene_from_bottom(ZenScene* scene, float d, float m);
/// Pushes scene at once.
void zen_push_scene_from_normal(ZenScene* scene);

/// Replaces the running scene by scene sliding in from the left.
void zen_replace_scene_from_left(ZenScene* scene, float d, float m);
/// Replaces the running scene by scene sliding in from the right.
void zen_replace_scene_from_right(ZenScene* scene, float d, float m);
/// Replaces the running scene by scene sliding in from the top.
void zen_replace_scene_from_top(ZenScene* scene, float d, float m);
/// Replaces the running scene by scene sliding in from the bottom.
void zen_replace_scene_from_bottom(ZenScene* scene, float d, float m);
/// Replaces the running scene by scene at once.
void zen_replace_scene_from_normal(ZenScene* scene);

/// Pops back to the level named name and replaces it by scene sliding in from the left.
void zen_pop_to_and_replace_from_left(const char* name, ZenScene* scene, float d, float m);
/// Pops back to name and replaces it by scene sliding in from the right.
void zen_pop_to_and_replace_from_right(const char* name, ZenScene* scene, float d, float m);
/// Pops back to name and replaces it by scene sliding in from the top.
void zen_pop_to_and_replace_from_top(const char* name, ZenScene* scene, float d, float m);
/// Pops back to name and replaces it by scene sliding in from the bottom.
void zen_pop_to_and_replace_from_bottom(const char* name, ZenScene* scene, float d, float m);
/// Pops back to name and replaces it by scene at once.
void zen_pop_to_and_replace_from_normal(const char* name, ZenScene* scene);

/// Pops back to the root and replaces it by scene sliding in from the left.
void zen_pop_to_root_and_replace_from_left(ZenScene* scene, float d, float m);
/// Pops back to the root and replaces it by scene sliding in from the right.
void zen_pop_to_root_and_replace_from_right(ZenScene* scene, float d, float m);
/// Pops back to the root and replaces it by scene sliding in from the top.
void zen_pop_to_root_and_replace_from_top(ZenScene* scene, float d, float m);
/// Pops back to the root and replaces it by scene sliding in from the bottom.
void zen_pop_to_root_and_replace_from_bottom(ZenScene* scene, float d, float m);
/// Pops back to the root and replaces it by scene at once.
void zen_pop_to_root_and_replace_from_normal(ZenScene* scene);

/// Pops one level (nothing below two levels), sliding back opposite to its entrance.
void __zen_pop_scene(const char* file, int line);
/// Pops back to the root (nothing below two levels).
void __zen_pop_scene_to_root(const char* file, int line);
/// Pops back to the root and shows a fresh root instance (nothing on an empty stack).
void __zen_pop_scene_to_root_and_recreate(const char* file, int line);

/// The back-key handler of every page: pops one level, or from a lone root level opens the
/// registered back-to scene; nothing while layer is not on the running scene.
void zen_try_pop_scene(trellis::Node* layer);
/// Registers where the back key goes from layer's scene when it is the root: factory's scene,
/// shown with slide; with from (a scene name), only when entered from that scene.
void zen_reg_back_to_scene(trellis::Node* layer, ZenSceneCloneFunc factory, SLIDE_ARRAY slide,
                           const char* from);

/// True when a level below the top is named name.
bool __zen_can_pop_to(const char* name);
/// The page layer of the level named name (bottom first), or null.
trellis::Layer* __zen_find_scene_in_statck(const char* name);
/// The levels' names, bottom first.
std::vector<std::string> zen_get_scene_stack_name_array();
/// The stack description (GBK): "●● 现有场景栈：", the names joined by " > ", " ●●".
std::string zen_get_scene_stack_string();
