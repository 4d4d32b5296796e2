/*
 * Turns a progress value t, 0 at the start and 1 at the end, into changes on a target node, and
 * combines such actions into sequences, parallel groups and repeats. startWithTarget() has to come
 * before update(), because it records the node's present state, from which update() computes
 * absolute values rather than adding steps. The combining actions drive their children through the
 * same start, update and stop calls and map their own time to each child's. A child may remove the
 * node and so clear target_ in the middle of an update, which is why target_ is tested again after
 * a child has run.
 */
#include "trellis/actions/interval_actions.h"

#include <algorithm>
#include <cmath>

#include "trellis/base/log.h"
#include "trellis/core/node.h"

namespace trellis {

namespace {
// Keeps the concrete type for the caller; autorelease() itself returns only a Ref pointer.
template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}
}  // namespace

// ----- move -----

MoveTo::MoveTo(float duration, Vec2 end) : IntervalAction(duration), end_(end) {}

MoveTo* MoveTo::create(float duration, Vec2 position) {
    return autoreleased(new MoveTo(duration, position));
}

// Either the end or the delta is given, and the other is derived here from where the node stands.
// A MoveBy of (5, 0) started at (10, 0) ends at (15, 0); started again from there it ends at (20,
// 0).
void MoveTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    start_ = target->position();
    if (relative_)
        end_ = start_ + delta_;
    else
        delta_ = end_ - start_;
}

void MoveTo::update(float t) {
    if (!target_) return;
    // The end is set exactly, so a finished move leaves no rounding behind.
    target_->setPosition(t >= 1.f ? end_ : start_ + delta_ * t);
}

// The empty end is only a placeholder: with relative_ set, startWithTarget() fills it before the
// first update.
MoveBy::MoveBy(float duration, Vec2 delta) : MoveTo(duration, {}) {
    delta_ = delta;
    relative_ = true;
}

MoveBy* MoveBy::create(float duration, Vec2 delta) {
    return autoreleased(new MoveBy(duration, delta));
}

// ----- scale -----

ScaleTo::ScaleTo(float duration, float sx, float sy, bool relative)
    : IntervalAction(duration), endX_(sx), endY_(sy), relative_(relative) {}

ScaleTo* ScaleTo::create(float duration, float s) {
    return create(duration, s, s);
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    return autoreleased(new ScaleTo(duration, sx, sy, false));
}

ScaleBy* ScaleBy::create(float duration, float s) {
    return create(duration, s, s);
}

ScaleBy* ScaleBy::create(float duration, float sx, float sy) {
    return autoreleased(new ScaleBy(duration, sx, sy, true));
}

void ScaleTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
    // For a relative scale the end values are factors. From 2 with factor 3 the delta is 2 * 3 - 2
    // = 4, so the node ends at 6. The factor itself is left unchanged, so a restart multiplies
    // again.
    deltaX_ = (relative_ ? startX_ * endX_ : endX_) - startX_;
    deltaY_ = (relative_ ? startY_ * endY_ : endY_) - startY_;
}

void ScaleTo::update(float t) {
    if (!target_) return;
    target_->setScaleX(startX_ + deltaX_ * t);
    target_->setScaleY(startY_ + deltaY_ * t);
}

// ----- rotate -----

RotateTo::RotateTo(float duration, float degrees, bool relative)
    : IntervalAction(duration), angle_(degrees), relative_(relative) {}

RotateTo* RotateTo::create(float duration, float degrees) {
    return autoreleased(new RotateTo(duration, degrees, false));
}

RotateBy* RotateBy::create(float duration, float degrees) {
    return autoreleased(new RotateBy(duration, degrees, true));
}

void RotateTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    start_ = target->rotation();
    if (relative_) {
        delta_ = angle_;
        return;
    }
    // The short way round, ending exactly on the asked angle.
    float diff = std::fmod(angle_ - start_, 360.f);
    // From 350 to 10 the difference is -340, which becomes 20: twenty degrees forward instead of
    // nearly a full turn back. Exactly 180 either way is left as it is.
    if (diff > 180.f) diff -= 360.f;
    if (diff < -180.f) diff += 360.f;
    delta_ = diff;
    // Shifts the start by whole turns so that start plus delta equals the asked angle. In the
    // example above it becomes -10, the same direction as 350.
    start_ = angle_ - diff;
}

