/*
 * Runs per-frame updates and timed callbacks for targets. Each update call runs the updaters by
 * priority, then the timers, with locked_ set so that callbacks can add or remove entries without
 * disturbing the loops. Removal marks an entry dead, and sweep erases it once unlocked. New
 * updaters wait in pendingUpdaters_ until a sweep merges and sorts them, while new timers are
 * appended directly and lie beyond the count being run. Timers own a reference on targets that are
 * not nodes; updaters own nothing.
 */
#include "trellis/core/scheduler.h"

#include <algorithm>

#include "trellis/base/log.h"
#include "trellis/core/node.h"

namespace trellis {

namespace {
// Frame steps accumulate in double; a timer or action is due when it is within this many
// seconds of its time, so that 24 steps of 1/60 s complete a 0.4 s wait.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

// One timed call, in member or keyed form. The timer sits on the heap behind a unique_ptr, so a
// reference to it survives growth of timers_ during a callback.
struct Scheduler::Timer {
    // Nodes unschedule themselves when destroyed, so they are not held; any other target is
    // retained while it has the timer, so it cannot vanish under it.
    Ref* target = nullptr;
    bool holdsTarget = false;
    TimerFn fn = nullptr;  // member form, or null for the keyed callback form
    std::string key;
    std::function<void(float)> callback;
    double interval = 0.0;
    double delay = 0.0;
    // Seconds counted toward delay until delayDone is set, and toward interval after that.
    double elapsed = 0.0;
    unsigned repeatsLeft = kRepeatForever;  // calls left after the next one
    bool delayDone = false;
    bool paused = false;
    bool dead = false;
};

// One per-frame call. The target is compared by address as a key and not dereferenced here; order
// settles ties within a priority, earlier first.
struct Scheduler::Updater {
    const void* target = nullptr;  // not owned
    int priority = 0;
    uint64_t order = 0;
    std::function<void(float)> step;
    bool paused = false;
    bool dead = false;
};

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    // The list is emptied before any target is released, so a target whose destructor unschedules
    // itself does not meet timers being torn down.
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& t : timers)
        if (t->holdsTarget) t->target->release();
}

Scheduler* Scheduler::create() {
    return makeAutoreleased<Scheduler>();
}

void Scheduler::update(float dt) {
    if (locked_) {
        logError("trellis", "Scheduler::update called from inside a scheduled callback; ignored");
        return;
    }
    // While this is set, sweep returns at once, so entries marked dead in a callback stay
    // allocated until both loops are done.
    locked_ = true;
    runUpdates(dt);
    runTimers(dt);
    locked_ = false;
    sweep();
}

void Scheduler::runUpdates(float dt) {
    // The list cannot change size here, because additions go to pendingUpdaters_ and erasing waits
    // for the sweep. An updater unscheduled or paused by an earlier one is skipped in the same
    // frame.
    const size_t count = updaters_.size();
    for (size_t i = 0; i < count; ++i) {
        Updater& u = *updaters_[i];
        if (u.dead || u.paused) continue;
        u.step(dt);
    }
}

void Scheduler::runTimers(float dt) {
    // Timers added while this loop runs sit beyond count and start with the next frame.
    const size_t count = timers_.size();
    for (size_t i = 0; i < count; ++i) {
        Timer& t = *timers_[i];
        if (t.dead || t.paused) continue;
        t.elapsed += dt;
        // A delayed timer makes its first call when the delay ends, without waiting for an
        // interval as well. The count restarts from zero, so any overshoot of the delay is not
        // carried over.
        if (!t.delayDone) {
            if (t.elapsed + kTimeEpsilon < t.delay) continue;
            t.delayDone = true;
            double fired = t.elapsed;
            t.elapsed = 0.0;
            fire(t, static_cast<float>(fired));
            continue;
        }
        if (t.elapsed + kTimeEpsilon < t.interval) continue;
        double fired = t.elapsed;
        // Keep the remainder so that a 1 s timer stays on whole seconds; never fire twice in
        // one frame, so a long frame does not bunch calls.
        t.elapsed = t.interval > 0.0 ? std::max(0.0, t.elapsed - t.interval) : 0.0;
        // A 1 s timer at 1.25 s keeps 0.25 s. At 3.5 s it would keep 2.5 s, more than a whole
        // interval, so the rest is dropped and counting restarts.
        if (t.elapsed >= t.interval) t.elapsed = 0.0;
        fire(t, static_cast<float>(fired));
    }
}

void Scheduler::fire(Timer& t, float dt) {
    // The count is of calls after this one: a repeat of 2 fires at 2, 1 and 0, three calls in all,
    // and the timer ends with the last.
    const bool last = t.repeatsLeft == 0;
    if (!last && t.repeatsLeft != kRepeatForever) --t.repeatsLeft;
    // Marked before the call, so a callback that schedules itself again finds no live entry and
    // gets a new timer.
    if (last) t.dead = true;
    // The timer object stays valid while locked (removal only marks it), but the target may
    // be released by its own callback; hold it for the call.
    Ref* target = t.target;
    if (target) target->retain();
    if (t.fn) {
        (target->*t.fn)(dt);
    } else if (t.callback) {
        auto callback = t.callback;  // the callback may reschedule its own entry
        callback(dt);
    }
    if (target) target->release();
}

