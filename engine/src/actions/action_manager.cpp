#include "trellis/actions/action_manager.h"

#include <algorithm>

#include "trellis/actions/action.h"
#include "trellis/base/log.h"
#include "trellis/base/object_pool.h"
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
    // No look-ahead hints: elements, actions and targets come from the object pool in the
    // order they were made, which is the order of this walk, and the processor's own
    // prefetching follows such runs for less than the hints cost to issue.
    const size_t count = order_.size();
    for (size_t i = 0; i < count; ++i) {
        Element* e = order_[i];
        if (e && !e->dead && !e->paused) stepElement(*e, dt);
    }
    locked_ = false;
    sweep();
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