void RotateTo::update(float t) {
    if (target_) target_->setRotation(start_ + delta_ * t);
}

// ----- fade -----

FadeTo::FadeTo(float duration, uint8_t opacity) : IntervalAction(duration), to_(opacity) {}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return autoreleased(new FadeTo(duration, opacity));
}

FadeIn* FadeIn::create(float duration) {
    return autoreleased(new FadeIn(duration, 255));
}

FadeOut* FadeOut::create(float duration) {
    return autoreleased(new FadeOut(duration, 0));
}

void FadeTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    from_ = target->opacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    // Computed in float because a fade may go down as well as up. From 255 to 0 at t = 0.25 this
    // gives 191.25, which rounds to 191; the clamp keeps a t outside 0 to 1 from wrapping the
    // byte.
    const float v = static_cast<float>(from_) + (static_cast<float>(to_) - from_) * t;
    target_->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
}

DelayTime* DelayTime::create(float duration) {
    return autoreleased(new DelayTime(duration));
}

// ----- sequence -----

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

// ends_ runs parallel to actions_ and holds the time at which each child ends, counted from the
// start: durations 1, 2 and 0.5 give 1, 3 and 3.5. A skipped null adds to neither list, so the
// indexes stay matched. With nothing left the result is null, and the half-built sequence goes
// with the autorelease pool.
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = autoreleased(new Sequence(0.f));
    double total = 0.0;
    for (FiniteTimeAction* a : actions) {
        if (!a) {
            logError("trellis", "Sequence::create: a null action was skipped");
            continue;
        }
        s->actions_.pushBack(a);
        total += a->duration();
        s->ends_.push_back(total);
    }
    if (s->actions_.empty()) {
        logError("trellis", "Sequence::create: no actions");
        return nullptr;
    }
    s->duration_ = static_cast<float>(total);
    return s;
}

void Sequence::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    enter(0);
}

// Only selects the child. Its start waits for update(), so that it reads the node as the child
// before left it. An index past the last child sets currentAction_ to null, which ends the loop in
// update().
void Sequence::enter(size_t index) {
    current_ = index;
    currentStarted_ = false;
    currentAction_ = index < actions_.size() ? actions_.at(index) : nullptr;
    currentBegin_ = index == 0 || index > ends_.size() ? 0.0 : ends_[index - 1];
    currentEnd_ = index < ends_.size() ? ends_[index] : 0.0;
}

void Sequence::stop() {
    // A child that was selected but not yet started has nothing to stop.
    if (currentAction_ && currentStarted_) currentAction_->stop();
    currentStarted_ = false;
    IntervalAction::stop();
}

void Sequence::update(float t) {
    const double now = static_cast<double>(t) * duration_;
    while (target_ && currentAction_) {
        FiniteTimeAction* a = currentAction_;
        if (!currentStarted_) {
            a->startWithTarget(target_);
            currentStarted_ = true;
        }
        // At t = 1 the remaining children all finish in order, whatever rounding did to the time.
        // The epsilon lets a child end on the frame that falls just short of its end.
        if (t >= 1.f || now + kActionTimeEpsilon >= currentEnd_) {
            a->update(1.f);
            // The finished action may have removed the node and stopped this sequence.
            if (!target_) return;
            a->stop();
            enter(current_ + 1);
            continue;
        }
        // A child of zero length ends where the one before it ended, so the test above has already
        // finished it and the divisor here is not zero.
        a->update(static_cast<float>((now - currentBegin_) / (currentEnd_ - currentBegin_)));
        return;
    }
}

// ----- spawn -----

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = autoreleased(new Spawn(0.f));
    float longest = 0.f;
    for (FiniteTimeAction* a : actions) {
        if (!a) {
            logError("trellis", "Spawn::create: a null action was skipped");
            continue;
        }
        s->actions_.pushBack(a);
        // The children run side by side, so the longest one sets the length of the whole.
        longest = std::max(longest, a->duration());
    }
    if (s->actions_.empty()) {
        logError("trellis", "Spawn::create: no actions");
        return nullptr;
    }
    s->duration_ = longest;
    return s;
}