// Matches live timers by target and either member function or key; a keyed search ignores member
// timers. The pointer returned is not owned and must not be kept across a sweep.
Scheduler::Timer* Scheduler::findTimer(const void* target, TimerFn fn,
                                       const std::string* key) const {
    for (auto& t : timers_) {
        if (t->dead || t->target != target) continue;
        if (fn && t->fn == fn) return t.get();
        if (!fn && key && !t->fn && t->key == *key) return t.get();
    }
    return nullptr;
}

// The reference taken here is given back by releaseTargets or the destructor, with holdsTarget
// recording whether there is one.
void Scheduler::addTimer(std::unique_ptr<Timer> timer) {
    if (!dynamic_cast<Node*>(timer->target)) {
        timer->target->retain();
        timer->holdsTarget = true;
    }
    timers_.push_back(std::move(timer));
}

// Negative intervals and delays become 0, and an interval of 0 means a call every frame. The
// caller must still fill in fn, or key and callback.
std::unique_ptr<Scheduler::Timer> Scheduler::makeTimer(Ref* target, float interval, unsigned repeat,
                                                       float delay, bool paused) {
    auto t = std::make_unique<Timer>();
    t->target = target;
    t->interval = std::max(0.f, interval);
    t->delay = std::max(0.f, delay);
    t->delayDone = t->delay <= 0.0;  // without a delay the first call comes after one interval
    t->repeatsLeft = repeat;
    t->paused = paused;
    return t;
}

void Scheduler::schedule(Ref* target, TimerFn fn, float interval, unsigned repeat, float delay,
                         bool paused) {
    if (!target || !fn) {
        logError("trellis", "Scheduler::schedule: null target or callback; nothing scheduled");
        return;
    }
    // Scheduling again changes just the interval; elapsed time, remaining repeats, delay and
    // paused state stay as they were.
    if (Timer* existing = findTimer(target, fn, nullptr)) {
        existing->interval = std::max(0.f, interval);
        return;
    }
    auto t = makeTimer(target, interval, repeat, delay, paused);
    t->fn = fn;
    addTimer(std::move(t));
}

void Scheduler::schedule(Ref* target, const std::string& key, std::function<void(float)> callback,
                         float interval, unsigned repeat, float delay, bool paused) {
    if (!target || !callback) {
        logError("trellis", "Scheduler::schedule: null target or callback; nothing scheduled");
        return;
    }
    // The entry found under this key also keeps its old callback. To replace it, unschedule the
    // key first.
    if (Timer* existing = findTimer(target, nullptr, &key)) {
        existing->interval = std::max(0.f, interval);
        return;
    }
    auto t = makeTimer(target, interval, repeat, delay, paused);
    t->key = key;
    t->callback = std::move(callback);
    addTimer(std::move(t));
}

void Scheduler::scheduleOnce(Ref* target, TimerFn fn, float delay, bool paused) {
    if (!target || !fn) {
        logError("trellis", "Scheduler::scheduleOnce: null target or callback; nothing scheduled");
        return;
    }
    // The old entry must be dead before schedule looks for it, or schedule would merely change its
    // interval and the wait would not restart. With no delay, the new timer fires on its first
    // unpaused update.
    if (Timer* existing = findTimer(target, fn, nullptr)) existing->dead = true;
    schedule(target, fn, 0.f, 0, delay, paused);
}

// During an update this only marks the timer; otherwise it is erased at once, and a target whose
// last reference it held is destroyed.
void Scheduler::unschedule(Ref* target, TimerFn fn) {
    if (Timer* t = findTimer(target, fn, nullptr)) t->dead = true;
    sweep();
}

void Scheduler::unschedule(Ref* target, const std::string& key) {
    if (Timer* t = findTimer(target, nullptr, &key)) t->dead = true;
    sweep();
}

bool Scheduler::isScheduled(const Ref* target, TimerFn fn) const {
    return findTimer(target, fn, nullptr) != nullptr;
}

// Stored intervals are never negative, so -1 clearly means that no such timer exists.
float Scheduler::intervalOf(const Ref* target, TimerFn fn) const {
    Timer* t = findTimer(target, fn, nullptr);
    return t ? static_cast<float>(t->interval) : -1.f;
}

