// The action-reuse checker, a development aid: an engine action may run on one node at a
// time, so an action object found twice in what was started within one frame is a bug. The
// checker walks each checked action tree, remembers every action seen during the frame, and
// when one comes back logs the tree with the repeats marked and shows a message box.
#pragma once

#include <unordered_set>

#include "trellis/actions/action.h"
#include "trellis/base/ref.h"

class MyClassForFirstUpdateEvent : public trellis::Ref {
public:
    /// The one instance; its per-frame update is kept on the director's scheduler.
    static MyClassForFirstUpdateEvent* shared();

    /// Walks action's tree; reports the tree when an action in it was already seen this frame.
    void checkAction(trellis::Action* action, const char* file, int line);
    /// Forgets what was seen (once a frame).
    void update(float dt);
    /// Number of actions found more than once since the last update.
    size_t repeatedCount() const { return repeated_.size(); }

    MyClassForFirstUpdateEvent() = default;

private:
    void checkActionCascade(const trellis::Action* action);
    void checkActionForOutputCascade(const trellis::Action* action, int level);

    std::unordered_set<const trellis::Action*> seen_;
    std::unordered_set<const trellis::Action*> repeated_;
};
