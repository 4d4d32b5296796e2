/*
 * Interval and instant actions turn frame steps into progress for update, up to 1; starting resets
 * them, and the manager asks isDone after each step to know when to remove them.
 */
#include "trellis/actions/action.h"

#include <algorithm>

namespace trellis {

Action::~Action() = default;

void Action::startWithTarget(Node* target) {
    target_ = target;
    originalTarget_ = target;
}

void Action::stop() {
    // originalTarget_ stays set, because ActionManager::removeAction finds the action's element
    // through it.
    target_ = nullptr;
}

bool Action::isDone() const {
    return true;
}

void Action::step(float) {}

void Action::update(float) {}

IntervalAction::IntervalAction(float duration) {
    duration_ = std::max(0.f, duration);
}

void IntervalAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0.0;
}

void IntervalAction::step(float dt) {
    elapsed_ += dt;
    double progress = 1.0;
    // Same tolerance as isDone, so the finishing step passes exactly 1; a zero duration skips the
    // division.
    if (duration_ > 0.f && elapsed_ + kActionTimeEpsilon < duration_)
        progress = std::clamp(elapsed_ / duration_, 0.0, 1.0);
    update(static_cast<float>(progress));
}

bool IntervalAction::isDone() const {
    return elapsed_ + kActionTimeEpsilon >= duration_;
}

void InstantAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Cleared so a finished action can be started again.
    done_ = false;
}

void InstantAction::step(float) {
    update(1.f);
    done_ = true;
}

}  // namespace trellis