void Scheduler::scheduleUpdateCallback(const void* key, int priority, bool paused,
                                       std::function<void(float)> step) {
    if (!key || !step) {
        logError("trellis", "Scheduler::scheduleUpdate: null target; nothing scheduled");
        return;
    }
    // Keeps at most one live updater per key across both lists. The same priority leaves the
    // existing entry untouched, including its step and paused state; another priority retires it
    // and files a new one, last among its equals.
    for (auto* list : {&updaters_, &pendingUpdaters_}) {
        for (auto& u : *list) {
            if (u->dead || u->target != key) continue;
            if (u->priority != priority) {
                // Re-file it at the new priority.
                u->dead = true;
                break;
            }
            return;
        }
    }
    auto u = std::make_unique<Updater>();
    u->target = key;
    u->priority = priority;
    u->order = nextOrder_++;
    u->step = std::move(step);
    u->paused = paused;
    pendingUpdaters_.push_back(std::move(u));
    sweep();
}

// Both lists are searched, since an updater added during this frame is still pending.
void Scheduler::unscheduleUpdate(const void* target) {
    for (auto* list : {&updaters_, &pendingUpdaters_})
        for (auto& u : *list)
            if (u->target == target) u->dead = true;
    sweep();
}

bool Scheduler::hasUpdate(const void* target) const {
    for (auto* list : {&updaters_, &pendingUpdaters_})
        for (auto& u : *list)
            if (!u->dead && u->target == target) return true;
    return false;
}

// The closing call to unscheduleUpdate also sweeps, which removes the timers marked here.
void Scheduler::unscheduleAllForTarget(const void* target) {
    if (!target) return;
    for (auto& t : timers_)
        if (t->target == target) t->dead = true;
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() {
    for (auto& t : timers_) t->dead = true;
    for (auto* list : {&updaters_, &pendingUpdaters_})
        for (auto& u : *list) u->dead = true;
    sweep();
}

// Paused timers gather no elapsed time, so they resume with the same wait left. Pending updaters
// are included so that one added in this frame is paused too.
void Scheduler::pauseTarget(const void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = true;
    for (auto* list : {&updaters_, &pendingUpdaters_})
        for (auto& u : *list)
            if (u->target == target) u->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = false;
    for (auto* list : {&updaters_, &pendingUpdaters_})
        for (auto& u : *list)
            if (u->target == target) u->paused = false;
}

// True when the target has at least one live entry and all of them are paused; a target with
// nothing scheduled gives false.
bool Scheduler::isTargetPaused(const void* target) const {
    bool any = false;
    for (auto& t : timers_) {
        if (t->dead || t->target != target) continue;
        if (!t->paused) return false;
        any = true;
    }
    for (auto* list : {&updaters_, &pendingUpdaters_}) {
        for (auto& u : *list) {
            if (u->dead || u->target != target) continue;
            if (!u->paused) return false;
            any = true;
        }
    }
    return any;
}

void Scheduler::adoptEntriesFrom(Scheduler& other) {
    if (&other == this) return;
    if (other.locked_ || locked_) {
        logError("trellis", "Scheduler: entries cannot move while a scheduler is updating");
        return;
    }
    // Clears out dead entries and merges the pending updaters, so the two main lists hold all
    // there is to move.
    other.sweep();
    // A timer moves together with its reference on the target, so no retain or release is needed.
    for (auto& t : other.timers_) timers_.push_back(std::move(t));
    other.timers_.clear();
    for (auto& u : other.updaters_) {
        // A target that already has an updater here keeps it, and the incoming one is discarded.
        // Those accepted get new order numbers, which place them after existing ones of equal
        // priority.
        if (!hasUpdate(u->target)) {
            u->order = nextOrder_++;
            pendingUpdaters_.push_back(std::move(u));
        }
    }
    other.updaters_.clear();
    sweep();
}

size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (auto& t : timers_)
        if (!t->dead) ++n;
    return n;
}

void Scheduler::sweep() {
    if (locked_) return;
    // Released targets may unschedule more from their destructors: take the dead timers out
    // first, release afterwards.
    std::vector<std::unique_ptr<Timer>> dead;
    // Moving a timer out leaves a null pointer behind, which the erase on timers_ then removes.
    for (auto& t : timers_)
        if (t->dead) dead.push_back(std::move(t));
    std::erase_if(timers_, [](const std::unique_ptr<Timer>& t) { return !t; });
    std::erase_if(updaters_, [](const std::unique_ptr<Updater>& u) { return u->dead; });
    std::erase_if(pendingUpdaters_, [](const std::unique_ptr<Updater>& u) { return u->dead; });
    // Erasing keeps the remaining updaters in order, so sorting is needed only when something was
    // added.
    if (pendingUpdaters_.empty()) {
        releaseTargets(dead);
        return;
    }
    for (auto& u : pendingUpdaters_) updaters_.push_back(std::move(u));
    pendingUpdaters_.clear();
    std::stable_sort(updaters_.begin(), updaters_.end(), [](const auto& a, const auto& b) {
        return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
    });
    // Done last, because a destructor may call back into the scheduler and start another sweep; by
    // now the lists are consistent.
    releaseTargets(dead);
}

void Scheduler::releaseTargets(std::vector<std::unique_ptr<Timer>>& dead) {
    for (auto& t : dead)
        if (t->holdsTarget) t->target->release();
    dead.clear();
}

}  // namespace trellis
