// Actions: changes of a node over time, run by the action manager once a frame. An action
// runs on one node at a time; it is retained by the action manager while it runs.
#pragma once

#include <climits>

#include "trellis/base/ref.h"

namespace trellis {

class Node;

/// The tag of an action that has none.
inline constexpr int kInvalidActionTag = -1;

class Action : public Ref {
public:
    ~Action() override;

    /// Binds the action to target and resets it to its beginning.
    virtual void startWithTarget(Node* target);
    /// Unbinds the action from its target (called when it ends or is removed).
    virtual void stop();
    /// True when the action has nothing more to do.
    virtual bool isDone() const;
    /// One frame of dt seconds.
    virtual void step(float dt);
    /// Applies the state at progress t in [0, 1].
    virtual void update(float t);

    /// The node the action runs on (null when not running).
    Node* target() const { return target_; }
    /// The node it was started on last (kept after stop).
    Node* originalTarget() const { return originalTarget_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    /// A short name of the action's kind, for diagnostics.
    virtual const char* typeName() const { return "Action"; }

protected:
    Action() = default;
    Node* target_ = nullptr;          // not owned
    Node* originalTarget_ = nullptr;  // not owned
    int tag_ = kInvalidActionTag;
};

/// An action with a duration in seconds.
class FiniteTimeAction : public Action {
public:
    /// Duration in seconds.
    float duration() const { return duration_; }
    void setDuration(float seconds) { duration_ = seconds; }

protected:
    float duration_ = 0.f;
};

/// An action that changes its target over its duration.
class IntervalAction : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    /// Seconds run since the start.
    double elapsed() const { return elapsed_; }
    const char* typeName() const override { return "IntervalAction"; }

protected:
    explicit IntervalAction(float duration);
    double elapsed_ = 0.0;
};

/// An action that completes in one step.
class InstantAction : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }
    const char* typeName() const override { return "InstantAction"; }

protected:
    bool done_ = false;
};

/// Seconds within which a time counts as reached (frame steps add up in floating point).
inline constexpr double kActionTimeEpsilon = 1e-5;

}  // namespace trellis
