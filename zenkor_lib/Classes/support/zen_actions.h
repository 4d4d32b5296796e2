// The framework's action helpers: every action the framework starts goes through
// __zenRunAction; the others build common sequences and redraw the screen on demand.
#pragma once

#include "trellis/actions/action.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/core/node.h"

/// Runs action on node and returns it (file and line name the caller for the reuse checker).
trellis::Action* __zenRunAction(trellis::Node* node, trellis::Action* action, const char* file,
                                int line);
/// Runs an action on node at the caller's location.
#define ZEN_RUN_ACTION(node, action) __zenRunAction((node), (action), __FILE__, __LINE__)

/// Runs on node a delay of delay seconds followed by call, and returns that sequence (null when
/// node or call is null).
trellis::Action* __zen_schedule_once_call(trellis::Node* node, float delay,
                                          trellis::FiniteTimeAction* call);

/// After delay seconds, calls (target->*selector)(object) once; returns the running sequence.
/// The target and the object are kept alive until the call has run.
template <class T, class O>
trellis::Action* zen_scheduleOnce(trellis::Node* node, float delay, T* target,
                                  void (T::*selector)(O*), O* object) {
    if (!node || !target || !selector) return nullptr;
    return __zen_schedule_once_call(node, delay,
                                    trellis::CallFunc::createWithObject(target, selector, object));
}

/// Starts a breathing animation on a button after delay seconds: a squash to (1.05, 0.98) of
/// its current scale in t1/2 s, then 100000 rounds of (0.95, 1.02) in t2 s and (1.05, 0.98) in
/// t1 s. flag has no effect.
void zen_repeat_scale_button(trellis::Node* node, float delay, float t1, float t2, bool flag);

/// Draws the running scene twice without advancing time (the director is paused meanwhile).
void zen_draw_screen_no_update();
