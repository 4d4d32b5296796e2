#include "scene/ZenScene.h"

#include <cstddef>
#include <cstring>

#include "scene/ZenTransitionSlideIn.h"
#include "services/zen_services.h"
#include "support/zen_diag.h"
#include "support/zen_hooks.h"
#include "trellis/core/director.h"
#include "trellis/core/layer.h"

const char* g_last_scene_created_file = nullptr;
int g_last_scene_created_fileline = 0;

namespace {

// Framework texts, GBK-encoded as every framework message is (the comment gives the text).
constexpr const char* kTwelve =  // "场景已达12个，不能再压入了。"
    "\xB3\xA1\xBE\xB0\xD2\xD1\xB4\xEF"
    "12\xB8\xF6\xA3\xAC\xB2\xBB\xC4\xDC\xD4\xD9\xD1\xB9\xC8\xEB\xC1\xCB\xA1\xA3";
constexpr const char* kCannotPush = "\xB2\xBB\xC4\xDC\xD1\xB9\xC8\xEB";  // "不能压入"
constexpr const char* kCannotReplace = "\xB2\xBB\xC4\xDC\xCC\xE6\xBB\xBB\xCE\xAA";  // "不能替换为"
constexpr const char* kAlreadyBelow =  // ", 前面栈中已有此场景。"
    ", \xC7\xB0\xC3\xE6\xD5\xBB\xD6\xD0\xD2\xD1\xD3\xD0\xB4\xCB\xB3\xA1\xBE\xB0\xA1\xA3";
constexpr const char* kFatalTitle = "\xD6\xC2\xC3\xFC\xB4\xED\xCE\xF3";  // "致命错误"
constexpr const char*
    kNotZenScene =  // "当前场景不是ZenScene*类型，请检查是否是在换屏过程中用定时器换屏"
    "\xB5\xB1\xC7\xB0\xB3\xA1\xBE\xB0\xB2\xBB\xCA\xC7ZenScene*\xC0\xE0\xD0\xCD\xA3\xAC\xC7\xEB"
    "\xBC\xEC\xB2\xE9\xCA\xC7\xB7\xF1\xCA\xC7\xD4\xDA\xBB\xBB\xC6\xC1\xB9\xFD\xB3\xCC\xD6\xD0\xD3"
    "\xC3\xB6\xA8\xCA\xB1\xC6\xF7\xBB\xBB\xC6\xC1";
constexpr const char* kPopToFailed =  // "zen_pop_to()失败，不存在供弹至的场景"
    "zen_pop_to()\xCA\xA7\xB0\xDC\xA3\xAC\xB2\xBB\xB4\xE6\xD4\xDA\xB9\xA9\xB5\xAF\xD6\xC1\xB5\xC4"
    "\xB3\xA1\xBE\xB0";
constexpr const char* kCannotPopTo = "\xB2\xBB\xC4\xDCpop\xB5\xBD";  // "不能pop到"
constexpr const char* kThenReplace =  // "后再替换成全新场景"
    "\xBA\xF3\xD4\xD9\xCC\xE6\xBB\xBB\xB3\xC9\xC8\xAB\xD0\xC2\xB3\xA1\xBE\xB0";
constexpr const char* kStackOpen =  // "●● 现有场景栈："
    "\xA1\xF1\xA1\xF1 \xCF\xD6\xD3\xD0\xB3\xA1\xBE\xB0\xD5\xBB\xA3\xBA";
constexpr const char* kStackClose = " \xA1\xF1\xA1\xF1";  // " ●●"
constexpr const char* kNewLine = "\r\n";

// The back key opens its registered scene with the game's slide.
constexpr float kBackDuration = 0.5f;
constexpr float kBackMargin = 8.f;

std::vector<PUSH_INFO> sceneStack;  // bottom (the root) first
bool exitHookRegistered = false;
bool firstSceneReported = false;  // the first ZenScene of the process reports its own name

bool sameName(const std::string& a, const char* b) {
    return b && a == b;
}

void showGbk(const char* title, const std::string& text) {
    zen_msg_gbk(title, "%s", text.c_str());
}

// Teardown: the covered instances leave the stage and stop, then the record is emptied so a
// later engine starts from a fresh stack. The entries hold their instances, so this is safe
// even though the director has let go of its scenes before the exit hooks run.
void sceneStackAtExit(void*) {
    std::vector<PUSH_INFO> entries;
    entries.swap(sceneStack);
    exitHookRegistered = false;
    for (PUSH_INFO& entry : entries) {
        if (!entry.scene) continue;
        entry.scene->onExit();
        entry.scene->cleanup();
    }
}

ZenScene* runningZenScene() {
    return dynamic_cast<ZenScene*>(trellis::Director::instance().runningScene());
}

// The scene the director is asked to show: the slide transition for slide, or scene itself
// for a normal change (and when the transition cannot be made, so the change still happens).
trellis::Scene* sceneToShow(ZenScene* scene, SLIDE_ARRAY slide, float d, float m) {
    trellis::Scene* shown = nullptr;
    switch (slide) {
        case SLIDE_LEFT:
            shown = ZenTransitionSlideInL::create(d, scene, m);
            break;
        case SLIDE_RIGHT:
            shown = ZenTransitionSlideInR::create(d, scene, m);
            break;
        case SLIDE_TOP:
            shown = ZenTransitionSlideInT::create(d, scene, m);
            break;
        case SLIDE_BOTTOM:
            shown = ZenTransitionSlideInB::create(d, scene, m);
            break;
        case SLIDE_NORMAL:
            break;
    }
    return shown ? shown : scene;
}

// A pop back to a covered instance ends with the director replacing its top by that same
// instance, so the director's stack holds it twice once the change is made. The copy is
// dropped before the next navigation: left there, every push and pop would add one more, and
// a level replaced later would stay alive in the copies below it.
void dropDirectorCopyOfRunning() {
    trellis::Director& director = trellis::Director::instance();
    const std::vector<trellis::Scene*>& levels = director.sceneStack();
    const size_t n = levels.size();
    if (n >= 2 && levels[n - 1] == levels[n - 2] && levels[n - 1] == director.runningScene())
        director.popScene();  // the copy below stays running: nothing is cleaned up
}

// Index of the level a pop to target stops at: the highest one below the top with that name.
std::ptrdiff_t popTargetIndex(const char* target) {
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(sceneStack.size()) - 2; i >= 0; --i)
        if (sameName(sceneStack[static_cast<size_t>(i)].name, target)) return i;
    return -1;
}

}  // namespace

