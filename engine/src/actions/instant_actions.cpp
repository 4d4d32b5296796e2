/*
 * Each action does its whole work in a single update() and ignores the progress value. The create
 * functions hand back autoreleased objects, so a caller that wants to keep one must retain it.
 */
#include "trellis/actions/instant_actions.h"

#include "trellis/base/log.h"
#include "trellis/core/node.h"

namespace trellis {

CallFunc* CallFunc::create(std::function<void(Node*)> fn) {
    auto* a = new CallFunc();
    a->fn_ = std::move(fn);
    a->autorelease();
    return a;
}

CallFunc* CallFunc::createHeld(Ref* receiver, std::function<void(Node*)> fn) {
    CallFunc* a = create(std::move(fn));
    // The counted reference keeps the receiver alive as long as the action holds it, whoever else
    // lets go.
    a->receiver_ = RefPtr<Ref>(receiver);
    return a;
}

CallFunc* CallFunc::createNull() {
    // The empty function it passes on makes update() a no-op, so callers still get a valid action
    // to put in a sequence.
    logError("trellis", "CallFunc::create: null receiver or function; the call does nothing");
    return create(nullptr);
}

void CallFunc::update(float) {
    if (done_) return;  // a sequence may finish an instant action and then step it
    // Set before the call, so a callback that steps this action again does not run twice.
    done_ = true;
    if (fn_) fn_(target_);
}

Show* Show::create() {
    auto* a = new Show();
    a->autorelease();
    return a;
}

void Show::update(float) {
    if (target_) target_->setVisible(true);
}

Hide* Hide::create() {
    auto* a = new Hide();
    a->autorelease();
    return a;
}

void Hide::update(float) {
    if (target_) target_->setVisible(false);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->cleanup_ = cleanup;
    a->autorelease();
    return a;
}

void RemoveSelf::update(float) {
    if (target_) target_->removeFromParent(cleanup_);
}

Place* Place::create(Vec2 position) {
    auto* a = new Place();
    a->position_ = position;
    a->autorelease();
    return a;
}

void Place::update(float) {
    if (target_) target_->setPosition(position_);
}

}  // namespace trellis
