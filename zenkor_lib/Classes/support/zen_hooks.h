// Exit hooks and the framework's scheduler. The engine gives a library no shutdown callback
// of its own, so a small object is registered as a touch handler of the director: the
// dispatcher is its only owner, and when the director tears down and releases its touch
// handlers, the object's destructor runs the exit hooks in the order they were registered.
#pragma once

#include "trellis/base/boxed.h"
#include "trellis/base/containers.h"
#include "trellis/base/ref.h"
#include "trellis/core/scheduler.h"
#include "trellis/touch/touch.h"

/// An exit hook: called once at engine teardown with the data it was registered with.
using ZenHookFunction = void (*)(void* data);

/// Holds the exit hooks; it claims no touch (every other handler sees a touch first).
class ZenHookClass : public trellis::Ref, public trellis::TouchDelegate {
public:
    /// The shared instance, created and handed to the director's touch dispatcher on first use;
    /// null while teardown runs or after it (the hooks of that director have been run).
    static ZenHookClass* shareZenHookClass();
    /// Appends a hook and its data; it runs after every hook added before it.
    void addHook(ZenHookFunction function, void* data);
    /// Number of hooks registered.
    size_t hookCount() const { return callbacks_.size(); }

protected:
    ZenHookClass();
    /// Runs every hook in registration order (engine teardown).
    ~ZenHookClass() override;

private:
    trellis::RefVector<trellis::Integer> callbacks_;  // function addresses, in order
    trellis::RefVector<trellis::Integer> data_;       // the argument of each, same positions
};

/// Registers function(data) to run at engine teardown; dropped (with a log line) once teardown
/// has begun.
void zen_atexit(ZenHookFunction function, void* data);

/// The framework's scheduler: a frame step longer than 0.2 s (a stall, a debugger, the app
/// coming back from the background) is treated as 1/60 s, so timers and actions do not jump.
class MyScheduler : public trellis::Scheduler {
public:
    /// A new, autoreleased scheduler.
    static MyScheduler* create();
    /// One frame of dt seconds, or of 1/60 s when dt is above 0.2 s.
    void update(float dt) override;

    /// The step used in place of a long one, in seconds.
    static constexpr float kStandInStep = 1.0f / 60.0f;
    /// Longest step passed through unchanged, in seconds.
    static constexpr float kLongestStep = 0.2f;
};