// ----- the scene -----

ZenScene::ZenScene(const char* name, trellis::Layer* layer, ZenSceneCloneFunc clone)
    : name_(name), layer_(layer), clone_(clone) {
    if (!firstSceneReported) {
        firstSceneReported = true;
        zen_platform_log_scene_event(name_);
    }
}

ZenScene::~ZenScene() = default;

ZenScene* ZenScene::create(const char* name, trellis::Layer* layer, ZenSceneCloneFunc clone) {
    auto* scene = new ZenScene(name, layer, clone);
    scene->autorelease();
    return scene;
}

ZenScene* ZenScene::cloneScene() const {
    return clone_ ? clone_() : nullptr;
}

void ZenScene::setBackSceneClone(ZenSceneCloneFunc factory, SLIDE_ARRAY slide, bool global) {
    backFactory_ = factory;
    backSlide_ = slide;
    globalBackTo_ = global;
}

ZenScene* ZenScene::getBackToScene() const {
    return backFactory_ ? backFactory_() : nullptr;
}

SLIDE_ARRAY __zen_mirror_slide(SLIDE_ARRAY slide) {
    switch (slide) {
        case SLIDE_LEFT:
            return SLIDE_RIGHT;
        case SLIDE_RIGHT:
            return SLIDE_LEFT;
        case SLIDE_TOP:
            return SLIDE_BOTTOM;
        case SLIDE_BOTTOM:
            return SLIDE_TOP;
        case SLIDE_NORMAL:
            break;
    }
    return SLIDE_NORMAL;
}

// ----- the stack -----

const std::vector<PUSH_INFO>& __zen_scene_stack() {
    return sceneStack;
}

ZenScene* zen_get_launch_scene(ZenSceneCloneFunc factory) {
    return factory ? factory() : nullptr;
}

void zen_set_first_scene_stack_item(ZenScene* scene) {
    if (!scene || !sceneStack.empty()) return;
    PUSH_INFO root;
    root.name = scene->getSceneName() ? scene->getSceneName() : "";
    sceneStack.push_back(std::move(root));
    if (!exitHookRegistered) {
        exitHookRegistered = true;
        zen_atexit(&sceneStackAtExit, nullptr);
    }
}

