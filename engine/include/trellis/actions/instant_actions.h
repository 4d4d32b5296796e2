// Actions that happen at once: calling back, showing, hiding, removing, placing.
#pragma once

#include <functional>

#include "trellis/actions/action.h"
#include "trellis/base/geometry.h"

namespace trellis {

/// Calls a function once. The member forms retain their receiver (and the data object)
/// until the action is destroyed, so the receiver outlives the call.
class CallFunc : public InstantAction {
public:
    /// Calls fn with the node the action runs on.
    static CallFunc* create(std::function<void(Node*)> fn);
    /// Calls receiver->fn().
    template <class T>
    static CallFunc* create(T* receiver, void (T::*fn)()) {
        if (!receiver || !fn) return createNull();
        return createHeld(receiver, [receiver, fn](Node*) { (receiver->*fn)(); });
    }
    /// Calls receiver->fn(node).
    template <class T, class N>
    static CallFunc* create(T* receiver, void (T::*fn)(N*)) {
        if (!receiver || !fn) return createNull();
        return createHeld(receiver,
                          [receiver, fn](Node* n) { (receiver->*fn)(static_cast<N*>(n)); });
    }
    /// Calls receiver->fn(node, data); data is not owned.
    template <class T, class N>
    static CallFunc* create(T* receiver, void (T::*fn)(N*, void*), void* data) {
        if (!receiver || !fn) return createNull();
        return createHeld(
            receiver, [receiver, fn, data](Node* n) { (receiver->*fn)(static_cast<N*>(n), data); });
    }
    /// Calls receiver->fn(object); object is retained by the action.
    template <class T, class O>
    static CallFunc* createWithObject(T* receiver, void (T::*fn)(O*), O* object) {
        if (!receiver || !fn) return createNull();
        CallFunc* a =
            createHeld(receiver, [receiver, fn, object](Node*) { (receiver->*fn)(object); });
        a->object_ = RefPtr<Ref>(object);
        return a;
    }
    void update(float t) override;
    /// The receiver of a member form (null otherwise).
    Ref* receiver() const { return receiver_.get(); }
    const char* typeName() const override { return "CallFunc"; }

private:
    static CallFunc* createHeld(Ref* receiver, std::function<void(Node*)> fn);
    static CallFunc* createNull();
    std::function<void(Node*)> fn_;
    RefPtr<Ref> receiver_;
    RefPtr<Ref> object_;
};

/// Shows the node.
class Show : public InstantAction {
public:
    static Show* create();
    void update(float t) override;
    const char* typeName() const override { return "Show"; }
};

/// Hides the node.
class Hide : public InstantAction {
public:
    static Hide* create();
    void update(float t) override;
    const char* typeName() const override { return "Hide"; }
};

/// Removes the node from its parent (with clean-up when asked).
class RemoveSelf : public InstantAction {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;
    const char* typeName() const override { return "RemoveSelf"; }

private:
    bool cleanup_ = true;
};

/// Puts the node at a position.
class Place : public InstantAction {
public:
    static Place* create(Vec2 position);
    void update(float t) override;
    const char* typeName() const override { return "Place"; }

private:
    Vec2 position_;
};

}  // namespace trellis
