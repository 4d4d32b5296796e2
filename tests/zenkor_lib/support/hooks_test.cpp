// Exit hooks at engine teardown, the hook object's place among the touch handlers, and the
// framework scheduler's treatment of long frame steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "support/zen_hooks.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/touch/touch_dispatcher.h"

namespace {

// Registers plain function hooks and checks when and in what order the engine's teardown runs
// them, how the hook object sits among the touch handlers, and how the scheduler shapes long
// steps. A hook is a bare function pointer with a data pointer and can capture nothing, so the
// hooks append their label to this shared list. The fixture clears it after destroying any
// director left from before.
std::vector<std::string> calls;

void recordHook(void* data) {
    calls.push_back(static_cast<const char*>(data));
}

// Registers another hook from inside a running one, which is the case where teardown has already
// started but the list is still being walked.
void registerLateHook(void* data) {
    calls.push_back(static_cast<const char*>(data));
    zen_atexit(&recordHook, const_cast<char*>("late"));  // teardown has begun: never runs
}

// Each test starts and ends with no director, so each has its own teardown.
class ExitHooks : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the clear, since destroying an old director may run hooks that add to the
        // list.
        trellis::Director::destroyInstance();
        calls.clear();
        trellis::setLogSink([this](std::string_view, std::string_view m) { log_.emplace_back(m); });
    }
    void TearDown() override {
        // The director goes first, while the sink can still store what teardown logs; the sink
        // refers to this fixture and must be gone before it is.
        trellis::Director::destroyInstance();
        trellis::setLogSink({});
    }
    std::vector<std::string> log_;
};

TEST_F(ExitHooks, RunInRegistrationOrderWithTheirDataAtTeardown) {
    // The hook data is a non-const pointer, hence the cast; the hooks only read it. String
    // literals live for the whole program, so the pointer is still valid at teardown.
    zen_atexit(&recordHook, const_cast<char*>("A"));
    zen_atexit(&recordHook, const_cast<char*>("B"));
    zen_atexit(&recordHook, const_cast<char*>("C"));
    EXPECT_TRUE(calls.empty());
    trellis::Director::destroyInstance();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ExitHooks, EndingTheEngineRunsThemOnceAndRefusesLaterOnes) {
    zen_atexit(&recordHook, const_cast<char*>("A"));
    trellis::Director& director = trellis::Director::instance();
    // This only requests the end. The mainLoop call below performs the teardown, runs the hooks
    // and returns false.
    director.end();
    EXPECT_FALSE(director.mainLoop());
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    // After teardown the accessor gives null rather than a new object, so a later registration has
    // nothing to attach to and is logged instead.
    EXPECT_EQ(ZenHookClass::shareZenHookClass(), nullptr);
    zen_atexit(&recordHook, const_cast<char*>("after"));
    // Destroying the ended director must not run the hooks a second time.
    trellis::Director::destroyInstance();
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    EXPECT_EQ(std::count(log_.begin(), log_.end(),
                         "zen_atexit: engine teardown has begun; the hook will not run"),
              1);
}

TEST_F(ExitHooks, HookAddedWhileHooksRunIsNotRun) {
    zen_atexit(&registerLateHook, const_cast<char*>("first"));
    zen_atexit(&recordHook, const_cast<char*>("second"));
    trellis::Director::destroyInstance();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    // The next engine starts a fresh list, and nothing of the late hook leaked into it.
    zen_atexit(&recordHook, const_cast<char*>("next engine"));
    trellis::Director::destroyInstance();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "next engine"}));
}

TEST_F(ExitHooks, SharedObjectIsOwnedByTheDispatcherAlone) {
    ZenHookClass* hooks = ZenHookClass::shareZenHookClass();
    ASSERT_NE(hooks, nullptr);
    EXPECT_EQ(ZenHookClass::shareZenHookClass(), hooks);
    // A single reference, the dispatcher's, means the object goes away with it and callers must
    // not release the pointer they get.
    EXPECT_EQ(hooks->referenceCount(), 1u);
    trellis::TouchDispatcher& touches = trellis::Director::instance().touchDispatcher();
    EXPECT_TRUE(touches.isRegistered(hooks));
    EXPECT_EQ(touches.priorityOf(hooks), INT_MAX);
}