void __zen_record_scene(SLIDE_ARRAY slide, float d, float m, const char* name, bool push) {
    const size_t n = sceneStack.size();
    if (push && n >= kZenSceneStackLimit) {
        showGbk("", kTwelve);
        return;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (sameName(sceneStack[i].name, name)) {
            showGbk("", std::string(push ? kCannotPush : kCannotReplace) + name + kAlreadyBelow +
                            kNewLine + zen_get_scene_stack_string());
            return;
        }
    }
    ZenScene* running = runningZenScene();
    if (!running) {
        showGbk(kFatalTitle, kNotZenScene);
        return;
    }
    // A stack only ever starts with the page factory's root entry; a record without one has
    // no level to rename or cover.
    if (n == 0) return;
    PUSH_INFO& top = sceneStack.back();
    if (!push) {
        top.name = name ? name : "";
        // A normal replace keeps the slide the level was entered with, so the way back stays.
        if (slide != SLIDE_NORMAL) {
            top.slide = slide;
            top.duration = d;
            top.margin = m;
        }
        return;
    }
    top.scene = trellis::RefPtr<ZenScene>(running);
    PUSH_INFO entry;
    entry.slide = slide;
    entry.duration = d;
    entry.margin = m;
    entry.name = name ? name : "";
    sceneStack.push_back(std::move(entry));
}

void __zen_push_scene(ZenScene* scene, SLIDE_ARRAY slide, float d, float m) {
    if (!scene) return;
    dropDirectorCopyOfRunning();
    zen_platform_log_scene_event(scene->getSceneName());
    __zen_record_scene(slide, d, m, scene->getSceneName(), true);
    trellis::Director::instance().pushScene(sceneToShow(scene, slide, d, m));
}

void __zen_replace_scene(ZenScene* scene, SLIDE_ARRAY slide, float d, float m) {
    if (!scene) return;
    dropDirectorCopyOfRunning();
    zen_platform_log_scene_event(scene->getSceneName());
    trellis::Director::instance().replaceScene(sceneToShow(scene, slide, d, m));
    __zen_record_scene(slide, d, m, scene->getSceneName(), false);
}

void __zen_pop_to(const char* file, int line, const char* target, bool recreate, ZenScene* newScene,
                  SLIDE_ARRAY slide, float d, float m) {
    g_last_scene_created_file = file;
    g_last_scene_created_fileline = line;
    const std::string before = zen_get_scene_stack_string();
    if (!__zen_can_pop_to(target)) {
        showGbk("", std::string(kPopToFailed) + (target ? target : "") + kNewLine + before);
        return;
    }
    // A replacement whose name already stands below the target is refused before anything
    // moves, so the refusal leaves both the record and the director's stack as they were.
    if (newScene) {
        const std::ptrdiff_t t = popTargetIndex(target);
        const char* newName = newScene->getSceneName();
        for (std::ptrdiff_t i = 0; i < t; ++i) {
            if (sameName(sceneStack[static_cast<size_t>(i)].name, newName)) {
                showGbk("", std::string(kCannotPopTo) + target + kThenReplace +
                                (newName ? newName : "") + kNewLine + before);
                return;
            }
        }
    }

    trellis::Director& director = trellis::Director::instance();
    dropDirectorCopyOfRunning();
    SLIDE_ARRAY lastSlide = sceneStack.back().slide;
    float lastDuration = sceneStack.back().duration;
    float lastMargin = sceneStack.back().margin;
    sceneStack.pop_back();
    while (!sameName(sceneStack.back().name, target)) {
        // Held here: the entry goes and the director's pop lets go of its instance too.
        trellis::RefPtr<ZenScene> dropped = sceneStack.back().scene;
        if (dropped) {
            dropped->onExit();
            dropped->cleanup();
        }
        lastSlide = sceneStack.back().slide;
        lastDuration = sceneStack.back().duration;
        lastMargin = sceneStack.back().margin;
        sceneStack.pop_back();
        director.popScene();
    }
    const trellis::RefPtr<trellis::Scene> keepRunning(director.runningScene());
    // The target level's instance as the director holds it, just below the level left on top.
    const trellis::RefPtr<ZenScene> targetInstance = sceneStack.back().scene;

    trellis::RefPtr<ZenScene> shown;
    if (!newScene) {
        ZenScene* stored = sceneStack.back().scene.get();
        if (stored && (recreate || stored->isNeedReCreateWhenPop())) {
            stored->onExit();
            stored->cleanup();
            shown = trellis::RefPtr<ZenScene>(stored->cloneScene());
        } else {
            shown = trellis::RefPtr<ZenScene>(stored);
        }
    } else {
        sceneStack.pop_back();
        PUSH_INFO entry;
        entry.slide = slide;
        entry.duration = d;
        entry.margin = m;
        entry.scene = trellis::RefPtr<ZenScene>(newScene);
        entry.name = newScene->getSceneName() ? newScene->getSceneName() : "";
        sceneStack.push_back(std::move(entry));
        lastSlide = __zen_mirror_slide(slide);
        lastDuration = d;
        lastMargin = m;
        shown = trellis::RefPtr<ZenScene>(newScene);
    }
    // A target replaced by a new scene or rebuilt is gone for good: the director pops down to
    // it too, so the change replaces its level rather than leaving it alive below the new one.
    const std::vector<trellis::Scene*>& levels = director.sceneStack();
    if (shown && targetInstance && shown != targetInstance && levels.size() >= 2 &&
        levels[levels.size() - 2] == targetInstance.get())
        director.popScene();
    if (shown) {
        zen_platform_log_scene_event(shown->getSceneName());
        director.replaceScene(
            sceneToShow(shown.get(), __zen_mirror_slide(lastSlide), lastDuration, lastMargin));
    }
    sceneStack.back().scene = nullptr;
}

