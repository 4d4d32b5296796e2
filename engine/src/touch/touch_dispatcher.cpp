/*
 * Routes touch events to registered delegates in two passes: targeted ones see each touch singly
 * and may claim or swallow it, then standard ones get whatever is left as a list. Registration,
 * removal and priority changes all end in applyPending(), which does nothing while dispatching_ is
 * above zero, so callbacks can call back in without disturbing the handler list being walked. The
 * outermost dispatch or cancel applies the waiting changes once it finishes. Claimed touches, and
 * delegates that are also a Ref, are retained until dropped or unregistered.
 */
#include "trellis/touch/touch_dispatcher.h"

#include <algorithm>

#include "trellis/base/log.h"
#include "trellis/base/ref.h"

namespace trellis {

struct TouchDispatcher::Handler {
    TouchDelegate* delegate = nullptr;
    Ref* owner = nullptr;  // the delegate as a Ref, retained while registered; may be null
    int priority = 0;
    uint64_t order = 0;
    bool targeted = true;
    bool swallows = false;
    // Set at once on removal, while the handler itself stays in its list until applyPending();
    // loops must test it before calling the delegate.
    bool removed = false;
    std::vector<Touch*> claimed;  // retained

    bool holds(const Touch* t) const {
        return std::find(claimed.begin(), claimed.end(), t) != claimed.end();
    }
    // Does nothing for a touch not held, so each release matches one retain. It may give up the
    // last reference, so a caller that still uses the touch needs its own.
    void drop(Touch* t) {
        auto it = std::find(claimed.begin(), claimed.end(), t);
        if (it == claimed.end()) return;
        claimed.erase(it);
        t->release();
    }
    void dropAll() {
        for (Touch* t : claimed) t->release();
        claimed.clear();
    }
    void releaseOwner() {
        dropAll();
        if (owner) owner->release();
        owner = nullptr;
    }
};

TouchDispatcher::TouchDispatcher() = default;

TouchDispatcher::~TouchDispatcher() {
    removeAllDelegates();
}

// Looks in pending_ too, so a delegate added during a dispatch counts as registered at once.
// Removed handlers are passed over, which lets a delegate be removed and added again within one
// callback.
TouchDispatcher::Handler* TouchDispatcher::find(const TouchDelegate* delegate) const {
    for (auto* list : {&handlers_, &pending_})
        for (auto& h : *list)
            if (!h->removed && h->delegate == delegate) return h.get();
    return nullptr;
}

void TouchDispatcher::addHandler(TouchDelegate* delegate, int priority, bool targeted,
                                 bool swallows) {
    if (!delegate) {
        logError("trellis", "TouchDispatcher: a null delegate cannot be added");
        return;
    }
    if (find(delegate)) {
        logError("trellis", "TouchDispatcher: the delegate is already registered");
        return;
    }
    auto h = std::make_unique<Handler>();
    h->delegate = delegate;
    // A delegate that is not a Ref gives null here and is not kept alive, so it must outlive its
    // registration.
    h->owner = dynamic_cast<Ref*>(delegate);
    if (h->owner) h->owner->retain();
    h->priority = priority;
    // Breaks ties between equal priorities: the earlier registration goes first.
    h->order = nextOrder_++;
    h->targeted = targeted;
    h->swallows = swallows;
    // Outside a dispatch the next call moves it straight into handlers_; during one it waits here.
    pending_.push_back(std::move(h));
    applyPending();
}

void TouchDispatcher::addTargetedDelegate(TouchDelegate* delegate, int priority, bool swallows) {
    addHandler(delegate, priority, true, swallows);
}

void TouchDispatcher::addStandardDelegate(TouchDelegate* delegate, int priority) {
    addHandler(delegate, priority, false, false);
}

void TouchDispatcher::removeDelegate(TouchDelegate* delegate) {
    Handler* h = find(delegate);
    if (!h) return;
    h->removed = true;
    applyPending();
}

void TouchDispatcher::removeAllDelegates() {
    for (auto* list : {&handlers_, &pending_})
        for (auto& h : *list) h->removed = true;
    applyPending();
}

void TouchDispatcher::setPriority(TouchDelegate* delegate, int priority) {
    Handler* h = find(delegate);
    if (!h) {
        logError("trellis", "TouchDispatcher::setPriority: the delegate is not registered");
        return;
    }
    if (h->priority == priority) return;
    h->priority = priority;
    // During a dispatch the new priority is readable at once, but the calling order changes only
    // after the outermost pass ends.
    needsSort_ = true;
    applyPending();
}

// An unregistered delegate also gives 0, so only isRegistered() tells the two apart.
int TouchDispatcher::priorityOf(const TouchDelegate* delegate) const {
    Handler* h = find(delegate);
    return h ? h->priority : 0;
}

bool TouchDispatcher::isRegistered(const TouchDelegate* delegate) const {
    return find(delegate) != nullptr;
}

// The list adds no retains of its own; a touch in it may go away once the handler drops it.
TouchList TouchDispatcher::claimedTouches(const TouchDelegate* delegate) const {
    Handler* h = find(delegate);
    return h ? h->claimed : TouchList{};
}

bool TouchDispatcher::claimTouch(TouchDelegate* delegate, Touch* touch) {
    Handler* h = find(delegate);
    if (!h || !touch || !h->targeted) {
        logError("trellis", "TouchDispatcher::claimTouch: not a registered targeted delegate");
        return false;
    }
    // Claiming twice keeps one entry and one retain, matching the single release in drop().
    if (!h->holds(touch)) {
        touch->retain();
        h->claimed.push_back(touch);
    }
    return true;
}

void TouchDispatcher::cancelTouchForHolders(Touch* touch) {
    if (!touch) return;
    ++dispatching_;
    // The handlers' claims may be the only other references, and drop() releases them before the
    // callback uses the touch.
    touch->retain();
    TouchEvent event{TouchPhase::Cancelled, {touch}};
    const size_t count = handlers_.size();
    for (size_t i = 0; i < count; ++i) {
        Handler& h = *handlers_[i];
        if (h.removed || !h.targeted || !h.holds(touch)) continue;
        h.drop(touch);  // dropped first, so the handler may claim it again from the callback
        h.delegate->onTouchCancelled(touch, &event);
    }
    touch->release();
    --dispatching_;
    applyPending();
}

void TouchDispatcher::dispatch(TouchPhase phase, const TouchList& touches) {
    if (touches.empty()) return;
    // While delivery is off no touch is taken or moved, but a handler holding a touch still
    // hears it end: otherwise it would wait for that finger for ever.
    const bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    if (!enabled_ && !ending) return;
    ++dispatching_;
    // Keeps every touch alive through both passes, even after its last holder has dropped it.
    for (Touch* t : touches) t->retain();
    TouchEvent event{phase, touches};
    // Swallowed touches leave this copy only; the event still lists them all.
    TouchList remaining = touches;
    // For ends the targeted pass reaches only the handlers holding the touch.
    for (Touch* t : touches) dispatchTargeted(phase, t, event, remaining);
    // Ends get past the earlier check while delivery is off, so enabled_ is tested again to keep
    // them from the standard handlers.
    if (enabled_ && !remaining.empty()) dispatchStandard(phase, remaining, event);
    for (Touch* t : touches) t->release();
    --dispatching_;
    applyPending();
}

void TouchDispatcher::dispatchTargeted(TouchPhase phase, Touch* touch, TouchEvent& event,
                                       TouchList& remaining) {
    // Handlers added during this loop sit in pending_ and see the next event only.
    const size_t count = handlers_.size();
    for (size_t i = 0; i < count; ++i) {
        // An earlier handler swallowed the touch. With swallowing handlers at priorities -1 and 0,
        // a claim by the first means the second is never asked.
        if (std::find(remaining.begin(), remaining.end(), touch) == remaining.end()) return;
        Handler& h = *handlers_[i];
        if (h.removed || !h.targeted) continue;
        bool claimed = false;
        if (phase == TouchPhase::Began) {
            claimed = h.delegate->onTouchBegan(touch, &event);
            // The callback may have removed its own delegate or already called claimTouch();
            // neither case may add an entry. A true result still swallows the touch below.
            if (claimed && !h.removed && !h.holds(touch)) {
                touch->retain();
                h.claimed.push_back(touch);
            }
        } else if (h.holds(touch)) {
            claimed = true;
            if (phase == TouchPhase::Moved) {
                h.delegate->onTouchMoved(touch, &event);
            } else {
                // Dropped before the callback, so claimedTouches() no longer lists it there; the
                // retain in dispatch() keeps the pointer valid.
                h.drop(touch);
                if (phase == TouchPhase::Ended)
                    h.delegate->onTouchEnded(touch, &event);
                else
                    h.delegate->onTouchCancelled(touch, &event);
            }
        }
        if (claimed && h.swallows) std::erase(remaining, touch);
    }
}

void TouchDispatcher::dispatchStandard(TouchPhase phase, TouchList& remaining, TouchEvent& event) {
    const size_t count = handlers_.size();
    for (size_t i = 0; i < count; ++i) {
        Handler& h = *handlers_[i];
        if (h.removed || h.targeted) continue;
        switch (phase) {
            case TouchPhase::Began:
                h.delegate->onTouchesBegan(remaining, &event);
                break;
            case TouchPhase::Moved:
                h.delegate->onTouchesMoved(remaining, &event);
                break;
            case TouchPhase::Ended:
                h.delegate->onTouchesEnded(remaining, &event);
                break;
            case TouchPhase::Cancelled:
                h.delegate->onTouchesCancelled(remaining, &event);
                break;
        }
    }
}

void TouchDispatcher::applyPending() {
    // A counter rather than a flag, because a callback may start a nested dispatch or cancel:
    // going from 2 to 1 must still leave the lists alone.
    if (dispatching_ > 0) return;
    // Releasing an owner may destroy it, and its destructor may call back into the dispatcher;
    // take the removed handlers out first, then release them.
    std::vector<std::unique_ptr<Handler>> dead;
    for (auto* list : {&handlers_, &pending_}) {
        for (auto& h : *list)
            if (h->removed) dead.push_back(std::move(h));
        // Handlers moved into dead leave null pointers behind, which the loops and the sort would
        // dereference.
        std::erase_if(*list, [](const std::unique_ptr<Handler>& h) { return !h; });
    }
    if (!pending_.empty()) {
        for (auto& h : pending_) handlers_.push_back(std::move(h));
        pending_.clear();
        needsSort_ = true;
    }
    if (needsSort_) sortHandlers();
    // Runs last, when the lists are whole again, so a nested call from a destructor finds no trace
    // of these handlers.
    for (auto& h : dead) h->releaseOwner();
}

void TouchDispatcher::sortHandlers() {
    needsSort_ = false;
    std::stable_sort(handlers_.begin(), handlers_.end(), [](const auto& a, const auto& b) {
        // Targeted handlers come first whatever their priority, then lower numbers. Priorities 0,
        // 0 and -2 with orders 3, 7 and 9 are called as 9, 3, 7.
        if (a->targeted != b->targeted) return a->targeted;
        return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
    });
}

}  // namespace trellis