// A touch handler that records what reaches it and claims nothing.
class Watcher : public trellis::TouchDelegate {
public:
    bool onTouchBegan(trellis::Touch*, trellis::TouchEvent*) override {
        ++began;
        // The return value tells the dispatcher whether this handler claims the touch.
        return claim;
    }
    int began = 0;
    bool claim = false;
};

TEST_F(ExitHooks, TouchesReachOtherHandlersAndAreNeverClaimedByTheHooks) {
    Watcher early;
    Watcher late;
    late.claim = true;
    ZenHookClass* hooks = ZenHookClass::shareZenHookClass();
    trellis::Director& director = trellis::Director::instance();
    director.touchDispatcher().addTargetedDelegate(&early, 0, false);
    // Placed one step before the hook object, whose priority is INT_MAX. This handler claims the
    // touch, so the check below can tell a claim from a mere visit.
    director.touchDispatcher().addTargetedDelegate(&late, INT_MAX - 1, false);
    director.handleTouches(trellis::TouchPhase::Began, {{1, {100, 100}}}, true);
    EXPECT_EQ(early.began, 1);
    EXPECT_EQ(late.began, 1);
    EXPECT_TRUE(director.touchDispatcher().claimedTouches(hooks).empty());
    EXPECT_EQ(director.touchDispatcher().claimedTouches(&late).size(), 1u);
    // Both handlers are locals, while the dispatcher lives on until TearDown, so they have to be
    // removed before they go out of scope.
    director.touchDispatcher().removeDelegate(&early);
    director.touchDispatcher().removeDelegate(&late);
}

// Records the frame steps its per-frame update receives.
class StepRecorder : public trellis::Ref {
public:
    void update(float dt) { steps.push_back(dt); }
    std::vector<float> steps;
};

TEST(MySchedulerTest, LongStepsBecomeOneSixtiethOfASecond) {
    trellis::RefPtr<MyScheduler> scheduler(MyScheduler::create());
    trellis::RefPtr<StepRecorder> recorder =
        trellis::RefPtr<StepRecorder>::adopt(new StepRecorder());
    scheduler->scheduleUpdate(recorder.get(), 0);
    // The limit itself passes unchanged: 0.2 stays, while 0.2001, 0.5 and 30 are replaced by 1/60
    // s. Short and zero steps are left as they are.
    for (float dt : {0.5f, 0.2f, 0.2001f, 0.016f, 0.0f, 30.0f}) scheduler->update(dt);
    EXPECT_EQ(recorder->steps,
              (std::vector<float>{0.016666668f, 0.2f, 0.016666668f, 0.016f, 0.0f, 0.016666668f}));
    // Removes the recorder from the scheduler before the two pointers are released; the recorder's
    // goes first, as locals are destroyed in reverse order.
    scheduler->unscheduleAll();
}

TEST(MySchedulerTest, TimersSeeTheShapedStep) {
    trellis::RefPtr<MyScheduler> scheduler(MyScheduler::create());
    trellis::RefPtr<StepRecorder> recorder =
        trellis::RefPtr<StepRecorder>::adopt(new StepRecorder());
    int fired = 0;
    scheduler->schedule(
        recorder.get(), "once", [&fired](float) { ++fired; }, 0.f, 0, 0.1f);
    scheduler->update(5.0f);  // a stall: counts as 1/60 s, so the 0.1 s delay has not passed
    EXPECT_EQ(fired, 0);
    // Each of these 1 s steps counts as 1/60 s as well. Six of them add 6/60 = 0.1 s, so the delay
    // has passed by the last one, and the timer must have fired exactly once.
    for (int i = 0; i < 6; ++i) scheduler->update(1.0f);
    EXPECT_EQ(fired, 1);
    scheduler->unscheduleAll();
}

}  // namespace
