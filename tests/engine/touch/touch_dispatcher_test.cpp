/*
 * Drives a TouchDispatcher with handlers that write each call into a shared journal, then compares
 * the journal with the expected order of calls. Targeted handlers are asked touch by touch in
 * order of priority and may claim or swallow; standard handlers then get what is left as one list.
 * The cases cover late claims, cancels, changes made from inside a callback, and a disabled
 * dispatcher. The last test goes through a headless driver, where layers register and unregister
 * as their scene comes on stage or is covered.
 */
#include "trellis/touch/touch_dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "support/log_capture.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"

namespace trellis {
namespace {

// A handler that journals every call as "<name>.<event>" and claims as told.
struct Handler : Ref, TouchDelegate {
    // The journal is borrowed and must outlive the handler.
    Handler(std::vector<std::string>* j, std::string name, bool claims = true)
        : j_(j), name_(std::move(name)), claims_(claims) {}
    bool onTouchBegan(Touch* t, TouchEvent*) override {
        j_->push_back(name_ + ".began");
        // The hook runs before claims_ is read, so it can still decide the answer to this very
        // call; the multi-touch test depends on that order.
        if (onBegan) onBegan(t);
        return claims_;
    }
    void onTouchMoved(Touch*, TouchEvent*) override { j_->push_back(name_ + ".moved"); }
    void onTouchEnded(Touch*, TouchEvent*) override { j_->push_back(name_ + ".ended"); }
    void onTouchCancelled(Touch* t, TouchEvent*) override {
        j_->push_back(name_ + ".cancelled");
        // Runs while the dispatcher is still inside its cancel, which lets a test claim the touch
        // again from there.
        if (onCancelled) onCancelled(t);
    }
    void onTouchesBegan(const TouchList& l, TouchEvent*) override {
        // The number is the size of the list, so "std.all-began2" is one call with two touches,
        // not two calls.
        j_->push_back(name_ + ".all-began" + std::to_string(l.size()));
    }
    void onTouchesEnded(const TouchList& l, TouchEvent*) override {
        j_->push_back(name_ + ".all-ended" + std::to_string(l.size()));
    }
    std::vector<std::string>* j_;
    std::string name_;
    bool claims_;
    std::function<void(Touch*)> onBegan;
    std::function<void(Touch*)> onCancelled;
};

// Members are destroyed in reverse order, so the journal j, declared first, outlives the
// dispatcher and the handlers that point to it.
class TouchDispatcherTest : public ::testing::Test {
protected:
    std::vector<std::string> j;
    TouchDispatcher d;
    std::vector<RefPtr<Handler>> owned;
    RefPtr<Touch> t1 = RefPtr<Touch>::adopt(new Touch(1, {10, 10}));
    RefPtr<Touch> t2 = RefPtr<Touch>::adopt(new Touch(2, {20, 20}));

