#include "trellis/actions/action_manager.h"

#include <algorithm>

#include "trellis/actions/action.h"
#include "trellis/base/log.h"
#include "trellis/core/node.h"

namespace trellis {

struct ActionManager::Element {
    Node* target = nullptr;        // not owned; the node's destructor removes its element
    std::vector<Action*> actions;  // retained; null marks one removed during the update
    bool paused = false;
    bool dead = false;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // Only the actions are released here; targets are not touched (they may be gone).
    for (auto& e : elements_)
        for (Action* a : e->actions)
            if (a) a->release();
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
        elements_.push_back(std::make_unique<Element>());
        e = elements_.back().get();
        e->target = target;
        e->paused = paused;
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
    a->stop();
    a->release();
    sweep();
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
    for (auto& e : elements_)
        if (!e->dead) targets.push_back(e->target);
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
    // Elements made during this loop wait for the next frame.
    const size_t count = elements_.size();
    for (size_t i = 0; i < count; ++i) {
        Element& e = *elements_[i];
        if (e.dead || e.paused) continue;
        stepElement(e, dt);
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

void ActionManager::sweep() {
    if (locked_) return;
    for (auto& e : elements_) {
        std::erase(e->actions, nullptr);
        // A target without actions needs no element; a new action brings its own pause state.
        if (!e->dead && e->actions.empty()) {
            index_.erase(e->target);
            e->dead = true;
        }
    }
    std::erase_if(elements_, [](const std::unique_ptr<Element>& e) { return e->dead; });
}

}  // namespace trellis