// ----- the five forms of each call -----

namespace {

void popToAndReplace(const char* name, ZenScene* scene, SLIDE_ARRAY slide, float d, float m) {
    __zen_pop_to(g_last_scene_created_file, g_last_scene_created_fileline, name, false, scene,
                 slide, d, m);
}

void popToRootAndReplace(ZenScene* scene, SLIDE_ARRAY slide, float d, float m) {
    if (sceneStack.empty()) return;  // no root to read before the first page scene
    const std::string root = sceneStack.front().name;
    popToAndReplace(root.c_str(), scene, slide, d, m);
}

}  // namespace

// The five forms of a call taking the new scene: four slides, then at once.
#define ZEN_SCENE_CALL_FORMS(family, general)                      \
    void family##_from_left(ZenScene* scene, float d, float m) {   \
        general(scene, SLIDE_LEFT, d, m);                          \
    }                                                              \
    void family##_from_right(ZenScene* scene, float d, float m) {  \
        general(scene, SLIDE_RIGHT, d, m);                         \
    }                                                              \
    void family##_from_top(ZenScene* scene, float d, float m) {    \
        general(scene, SLIDE_TOP, d, m);                           \
    }                                                              \
    void family##_from_bottom(ZenScene* scene, float d, float m) { \
        general(scene, SLIDE_BOTTOM, d, m);                        \
    }                                                              \
    void family##_from_normal(ZenScene* scene) {                   \
        general(scene, SLIDE_NORMAL, 0.f, 0.f);                    \
    }

ZEN_SCENE_CALL_FORMS(zen_push_scene, __zen_push_scene)
ZEN_SCENE_CALL_FORMS(zen_replace_scene, __zen_replace_scene)
ZEN_SCENE_CALL_FORMS(zen_pop_to_root_and_replace, popToRootAndReplace)
#undef ZEN_SCENE_CALL_FORMS

void zen_pop_to_and_replace_from_left(const char* name, ZenScene* scene, float d, float m) {
    popToAndReplace(name, scene, SLIDE_LEFT, d, m);
}
void zen_pop_to_and_replace_from_right(const char* name, ZenScene* scene, float d, float m) {
    popToAndReplace(name, scene, SLIDE_RIGHT, d, m);
}
void zen_pop_to_and_replace_from_top(const char* name, ZenScene* scene, float d, float m) {
    popToAndReplace(name, scene, SLIDE_TOP, d, m);
}
void zen_pop_to_and_replace_from_bottom(const char* name, ZenScene* scene, float d, float m) {
    popToAndReplace(name, scene, SLIDE_BOTTOM, d, m);
}
void zen_pop_to_and_replace_from_normal(const char* name, ZenScene* scene) {
    popToAndReplace(name, scene, SLIDE_NORMAL, 0.f, 0.f);
}