void Spawn::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    // Cleared at each start, so the same spawn can run again, for example inside a repeat.
    finished_.assign(actions_.size(), false);
    for (FiniteTimeAction* a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (i < finished_.size() && !finished_[i]) actions_.at(i)->stop();
    // Marking all children finished keeps a second stop() from stopping them again.
    finished_.assign(actions_.size(), true);
    IntervalAction::stop();
}

// Each child's progress is measured against its own duration. With children of 1 and 4 seconds, t
// = 0.5 means 2 seconds: the short one finishes and is stopped, the long one gets 0.5. A finished
// child is passed over in later updates.
void Spawn::update(float t) {
    const double now = static_cast<double>(t) * duration_;
    for (size_t i = 0; i < actions_.size() && target_; ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* a = actions_.at(i);
        const double d = a->duration();
        const bool ends = t >= 1.f || now + kActionTimeEpsilon >= d;
        a->update(ends ? 1.f : static_cast<float>(now / d));
        if (!target_) return;
        if (ends) {
            finished_[i] = true;
            a->stop();
        }
    }
}

// ----- repeat -----

Repeat::Repeat(FiniteTimeAction* inner, unsigned times)
    : IntervalAction(inner->duration() * static_cast<float>(times)), inner_(inner), times_(times) {}

Repeat* Repeat::create(FiniteTimeAction* inner, unsigned times) {
    // Has to precede the construction, because the constructor reads the inner action's duration.
    if (!inner) {
        logError("trellis", "Repeat::create: the action is null");
        return nullptr;
    }
    return autoreleased(new Repeat(inner, times));
}

void Repeat::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    completed_ = 0;
    if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
    // The inner action is running only while rounds remain; setting completed_ to times_ below
    // makes a second stop() leave it alone.
    if (completed_ < times_) inner_->stop();
    completed_ = times_;
    IntervalAction::stop();
}

void Repeat::update(float t) {
    if (times_ == 0) return;
    const double innerDuration = inner_->duration();
    // Progress counted in rounds. With four rounds, t = 0.6 gives 2.4: the loop finishes the first
    // two, and the third then gets 0.4 in the same call.
    const double rounds = static_cast<double>(t) * times_;
    // The time tolerance expressed in rounds. An inner action without duration cannot be divided
    // by, so it gets a slack of one whole round, which lets its first round finish at t = 0.
    const double slack = innerDuration > 0.0 ? kActionTimeEpsilon / innerDuration : 1.0;
    while (target_ && completed_ < times_ && (t >= 1.f || rounds + slack >= completed_ + 1.0)) {
        inner_->update(1.f);
        if (!target_) return;
        inner_->stop();
        ++completed_;
        if (completed_ < times_) inner_->startWithTarget(target_);
    }
    // The clamp matters when the slack has ended a round slightly early: rounds is then a little
    // below completed_, and the next round must begin at 0, not at a negative progress.
    if (target_ && completed_ < times_)
        inner_->update(static_cast<float>(std::clamp(rounds - completed_, 0.0, 1.0)));
}

RepeatForever::RepeatForever(IntervalAction* inner) : inner_(inner) {}

RepeatForever* RepeatForever::create(IntervalAction* inner) {
    if (!inner) {
        logError("trellis", "RepeatForever::create: the action is null");
        return nullptr;
    }
    return autoreleased(new RepeatForever(inner));
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

// Steps the inner action with real time instead of mapping a progress value, since an endless
// action has no total to measure against.
void RepeatForever::step(float dt) {
    if (!target_) return;
    inner_->step(dt);
    // The step may have removed the node and stopped this action; starting the inner one again
    // would then use a null target.
    if (!target_ || !inner_->isDone()) return;
    // Carry the time past the end into the next round so the rhythm does not drift. A round
    // without duration has no rhythm to keep: it runs once a frame, so nothing is carried.
    const double overflow = inner_->elapsed() - inner_->duration();
    inner_->startWithTarget(target_);
    if (inner_->duration() > 0.f && overflow > 0.0) inner_->step(static_cast<float>(overflow));
}

// ----- Catmull-Rom -----

CatmullRomBy::CatmullRomBy(float duration, std::vector<Vec2> points)
    : IntervalAction(duration), points_(std::move(points)) {}

CatmullRomBy* CatmullRomBy::create(float duration, std::vector<Vec2> points) {
    // offsetAt() computes n - 2 on an unsigned size, which would wrap round with fewer points.
    if (points.size() < 2) {
        logError("trellis", "CatmullRomBy::create: a path needs at least two points");
        return nullptr;
    }
    return autoreleased(new CatmullRomBy(duration, std::move(points)));
}

void CatmullRomBy::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    // The points are offsets from this position, so the same path can be run from wherever the
    // node stands.
    origin_ = target->position();
}

