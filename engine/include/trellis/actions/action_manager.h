// Runs the actions of every node once a frame. Each target's actions run in the order they
// were added; targets in the order they first received an action. Actions may be added,
// removed and their targets destroyed from inside an action's step.
#pragma once

#include <unordered_map>
#include <vector>

#include "trellis/base/ref.h"

namespace trellis {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;
    /// A new, autoreleased action manager.
    static ActionManager* create();

    /// Starts action on target (retained until it ends); paused actions wait for resume.
    void addAction(Action* action, Node* target, bool paused);
    /// Stops and removes one action.
    void removeAction(Action* action);
    /// Stops and removes the first action of target with tag.
    void removeActionByTag(int tag, Node* target);
    /// Stops and removes every action of target.
    void removeAllActionsFromTarget(Node* target);
    /// Stops and removes everything.
    void removeAllActions();
    /// The first running action of target with tag, or null.
    Action* actionByTag(int tag, const Node* target) const;
    /// Number of actions running on target.
    size_t runningActionCount(const Node* target) const;
    /// Holds the actions of target.
    void pauseTarget(Node* target);
    /// Resumes the actions of target.
    void resumeTarget(Node* target);
    /// True when target's actions are held.
    bool isTargetPaused(const Node* target) const;

    /// One frame: steps every running action by dt seconds.
    void update(float dt);

private:
    struct Element;
    Element* find(const Node* target) const;
    void stepElement(Element& e, float dt);
    void removeAt(Element& e, size_t index);
    void markChanged(Element& e);
    void unlink(Element* e);
    void sweep();

    // The elements in the order their targets first received an action; owned (deleted when
    // swept or with the manager). An element that leaves becomes a hole, so that it leaves in
    // constant time; the holes are closed up once they are half the array (a cost shared out
    // over the removals that made them).
    std::vector<Element*> order_;
    size_t holes_ = 0;
    std::unordered_map<const Node*, Element*> index_;  // live elements only
    // Elements with a removed action or a removed target since the last sweep; the sweep visits
    // only these, so its cost follows what changed, not how many targets there are.
    std::vector<Element*> changed_;
    bool locked_ = false;
};

}  // namespace trellis
