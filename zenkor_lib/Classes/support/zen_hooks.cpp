/*
 * Keeps exit hooks in an object whose destructor runs them, and limits long scheduler steps.
 * zen_atexit gets that object from shareZenHookClass, which creates it on demand. File-level
 * variables hold the shared pointer and the flag that blocks a new instance while hooks run.
 */
#include "support/zen_hooks.h"

#include <climits>
#include <cstdint>

#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/touch/touch_dispatcher.h"

namespace {

ZenHookClass* sharedHooks = nullptr;  // owned by the touch dispatcher, not by this pointer
bool hooksRunning = false;            // true while a destructor runs the hooks

// Lowest priority: every other handler is asked first.
constexpr int kHookTouchPriority = INT_MAX;
constexpr size_t kInitialCapacity = 100;

}  // namespace

ZenHookClass::ZenHookClass() {
    callbacks_.reserve(kInitialCapacity);
    data_.reserve(kInitialCapacity);
}

ZenHookClass::~ZenHookClass() {
    // The pointer is cleared and the flag set before the loop, so a hook that calls zen_atexit
    // gets no instance and cannot grow the vectors being walked.
    if (sharedHooks == this) sharedHooks = nullptr;
    hooksRunning = true;
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        auto function =
            reinterpret_cast<ZenHookFunction>(static_cast<intptr_t>(callbacks_.at(i)->value()));
        auto* data = reinterpret_cast<void*>(static_cast<intptr_t>(data_.at(i)->value()));
        function(data);
    }
    hooksRunning = false;
    callbacks_.clear();
    data_.clear();
    if (sharedHooks == this) sharedHooks = nullptr;
}

ZenHookClass* ZenHookClass::shareZenHookClass() {
    if (sharedHooks) return sharedHooks;
    if (hooksRunning) return nullptr;
    trellis::Director& director = trellis::Director::instance();
    if (director.isPurged()) return nullptr;
    auto* hooks = new ZenHookClass();
    director.touchDispatcher().addTargetedDelegate(hooks, kHookTouchPriority, false);
    // The order matters: the dispatcher must hold its reference before this one is given up, or
    // the object would be destroyed here.
    hooks->release();  // the dispatcher now holds the only reference
    sharedHooks = hooks;
    return hooks;
}

void ZenHookClass::addHook(ZenHookFunction function, void* data) {
    // Null functions are refused here because the destructor calls each entry without checking it.
    if (!function) return;
    callbacks_.pushBack(
        trellis::Integer::create(static_cast<int64_t>(reinterpret_cast<intptr_t>(function))));
    data_.pushBack(
        trellis::Integer::create(static_cast<int64_t>(reinterpret_cast<intptr_t>(data))));
}

void zen_atexit(ZenHookFunction function, void* data) {
    ZenHookClass* hooks = ZenHookClass::shareZenHookClass();
    if (!hooks) {
        trellis::logError("ZenZen", "zen_atexit: engine teardown has begun; the hook will not run");
        return;
    }
    hooks->addHook(function, data);
}

MyScheduler* MyScheduler::create() {
    return trellis::makeAutoreleased<MyScheduler>();
}

void MyScheduler::update(float dt) {
    // A step of 0.5 s becomes 1/60 s, while exactly 0.2 s still passes unchanged.
    trellis::Scheduler::update(dt > kLongestStep ? kStandInStep : dt);
}