Vec2 CatmullRomBy::offsetAt(float t) const {
    const size_t n = points_.size();
    if (t <= 0.f) return points_.front();
    if (t >= 1.f) return points_.back();
    const float segments = static_cast<float>(n - 1);
    // With five points there are four segments, and t = 0.625 gives 2.5: segment 2 with u = 0.5.
    // The cap covers a t just below 1 whose product rounds up to 4, which would read past the last
    // point.
    const size_t seg = std::min(static_cast<size_t>(t * segments), n - 2);
    const float u = t * segments - static_cast<float>(seg);
    // The path has no neighbour beyond its ends, so the end point stands in for it, and the
    // tangent there is half of the outermost chord.
    const Vec2 p0 = points_[seg == 0 ? 0 : seg - 1];
    const Vec2 p1 = points_[seg];
    const Vec2 p2 = points_[seg + 1];
    const Vec2 p3 = points_[std::min(seg + 2, n - 1)];
    // Cubic Hermite segment from p1 to p2 whose tangents are half the chord of the neighbours.
    const Vec2 m1 = (p2 - p0) * 0.5f, m2 = (p3 - p1) * 0.5f;
    const float u2 = u * u, u3 = u2 * u;
    // At u = 0 only h00 is 1 and at u = 1 only h01 is, so the curve passes through every point.
    // Two adjoining segments compute the same tangent at their shared point, which keeps the joint
    // smooth.
    const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u;
    const float h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    return p1 * h00 + m1 * h10 + p2 * h01 + m2 * h11;
}

void CatmullRomBy::update(float t) {
    if (target_) target_->setPosition(origin_ + offsetAt(t));
}

// ----- property tween -----

PropertyTween::PropertyTween(float duration, std::string key, float from, float to)
    : IntervalAction(duration), key_(std::move(key)), from_(from), to_(to) {}

PropertyTween* PropertyTween::create(float duration, std::string key, float from, float to) {
    return autoreleased(new PropertyTween(duration, std::move(key), from, to));
}

void PropertyTween::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    // Looked up once per start, so a node without the interface is reported once and not on every
    // frame.
    tweenTarget_ = dynamic_cast<TweenTarget*>(target);
    if (!tweenTarget_)
        logErrorf("trellis",
                  "PropertyTween \"%s\": the node takes no tween values; it does nothing",
                  key_.c_str());
    last_ = from_;
}

void PropertyTween::update(float t) {
    if (!target_ || !tweenTarget_) return;
    const float value = t >= 1.f ? to_ : from_ + (to_ - from_) * t;
    // The node gets the value and also the change since the last update. From 10 to 20, updates at
    // 0.5 and 1 pass 15 and 20, each with a change of 5, so the changes add up to the full
    // distance.
    const float delta = value - last_;
    last_ = value;
    tweenTarget_->updateTweenValue(value, key_, delta);
}

// ----- progress -----

ProgressTo::ProgressTo(float duration, float from, float to, bool hasFrom)
    : IntervalAction(duration), from_(from), to_(to), hasFrom_(hasFrom) {}

ProgressTo* ProgressTo::create(float duration, float percent) {
    return autoreleased(new ProgressTo(duration, 0.f, percent, false));
}

ProgressTo* ProgressTo::create(float duration, float from, float to) {
    return autoreleased(new ProgressTo(duration, from, to, true));
}

void ProgressTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    bar_ = dynamic_cast<HasPercentage*>(target);
    if (!bar_) {
        logError("trellis", "ProgressTo: the node has no percentage; it does nothing");
        return;
    }
    // Without a given start the bar's present percentage is read anew at each start.
    if (!hasFrom_) from_ = bar_->percentage();
}

void ProgressTo::update(float t) {
    if (target_ && bar_) bar_->setPercentage(t >= 1.f ? to_ : from_ + (to_ - from_) * t);
}

}  // namespace trellis
