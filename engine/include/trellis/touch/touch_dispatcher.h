// Delivers touches to handlers. Targeted handlers are asked in priority order (lower first;
// equal priorities in the order they were added) and keep the touches they claim; a
// swallowing handler's claimed touches go to nobody after it. Standard handlers then get the
// touches nobody swallowed. Adding, removing or re-prioritising handlers while a touch is
// being delivered is safe: removed handlers get nothing more, the rest applies afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "trellis/touch/touch.h"

namespace trellis {

class TouchDispatcher {
public:
    TouchDispatcher();
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    /// Registers a targeted handler; a delegate that is a Ref is retained until removed.
    void addTargetedDelegate(TouchDelegate* delegate, int priority, bool swallows);
    /// Registers a standard (all touches at once) handler at priority.
    void addStandardDelegate(TouchDelegate* delegate, int priority);
    /// Unregisters delegate (both kinds); its claimed touches are forgotten.
    void removeDelegate(TouchDelegate* delegate);
    /// Unregisters and releases every delegate.
    void removeAllDelegates();
    /// Changes the priority of a registered delegate.
    void setPriority(TouchDelegate* delegate, int priority);
    /// The priority of a registered delegate, or 0 when not registered.
    int priorityOf(const TouchDelegate* delegate) const;
    /// True when delegate is registered (and not being removed).
    bool isRegistered(const TouchDelegate* delegate) const;

    /// The touches a targeted delegate holds (empty when it holds none or is not registered).
    TouchList claimedTouches(const TouchDelegate* delegate) const;
    /// Makes a targeted delegate hold touch from now on (a late claim); false if not registered.
    bool claimTouch(TouchDelegate* delegate, Touch* touch);
    /// Sends a touch-cancelled event for this one touch to every targeted handler holding it,
    /// which then holds it no more.
    void cancelTouchForHolders(Touch* touch);

    /// Delivers an event of the given phase for the touches.
    void dispatch(TouchPhase phase, const TouchList& touches);

    /// Turns delivery on or off (off: events are dropped, except that targeted handlers still
    /// hear the end or cancel of a touch they hold).
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

private:
    struct Handler;
    Handler* find(const TouchDelegate* delegate) const;
    void addHandler(TouchDelegate* delegate, int priority, bool targeted, bool swallows);
    void dispatchTargeted(TouchPhase phase, Touch* touch, TouchEvent& event, TouchList& remaining);
    void dispatchStandard(TouchPhase phase, TouchList& remaining, TouchEvent& event);
    void applyPending();
    void sortHandlers();

    std::vector<std::unique_ptr<Handler>> handlers_;
    std::vector<std::unique_ptr<Handler>> pending_;
    uint64_t nextOrder_ = 0;
    int dispatching_ = 0;
    bool needsSort_ = false;
    bool enabled_ = true;
};

}  // namespace trellis
