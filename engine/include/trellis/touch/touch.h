// One finger on the screen, in design points (y up).
#pragma once

#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"

namespace trellis {

/// A touch: the host's id for the finger and where it is, in design points.
class Touch : public Ref {
public:
    /// A touch with the host's id at a design-space point (start, previous and current).
    Touch(int id, Vec2 location)
        : id_(id), start_(location), previous_(location), current_(location) {}
    /// A new, autoreleased touch.
    static Touch* create(int id, Vec2 location) { return makeAutoreleased<Touch>(id, location); }

    /// The host's id of the finger.
    int id() const { return id_; }
    /// Where the finger is now, in design points.
    Vec2 location() const { return current_; }
    /// Where the finger was at the previous event, in design points.
    Vec2 previousLocation() const { return previous_; }
    /// Where the finger went down, in design points.
    Vec2 startLocation() const { return start_; }
    /// Moves the touch to a new design-space point (keeps the previous one).
    void moveTo(Vec2 location) {
        previous_ = current_;
        current_ = location;
    }

private:
    int id_;
    Vec2 start_;
    Vec2 previous_;
    Vec2 current_;
};

/// A set of touches delivered together (not owning).
using TouchList = std::vector<Touch*>;

/// The phase of a touch event.
enum class TouchPhase { Began, Moved, Ended, Cancelled };

/// What a handler learns beside the touch itself.
struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    /// Every touch of the host event (not owning).
    TouchList touches;
};

/// Receives touches. Targeted handlers get one touch at a time and claim it by returning true
/// from onTouchBegan; standard handlers get all unswallowed touches of an event together.
class TouchDelegate {
public:
    virtual ~TouchDelegate() = default;
    /// A finger went down; return true to claim it (only claimed touches come back).
    virtual bool onTouchBegan(Touch*, TouchEvent*) { return false; }
    /// A claimed finger moved.
    virtual void onTouchMoved(Touch*, TouchEvent*) {}
    /// A claimed finger went up.
    virtual void onTouchEnded(Touch*, TouchEvent*) {}
    /// A claimed finger was cancelled (by the host or taken over by another handler).
    virtual void onTouchCancelled(Touch*, TouchEvent*) {}
    /// Standard delivery: fingers went down.
    virtual void onTouchesBegan(const TouchList&, TouchEvent*) {}
    /// Standard delivery: fingers moved.
    virtual void onTouchesMoved(const TouchList&, TouchEvent*) {}
    /// Standard delivery: fingers went up.
    virtual void onTouchesEnded(const TouchList&, TouchEvent*) {}
    /// Standard delivery: fingers were cancelled.
    virtual void onTouchesCancelled(const TouchList&, TouchEvent*) {}
};

}  // namespace trellis
