#include "trellis/actions/action_manager.h"

#include <algorithm>

#include "trellis/actions/action.h"
#include "trellis/base/log.h"
#include "trellis/base/object_pool.h"
#include "trellis/base/prefetch.h"
#include "trellis/core/node.h"

namespace trellis {

// Elements and their action lists come from the engine's object pool, so that the elements
// of targets that received actions one after another lie one after another, as the frame's
// walk reads them.
struct ActionManager::Element {
    static void* operator new(size_t bytes) { return allocateEngineObject(bytes); }
    static void operator delete(void* p, size_t bytes) { freeEngineObject(p, bytes); }

    Node* target = nullptr;  // not owned; the node's destructor removes its element
    // Retained; null marks one removed during the update.
    std::vector<Action*, EngineAllocator<Action*>> actions;
    size_t slot = 0;  // its position in order_
    bool paused = false;
    bool dead = false;     // its target left the manager; unlinked by the next sweep
    bool changed = false;  // listed in changed_
};

namespace {
// The frame's walk asks for memory in stages (see ActionManager::hintAhead), this many
// elements apart, so that each hint has the steps of that many targets to arrive.
constexpr size_t kHintSpacing = 2;
// Below this many targets what the steps read stays in the cache from one frame to the next,
// and the hints would only add work.
constexpr size_t kHintMinTargets = 1024;
// The actions of one target that get hints (the others are read when they run).
constexpr size_t kHintedActions = 2;
// The leading bytes of a target and of an action that a step reads (a node's transform and
// children, an action's state), from the start of the object.
constexpr size_t kTargetHintBytes = 80;
constexpr size_t kActionHintBytes = 96;
}  // namespace

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // Only the actions are released here; targets are not touched (they may be gone).
    for (Element* e : order_) {
        if (!e) continue;
        for (Action* a : e->actions)
            if (a) a->release();
        delete e;
    }
}

ActionManager* ActionManager::create() {
    auto* m = new ActionManager();
    m->autorelease();
    return m;
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        logError("trellis", "ActionManager::addAction: null action or target");
        return;
    }
    Element* e = find(target);
    if (!e) {
        e = new Element();
        e->target = target;
        e->paused = paused;
        e->slot = order_.size();
        order_.push_back(e);
        index_[target] = e;
    }
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAt(Element& e, size_t index) {
    Action* a = e.actions[index];
    if (!a) return;
    e.actions[index] = nullptr;
    markChanged(e);
    a->stop();
    a->release();
    sweep();
}

void ActionManager::markChanged(Element& e) {
    if (e.changed) return;
    e.changed = true;
    changed_.push_back(&e);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* target = action->originalTarget();
    Element* e = find(target);
    if (!e) return;
    auto it = std::find(e->actions.begin(), e->actions.end(), action);
    if (it != e->actions.end()) removeAt(*e, static_cast<size_t>(it - e->actions.begin()));
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i] && e->actions[i]->tag() == tag) {
            removeAt(*e, i);
            return;
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = find(target);
    if (!e) return;
    index_.erase(target);
    e->dead = true;
    markChanged(*e);
    auto actions = std::move(e->actions);
    e->actions.clear();
    for (Action* a : actions) {
        if (!a) continue;
        a->stop();
        a->release();
    }
    sweep();
}

void ActionManager::removeAllActions() {
    std::vector<Node*> targets;
    for (const Element* e : order_)
        if (e && !e->dead) targets.push_back(e->target);
    for (Node* t : targets) removeAllActionsFromTarget(t);
}

Action* ActionManager::actionByTag(int tag, const Node* target) const {
    Element* e = find(target);
    if (!e) return nullptr;
    for (Action* a : e->actions)
        if (a && a->tag() == tag) return a;
    return nullptr;
}

size_t ActionManager::runningActionCount(const Node* target) const {
    Element* e = find(target);
    if (!e) return 0;
    return static_cast<size_t>(std::count_if(e->actions.begin(), e->actions.end(),
                                             [](const Action* a) { return a != nullptr; }));
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* e = find(target);
    return e && e->paused;
}

void ActionManager::update(float dt) {
    if (locked_) return;
    locked_ = true;
    // Elements made during this loop join after the last one and wait for the next frame;
    // none leaves the array while it is locked (order_ may grow, so it is indexed).
    const size_t count = order_.size();
    const bool hint = count >= kHintMinTargets;
    for (size_t i = 0; i < count; ++i) {
        if (hint) hintAhead(i);
        Element* e = order_[i];
        if (e && !e->dead && !e->paused) stepElement(*e, dt);
    }
    locked_ = false;
    sweep();
}

void ActionManager::hintAhead(size_t i) const {
    // A step reads the element, its action list, its actions, the actions they run inside and
    // the target, each found through the one before and each in its own place in memory. The
    // hints go out in stages: each stage reads only what an earlier stage asked for
    // kHintSpacing elements ago, so no hint waits on a load of its own. One level of inner
    // actions is hinted; going deeper cost more than it saved when the targets fit the cache.
    // Dead elements keep their (perhaps stale) target pointer: it is only hinted, never read.
    auto at = [&](size_t stage) -> const Element* {
        const size_t k = i + stage * kHintSpacing;
        return k < order_.size() ? order_[k] : nullptr;
    };
    auto eachAction = [](const Element* e, auto&& fn) {
        if (!e) return;
        for (size_t j = 0; j < e->actions.size() && j < kHintedActions; ++j)
            if (const Action* a = e->actions[j]) fn(a);
    };
    prefetchObject(at(4), sizeof(Element));
    if (const Element* e = at(3)) {
        prefetchObject(e->actions.data(), kHintedActions * sizeof(Action*));
        prefetchObject(e->target, kTargetHintBytes);
    }
    eachAction(at(2), [](const Action* a) { prefetchObject(a, kActionHintBytes); });
    eachAction(at(1), [](const Action* a) { prefetchObject(a->currentInner(), kActionHintBytes); });
}

void ActionManager::stepElement(Element& e, float dt) {
    // The target may lose its last owner inside a step (an action that removes its node);
    // hold it until its actions have run.
    Node* target = e.target;
    target->retain();
    const size_t count = e.actions.size();
    for (size_t j = 0; j < count && !e.dead && !e.paused; ++j) {
        Action* a = e.actions[j];
        if (!a) continue;
        a->retain();
        a->step(dt);
        if (a->isDone() && j < e.actions.size() && e.actions[j] == a) removeAt(e, j);
        a->release();
    }
    target->release();
}

void ActionManager::unlink(Element* e) {
    order_[e->slot] = nullptr;
    ++holes_;
    delete e;
}

void ActionManager::sweep() {
    if (locked_) return;
    // Swapped out first: nothing below adds to it, but a sweep must never see its own list grow.
    std::vector<Element*> changed;
    changed.swap(changed_);
    for (Element* e : changed) {
        e->changed = false;
        std::erase(e->actions, nullptr);
        // A target without actions needs no element; a new action brings its own pause state.
        if (!e->dead && e->actions.empty()) {
            index_.erase(e->target);
            e->dead = true;
        }
        if (e->dead) unlink(e);
    }
    changed.clear();
    if (changed_.empty()) changed_.swap(changed);  // keep the capacity
    if (holes_ > 0 && holes_ * 2 >= order_.size()) {
        std::erase(order_, nullptr);
        for (size_t i = 0; i < order_.size(); ++i) order_[i]->slot = i;
        holes_ = 0;
    }
}

}  // namespace trellis
