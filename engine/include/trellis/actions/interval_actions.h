// The actions that change a node over time, and the ones that combine other actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trellis/actions/action.h"
#include "trellis/base/containers.h"
#include "trellis/base/geometry.h"

namespace trellis {

/// Moves the node's position to a point.
class MoveTo : public IntervalAction {
public:
    /// Moves to position over duration seconds.
    static MoveTo* create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    const char* typeName() const override { return "MoveTo"; }

protected:
    MoveTo(float duration, Vec2 end);
    Vec2 start_, delta_, end_;  // a step reads the first two; the end only when it finishes
    bool relative_ = false;
    friend class MoveBy;
};

/// Moves the node's position by an offset.
class MoveBy : public MoveTo {
public:
    /// Moves by delta over duration seconds.
    static MoveBy* create(float duration, Vec2 delta);
    const char* typeName() const override { return "MoveBy"; }

private:
    MoveBy(float duration, Vec2 delta);
};

/// Scales the node to a scale on each axis.
class ScaleTo : public IntervalAction {
public:
    /// To scale s on both axes over duration seconds.
    static ScaleTo* create(float duration, float s);
    /// To (sx, sy) over duration seconds.
    static ScaleTo* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    const char* typeName() const override { return "ScaleTo"; }

protected:
    ScaleTo(float duration, float sx, float sy, bool relative);
    float endX_, endY_, startX_ = 1.f, startY_ = 1.f, deltaX_ = 0.f, deltaY_ = 0.f;
    bool relative_;
};

/// Multiplies the node's scale by factors.
class ScaleBy : public ScaleTo {
public:
    /// Multiplies both axes by s over duration seconds.
    static ScaleBy* create(float duration, float s);
    /// Multiplies by (sx, sy) over duration seconds.
    static ScaleBy* create(float duration, float sx, float sy);
    const char* typeName() const override { return "ScaleBy"; }

private:
    using ScaleTo::ScaleTo;
};

/// Rotates the node to an angle in degrees (clockwise), the short way round.
class RotateTo : public IntervalAction {
public:
    /// To degrees over duration seconds.
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    const char* typeName() const override { return "RotateTo"; }

protected:
    RotateTo(float duration, float degrees, bool relative);
    float angle_, start_ = 0.f, delta_ = 0.f;
    bool relative_;
};

/// Rotates the node by an angle in degrees (clockwise).
class RotateBy : public RotateTo {
public:
    /// By degrees over duration seconds.
    static RotateBy* create(float duration, float degrees);
    const char* typeName() const override { return "RotateBy"; }

private:
    using RotateTo::RotateTo;
};

/// Changes the node's opacity from its current value to a target (0-255).
class FadeTo : public IntervalAction {
public:
    /// To opacity over duration seconds.
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    const char* typeName() const override { return "FadeTo"; }

protected:
    FadeTo(float duration, uint8_t opacity);
    uint8_t to_;
    uint8_t from_ = 255;
};

/// Fades the node to fully opaque.
class FadeIn : public FadeTo {
public:
    /// Over duration seconds.
    static FadeIn* create(float duration);
    const char* typeName() const override { return "FadeIn"; }

private:
    using FadeTo::FadeTo;
};

/// Fades the node to fully transparent.
class FadeOut : public FadeTo {
public:
    /// Over duration seconds.
    static FadeOut* create(float duration);
    const char* typeName() const override { return "FadeOut"; }

private:
    using FadeTo::FadeTo;
};

/// Waits.
class DelayTime : public IntervalAction {
public:
    /// Waits duration seconds.
    static DelayTime* create(float duration);
    void update(float) override {}
    const char* typeName() const override { return "DelayTime"; }

private:
    using IntervalAction::IntervalAction;
};

/// Runs actions one after another; zero-length actions run at the moment their turn comes.
class Sequence : public IntervalAction {
public:
    /// The actions in order (nulls are skipped); null when none is left.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    /// The same from a list.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    /// The actions of the sequence, in order.
    const RefVector<FiniteTimeAction>& actions() const { return actions_; }
    const char* typeName() const override { return "Sequence"; }

private:
    explicit Sequence(float duration) : IntervalAction(duration) {}
    /// Makes action `index` the current one (its span taken from ends_), not yet started.
    void enter(size_t index);
    // The current action and its span, copied out of the lists so that a frame inside one
    // action reads only this object and that action.
    FiniteTimeAction* currentAction_ = nullptr;     // null once every action has finished
    double currentBegin_ = 0.0, currentEnd_ = 0.0;  // seconds from the start
    size_t current_ = 0;                            // first action not yet finished
    bool currentStarted_ = false;
    RefVector<FiniteTimeAction> actions_;
    std::vector<double> ends_;  // end time of each action, seconds from the start
};

/// Runs actions together; lasts as long as the longest.
class Spawn : public IntervalAction {
public:
    /// The actions (nulls are skipped); null when none is left.
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    /// The same from a list.
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    /// The actions of the spawn.
    const RefVector<FiniteTimeAction>& actions() const { return actions_; }
    const char* typeName() const override { return "Spawn"; }

private:
    explicit Spawn(float duration) : IntervalAction(duration) {}
    RefVector<FiniteTimeAction> actions_;
    std::vector<bool> finished_;
};

/// Runs an action a number of times.
class Repeat : public IntervalAction {
public:
    /// Runs inner times times (0 finishes at once); null when inner is null.
    static Repeat* create(FiniteTimeAction* inner, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    /// The repeated action.
    FiniteTimeAction* innerAction() const { return inner_.get(); }
    const char* typeName() const override { return "Repeat"; }

private:
    Repeat(FiniteTimeAction* inner, unsigned times);
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_;
    unsigned completed_ = 0;
};

/// Runs an interval action again and again until stopped.
class RepeatForever : public Action {
public:
    /// Repeats inner for ever; null when inner is null.
    static RepeatForever* create(IntervalAction* inner);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    /// The repeated action.
    IntervalAction* innerAction() const { return inner_.get(); }
    const char* typeName() const override { return "RepeatForever"; }

private:
    explicit RepeatForever(IntervalAction* inner);
    RefPtr<IntervalAction> inner_;
};

/// Moves the node along a Catmull-Rom curve through points given relative to where the node
/// stands when the action starts.
class CatmullRomBy : public IntervalAction {
public:
    /// Through points (offsets from the start position) over duration seconds; null when
    /// fewer than two points are given.
    static CatmullRomBy* create(float duration, std::vector<Vec2> points);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    /// The curve's offset from the start position at progress t in [0, 1].
    Vec2 offsetAt(float t) const;
    const char* typeName() const override { return "CatmullRomBy"; }

private:
    CatmullRomBy(float duration, std::vector<Vec2> points);
    std::vector<Vec2> points_;
    Vec2 origin_;
};

/// What a property tween drives: a node that takes named float values.
class TweenTarget {
public:
    virtual ~TweenTarget() = default;
    /// Receives the tweened value of key; delta is the change since the previous call.
    virtual void updateTweenValue(float value, const std::string& key, float delta) = 0;
};

/// Drives a named float of a TweenTarget node from one value to another.
class PropertyTween : public IntervalAction {
public:
    /// From `from` to `to` over duration seconds, under key.
    static PropertyTween* create(float duration, std::string key, float from, float to);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    const std::string& key() const { return key_; }
    const char* typeName() const override { return "PropertyTween"; }

private:
    PropertyTween(float duration, std::string key, float from, float to);
    std::string key_;
    float from_, to_, last_ = 0.f;
    TweenTarget* tweenTarget_ = nullptr;  // the target as a TweenTarget; null if it is not one
};

/// A node with a percentage (0-100), such as a progress bar.
class HasPercentage {
public:
    virtual ~HasPercentage() = default;
    /// The current percentage, 0 to 100.
    virtual float percentage() const = 0;
    /// Sets the percentage, 0 to 100.
    virtual void setPercentage(float percent) = 0;
};

/// Moves the percentage of a HasPercentage node to a value.
class ProgressTo : public IntervalAction {
public:
    /// From the current percentage to percent over duration seconds.
    static ProgressTo* create(float duration, float percent);
    /// From `from` to `to` over duration seconds.
    static ProgressTo* create(float duration, float from, float to);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    const char* typeName() const override { return "ProgressTo"; }

private:
    ProgressTo(float duration, float from, float to, bool hasFrom);
    float from_, to_;
    bool hasFrom_;
    HasPercentage* bar_ = nullptr;  // the target as a HasPercentage; null if it is not one
};

}  // namespace trellis