    // The returned pointer is borrowed. The reference in owned keeps the handler alive for the
    // whole test, even after the dispatcher has let go of it.
    Handler* make(const std::string& name, bool claims = true) {
        owned.push_back(RefPtr<Handler>::adopt(new Handler(&j, name, claims)));
        return owned.back().get();
    }
    void send(TouchPhase phase, Touch* t) { d.dispatch(phase, {t}); }
};

TEST_F(TouchDispatcherTest, LowerPriorityIsAskedFirstAndEqualPrioritiesInOrderAdded) {
    // Added in the order 10, -128, 0, 0 and all refusing, so that every handler is asked and the
    // journal shows the sorted order, with "second" before "third" on the tie.
    d.addTargetedDelegate(make("late", false), 10, false);
    d.addTargetedDelegate(make("first", false), -128, false);
    d.addTargetedDelegate(make("second", false), 0, false);
    d.addTargetedDelegate(make("third", false), 0, false);
    send(TouchPhase::Began, t1.get());
    EXPECT_EQ(
        j, (std::vector<std::string>{"first.began", "second.began", "third.began", "late.began"}));
}

TEST_F(TouchDispatcherTest, SwallowingClaimHidesTheTouchFromLaterHandlers) {
    struct Case {
        bool swallows;
        std::vector<std::string> expected;
    };
    // Handler does not override the standard callback for moves, which is why "std" has no entry
    // for the move in the second row.
    const Case cases[] = {
        {true, {"top.began", "top.moved", "top.ended"}},
        {false,
         {"top.began", "low.began", "std.all-began1", "top.moved", "low.moved", "top.ended",
          "low.ended", "std.all-ended1"}},
    };
    for (const Case& c : cases) {
        // A new dispatcher for each case, since the handlers of the previous case would otherwise
        // be asked too.
        TouchDispatcher local;
        j.clear();
        local.addTargetedDelegate(make("top"), -10, c.swallows);
        local.addTargetedDelegate(make("low"), 0, false);
        local.addStandardDelegate(make("std"), 0);
        local.dispatch(TouchPhase::Began, {t1.get()});
        local.dispatch(TouchPhase::Moved, {t1.get()});
        local.dispatch(TouchPhase::Ended, {t1.get()});
        EXPECT_EQ(j, c.expected) << "swallows=" << c.swallows;
    }
}

TEST_F(TouchDispatcherTest, MovesAndEndsGoOnlyToHandlersThatClaimed) {
    d.addTargetedDelegate(make("no", false), 0, false);
    d.addTargetedDelegate(make("yes"), 1, false);
    send(TouchPhase::Began, t1.get());
    send(TouchPhase::Moved, t1.get());
    send(TouchPhase::Cancelled, t1.get());
    send(TouchPhase::Moved, t1.get());  // after the cancel nobody holds it
    EXPECT_EQ(j, (std::vector<std::string>{"no.began", "yes.began", "yes.moved", "yes.cancelled"}));
    // owned[1] is "yes", the second handler made; the cancel has ended its hold.
    EXPECT_TRUE(d.claimedTouches(owned[1].get()).empty());
}

TEST_F(TouchDispatcherTest, ALateClaimReceivesTheRestOfTheTouch) {
    // It refuses at first, so the move before the claim is not delivered: two moves are sent and
    // the journal holds one.
    Handler* view = make("view", false);
    d.addTargetedDelegate(view, 0, false);
    send(TouchPhase::Began, t1.get());
    send(TouchPhase::Moved, t1.get());
    EXPECT_TRUE(d.claimedTouches(view).empty());
    EXPECT_TRUE(d.claimTouch(view, t1.get()));
    EXPECT_TRUE(d.claimTouch(view, t1.get()));  // claiming twice holds it once
    EXPECT_EQ(d.claimedTouches(view).size(), 1u);
    send(TouchPhase::Moved, t1.get());
    send(TouchPhase::Ended, t1.get());
    EXPECT_EQ(j, (std::vector<std::string>{"view.began", "view.moved", "view.ended"}));
    pomaria::testing::LogCapture log;
    // This handler was made but never added, so the claim is refused and logged. The capture has
    // to exist before the call to catch the line.
    EXPECT_FALSE(d.claimTouch(make("stranger"), t1.get()));
    EXPECT_TRUE(log.has("not a registered targeted delegate"));
}

TEST_F(TouchDispatcherTest, CancelForHoldersReachesEveryHolderOnceAndOnlyThem) {
    Handler* view = make("view");
    Handler* button = make("button");
    Handler* other = make("other");
    d.addTargetedDelegate(view, -130, false);
    d.addTargetedDelegate(button, -128, true);
    d.addTargetedDelegate(other, 0, false);
    send(TouchPhase::Began, t1.get());  // view and button claim; button swallows
    j.clear();
    // The view takes the touch over from inside its own cancel, as a stealing view does.
    view->onCancelled = [&](Touch* t) { d.claimTouch(view, t); };
    // The hold being cancelled must be dropped without losing the claim made inside the callback.
    // The view is cancelled once and still gets the later move and end, the button gets neither,
    // and "other" never saw the touch because the button swallowed it.
    d.cancelTouchForHolders(t1.get());
    EXPECT_EQ(j, (std::vector<std::string>{"view.cancelled", "button.cancelled"}));
    j.clear();
    send(TouchPhase::Moved, t1.get());
    send(TouchPhase::Ended, t1.get());
    EXPECT_EQ(j, (std::vector<std::string>{"view.moved", "view.ended"}));
}

TEST_F(TouchDispatcherTest, HandlersChangedDuringADispatchAreHandledSafely) {
    Handler* a = make("a", false);
    Handler* b = make("b", false);
    Handler* c = make("c", false);
    Handler* added = make("added", false);
    d.addTargetedDelegate(a, 0, false);
    d.addTargetedDelegate(b, 1, false);
    d.addTargetedDelegate(c, 2, false);
    // Runs while a, at priority 0, is being asked, with b and c still to come. In this event b is
    // skipped, c keeps its turn and "added" waits.
    a->onBegan = [&](Touch*) {
        d.removeDelegate(b);                      // not asked any more
        d.addTargetedDelegate(added, -5, false);  // asked from the next event on
        d.setPriority(c, -10);                    // takes effect for the next event
    };
    send(TouchPhase::Began, t1.get());
    EXPECT_EQ(j, (std::vector<std::string>{"a.began", "c.began"}));
    // Without this the second event would run the same changes again.
    a->onBegan = nullptr;
    j.clear();
    send(TouchPhase::Began, t2.get());
    // The new priorities now hold: c at -10, added at -5, a at 0.
    EXPECT_EQ(j, (std::vector<std::string>{"c.began", "added.began", "a.began"}));
    EXPECT_EQ(d.priorityOf(c), -10);
    EXPECT_FALSE(d.isRegistered(b));
}

TEST_F(TouchDispatcherTest, AHandlerMayRemoveItselfWhileHandlingAndIsReleasedAfterwards) {
    auto* self = new Handler(&j, "self");
    d.addTargetedDelegate(self, 0, false);
    // Drops the reference from new, so removal inside the callback gives up the last lasting one.
    // The object must still survive until its callback returns, as onTouchBegan reads claims_
    // after the hook.
    self->release();  // the dispatcher is the only owner now
    EXPECT_EQ(self->referenceCount(), 1u);
    self->onBegan = [&](Touch*) { d.removeDelegate(self); };
    send(TouchPhase::Began, t1.get());
    // From here self serves only as an address to look up and must not be dereferenced.
    EXPECT_FALSE(d.isRegistered(self));
    send(TouchPhase::Began, t2.get());
    EXPECT_EQ(j, (std::vector<std::string>{"self.began"}));
}

TEST_F(TouchDispatcherTest, MultiTouchEventsReachStandardHandlersTogether) {
    Handler* grab = make("grab", false);
    d.addTargetedDelegate(grab, 0, true);
    d.addStandardDelegate(make("std"), 0);
    d.dispatch(TouchPhase::Began, {t1.get(), t2.get()});
    // The targeted handler is asked once for each touch, the standard one gets both in a single
    // call.
    EXPECT_EQ(j, (std::vector<std::string>{"grab.began", "grab.began", "std.all-began2"}));
    // Once the targeted handler swallows one of them, the standard one gets the other only.
    grab->claims_ = true;
    j.clear();
    // Sets the answer touch by touch: t1 is claimed and swallowed, t3 is refused, so one touch is
    // left for "std".
    grab->onBegan = [&](Touch* t) { grab->claims_ = t == t1.get(); };
    RefPtr<Touch> t3 = RefPtr<Touch>::adopt(new Touch(3, {0, 0}));
    grab->claims_ = true;
    d.dispatch(TouchPhase::Began, {t1.get(), t3.get()});
    EXPECT_EQ(j, (std::vector<std::string>{"grab.began", "grab.began", "std.all-began1"}));
}

TEST_F(TouchDispatcherTest, DisabledDispatcherDropsEventsAndBadDelegatesAreRefused) {
    pomaria::testing::LogCapture log;
    d.addTargetedDelegate(nullptr, 0, false);
    EXPECT_TRUE(log.has("null delegate"));
    Handler* h = make("h");
    d.addTargetedDelegate(h, 0, false);
    // The second add is refused with a log line, although its priority differs.
    d.addTargetedDelegate(h, 3, false);
    EXPECT_TRUE(log.has("already registered"));
    d.setEnabled(false);
    send(TouchPhase::Began, t1.get());
    EXPECT_TRUE(j.empty());
}

TEST_F(TouchDispatcherTest, WhileDisabledHeldTouchesStillEndForTheirHoldersOnly) {
    // Both ways of ending a touch must get through, so the whole sequence runs once for each.
    for (TouchPhase end : {TouchPhase::Ended, TouchPhase::Cancelled}) {
        j.clear();
        Handler* holder = make("holder");
        Handler* other = make("other");
        d.addTargetedDelegate(holder, 0, true);
        d.addTargetedDelegate(other, 1, false);
        send(TouchPhase::Began, t1.get());
        d.setEnabled(false);
        // Removes "holder.began", so that whatever appears from here on was delivered while
        // disabled.
        j.clear();
        send(TouchPhase::Began, t2.get());
        send(TouchPhase::Moved, t1.get());
        EXPECT_TRUE(j.empty()) << "no new touches and no moves while delivery is off";
        send(end, t1.get());
        EXPECT_EQ(j, (std::vector<std::string>{end == TouchPhase::Ended ? "holder.ended"
                                                                        : "holder.cancelled"}));
        EXPECT_TRUE(d.claimedTouches(holder).empty());
        // The start of t2 was dropped, so no handler holds it and the journal stays at the one
        // entry from t1.
        send(end, t2.get());
        EXPECT_EQ(j.size(), 1u) << "a touch nobody holds reaches nobody";
        d.setEnabled(true);
        // Leaves the dispatcher enabled and empty, as the next pass adds handlers of its own.
        d.removeAllDelegates();
    }
}

// ----- layers on the stage -----

struct TouchLayer : Layer {
    // Sets mode, priority and swallowing before touches are enabled. The layer comes back
    // autoreleased, so the caller has no reference to release and adds it to a scene to keep it.
    static TouchLayer* make(std::vector<std::string>* j, std::string name, int priority,
                            bool swallows) {
        auto* l = new TouchLayer();
        l->j_ = j;
        l->name_ = std::move(name);
        l->setTouchMode(TouchMode::OneByOne);
        l->setTouchPriority(priority);
        l->setSwallowsTouches(swallows);
        l->setTouchEnabled(true);
        l->autorelease();
        return l;
    }
    bool onTouchBegan(Touch*, TouchEvent*) override {
        j_->push_back(name_);
        // Claims every touch, so a layer set to swallow hides the touch from those after it.
        return true;
    }
    std::vector<std::string>* j_ = nullptr;
    std::string name_;
};

TEST(LayerTouches, LayersReceiveTouchesOnlyWhileOnTheStage) {
    std::vector<std::string> j;
    pomaria::host::HeadlessDriver driver;
    Director& d = driver.director();
    Scene* s = Scene::create();
    auto* low = TouchLayer::make(&j, "low", 0, false);
    auto* high = TouchLayer::make(&j, "high", -128, true);
    s->addChild(low);
    s->addChild(high);
    // Being touch-enabled and in a scene is not enough: the scene has to be running.
    EXPECT_FALSE(d.touchDispatcher().isRegistered(low));
    d.runWithScene(s);
    driver.stepFrame();
    driver.touchDown(0, {100, 100});
    driver.touchUp(0, {100, 100});
    // At -128 high is asked before low at 0, and it swallows the touch.
    EXPECT_EQ(j, (std::vector<std::string>{"high"}));
    high->setSwallowsTouches(false);
    high->setTouchPriority(5);
    j.clear();
    driver.touchDown(0, {100, 100});
    driver.touchUp(0, {100, 100});
    EXPECT_EQ(j, (std::vector<std::string>{"low", "high"}));
    // Re-prioritising a registered layer moves it in the dispatcher at once.
    low->setTouchPriority(-200);
    // Low was already first, 0 against 5, so the order of calls alone would not show this change.
    EXPECT_EQ(d.touchDispatcher().priorityOf(low), -200);
    j.clear();
    driver.touchDown(0, {100, 100});
    driver.touchUp(0, {100, 100});
    EXPECT_EQ(j, (std::vector<std::string>{"low", "high"}));
    // Now -300 against -200, which puts high in front again.
    high->setTouchPriority(-300);
    j.clear();
    driver.touchDown(0, {100, 100});
    driver.touchUp(0, {100, 100});
    EXPECT_EQ(j, (std::vector<std::string>{"high", "low"}));
    // A covered scene's layers get nothing.
    d.pushScene(Scene::create());
    driver.stepFrame();
    j.clear();
    driver.touchDown(0, {100, 100});
    EXPECT_TRUE(j.empty());
    // The covered layer is taken out of the dispatcher, not merely passed over.
    EXPECT_FALSE(d.touchDispatcher().isRegistered(low));
}

}  // namespace
}  // namespace trellis