// ----- pops and the back key -----

void __zen_pop_scene(const char* file, int line) {
    if (sceneStack.size() < 2) return;
    const std::string target = sceneStack[sceneStack.size() - 2].name;
    __zen_pop_to(file, line, target.c_str(), false, nullptr, SLIDE_NORMAL, 0.f, 0.f);
}

void __zen_pop_scene_to_root(const char* file, int line) {
    if (sceneStack.size() < 2) return;
    const std::string root = sceneStack.front().name;
    __zen_pop_to(file, line, root.c_str(), false, nullptr, SLIDE_NORMAL, 0.f, 0.f);
}

void __zen_pop_scene_to_root_and_recreate(const char* file, int line) {
    if (sceneStack.empty()) return;
    const std::string root = sceneStack.front().name;
    __zen_pop_to(file, line, root.c_str(), true, nullptr, SLIDE_NORMAL, 0.f, 0.f);
}

void zen_try_pop_scene(trellis::Node* layer) {
    if (!layer) return;
    trellis::Director& director = trellis::Director::instance();
    if (!layer->parent() || layer->parent() != director.runningScene()) return;
    if (sceneStack.size() >= 2) {
        g_last_scene_created_file = nullptr;
        g_last_scene_created_fileline = 0;
        __zen_pop_scene(nullptr, 0);
        return;
    }
    auto* scene = dynamic_cast<ZenScene*>(layer->parent());
    if (!scene || !scene->isNeedBackToNewSceneWhenBackKey()) return;
    const SLIDE_ARRAY slide = scene->getBackSceneCloneArray();
    switch (slide) {
        case SLIDE_NORMAL:
        case SLIDE_LEFT:
        case SLIDE_RIGHT:
        case SLIDE_TOP:
        case SLIDE_BOTTOM:
            break;
        default:
            return;  // a stored value outside the five slides does nothing
    }
    ZenScene* back = scene->getBackToScene();
    if (!back) return;
    if (slide == SLIDE_NORMAL)
        __zen_replace_scene(back, SLIDE_NORMAL, 0.f, 0.f);
    else
        __zen_replace_scene(back, slide, kBackDuration, kBackMargin);
}

void zen_reg_back_to_scene(trellis::Node* layer, ZenSceneCloneFunc factory, SLIDE_ARRAY slide,
                           const char* from) {
    if (!layer) return;
    auto* scene = dynamic_cast<ZenScene*>(layer->parent());
    if (!scene) return;
    const bool hasFrom = from && from[0] != '\0';
    trellis::Scene* running = trellis::Director::instance().runningScene();
    if (hasFrom && !running) return;
    // A registration tied to a from-scene is never overwritten.
    if (scene->getBackSceneCloneSelector() && !scene->isGlobalBackTo()) return;
    if (hasFrom) {
        auto* enteredFrom = dynamic_cast<ZenScene*>(running);
        if (!enteredFrom || !enteredFrom->getSceneName() ||
            std::strcmp(enteredFrom->getSceneName(), from) != 0)
            return;
    }
    scene->setBackSceneClone(factory, slide, !hasFrom);
}

// ----- queries -----

bool __zen_can_pop_to(const char* name) {
    return popTargetIndex(name) >= 0;
}

trellis::Layer* __zen_find_scene_in_statck(const char* name) {
    for (size_t i = 0; i < sceneStack.size(); ++i) {
        if (!sameName(sceneStack[i].name, name)) continue;
        if (i + 1 == sceneStack.size()) {
            ZenScene* running = runningZenScene();
            if (running && sameName(sceneStack[i].name, running->getSceneName()))
                return running->getSceneLayer();
            return nullptr;
        }
        return sceneStack[i].scene ? sceneStack[i].scene->getSceneLayer() : nullptr;
    }
    return nullptr;
}

std::vector<std::string> zen_get_scene_stack_name_array() {
    std::vector<std::string> names;
    names.reserve(sceneStack.size());
    for (const PUSH_INFO& entry : sceneStack) names.push_back(entry.name);
    return names;
}

std::string zen_get_scene_stack_string() {
    std::string text = kStackOpen;
    for (size_t i = 0; i < sceneStack.size(); ++i) {
        if (i > 0) text += " > ";
        text += sceneStack[i].name;
    }
    text += kStackClose;
    return text;
}
