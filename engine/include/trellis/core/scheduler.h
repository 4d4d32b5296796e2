// The scheduler: per-frame updates ordered by priority, and timers (a callback at an
// interval, a number of times or for ever, after an optional delay). The director owns one
// and steps it once a frame; a subclass may override `update` to shape the frame step, and
// the director's scheduler can be replaced (the new one takes over what was scheduled).
// Timer targets that are not nodes are retained while they have timers; nodes unschedule
// themselves when destroyed.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "trellis/base/ref.h"

namespace trellis {

/// A member function of a Ref-derived class taking the frame step in seconds.
using TimerFn = void (Ref::*)(float);

/// Converts a member function of T (a Ref subclass) to the scheduler's callback type.
template <class T>
TimerFn timerFn(void (T::*fn)(float)) {
    return static_cast<TimerFn>(fn);
}

class Scheduler : public Ref {
public:
    /// Run a timer for ever (the repeat argument of `schedule`).
    static constexpr unsigned kRepeatForever = UINT_MAX;
    /// The priority of engine services that must run before every other update.
    static constexpr int kSystemPriority = INT_MIN;

    Scheduler();
    ~Scheduler() override;

    /// A new, autoreleased scheduler.
    static Scheduler* create();

    /// One frame: runs the per-frame updates in priority order, then the timers. dt in seconds.
    virtual void update(float dt);

    /// Calls fn on target every interval seconds (0: every frame), repeat + 1 times in all
    /// (kRepeatForever: until unscheduled), the first call after delay seconds. Scheduling the
    /// same (target, fn) again only changes its interval.
    void schedule(Ref* target, TimerFn fn, float interval, unsigned repeat = kRepeatForever,
                  float delay = 0.f, bool paused = false);
    /// As above for a callback identified by (target, key).
    void schedule(Ref* target, const std::string& key, std::function<void(float)> callback,
                  float interval, unsigned repeat = kRepeatForever, float delay = 0.f,
                  bool paused = false);
    /// Calls fn once on target after delay seconds.
    void scheduleOnce(Ref* target, TimerFn fn, float delay, bool paused = false);
    /// Stops the timer (target, fn); nothing when it is not scheduled.
    void unschedule(Ref* target, TimerFn fn);
    /// Stops the timer (target, key).
    void unschedule(Ref* target, const std::string& key);
    /// True when (target, fn) is scheduled.
    bool isScheduled(const Ref* target, TimerFn fn) const;
    /// The interval of (target, fn) in seconds, or a negative value when not scheduled.
    float intervalOf(const Ref* target, TimerFn fn) const;

    /// Calls target->update(dt) every frame at priority (lower runs first; equal priorities run
    /// in the order they were scheduled). Scheduling an already updated target only changes
    /// its priority.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused = false) {
        scheduleUpdateCallback(target, priority, paused, [target](float dt) {
            // A target may remove itself from its parent inside its update; hold it meanwhile.
            if constexpr (std::is_base_of_v<Ref, T>) {
                RefPtr<T> hold(target);
                target->update(dt);
            } else {
                target->update(dt);
            }
        });
    }
    /// The same with an explicit step function; key identifies the target.
    void scheduleUpdateCallback(const void* key, int priority, bool paused,
                                std::function<void(float)> step);
    /// Stops the per-frame update of target.
    void unscheduleUpdate(const void* target);
    /// True when target has a per-frame update.
    bool hasUpdate(const void* target) const;

    /// Stops every timer and the per-frame update of target.
    void unscheduleAllForTarget(const void* target);
    /// Stops everything (used at teardown).
    void unscheduleAll();
    /// Holds the timers and update of target until resumed.
    void pauseTarget(const void* target);
    /// Resumes what pauseTarget held.
    void resumeTarget(const void* target);
    /// True when target has something scheduled and all of it is paused.
    bool isTargetPaused(const void* target) const;

    /// Moves every entry of other into this scheduler (other is left empty).
    void adoptEntriesFrom(Scheduler& other);
    /// True while update() runs.
    bool isUpdating() const { return locked_; }
    /// Number of live timers (for diagnostics and tests).
    size_t timerCount() const;

private:
    struct Timer;
    struct Updater;
    Timer* findTimer(const void* target, TimerFn fn, const std::string* key) const;
    void addTimer(std::unique_ptr<Timer> timer);
    /// A timer's common setup for both callback forms (times in seconds, clamped at 0).
    static std::unique_ptr<Timer> makeTimer(Ref* target, float interval, unsigned repeat,
                                            float delay, bool paused);
    void runUpdates(float dt);
    void runTimers(float dt);
    void fire(Timer& timer, float dt);
    void sweep();
    static void releaseTargets(std::vector<std::unique_ptr<Timer>>& dead);

    std::vector<std::unique_ptr<Updater>> updaters_;
    std::vector<std::unique_ptr<Updater>> pendingUpdaters_;
    std::vector<std::unique_ptr<Timer>> timers_;
    uint64_t nextOrder_ = 0;
    bool locked_ = false;
};

}  // namespace trellis
