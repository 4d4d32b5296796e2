#include "trellis/core/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "support/log_capture.h"
#include "trellis/actions/action_manager.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"

namespace trellis {
namespace {

using pomaria::host::HeadlessDriver;
using pomaria::testing::LogCapture;

struct Ticker : Node {
    static Ticker* make() {
        auto* t = new Ticker();
        t->autorelease();
        return t;
    }
    void tick(float dt) {
        fires.push_back(Director::instance().frameCount());
        steps.push_back(dt);
    }
    void other(float) { ++others; }
    void update(float dt) override { updates.push_back(dt); }
    std::vector<uint64_t> fires;  // frame counts at which tick ran (frames done before it)
    std::vector<float> steps;
    std::vector<float> updates;
    int others = 0;
};

class SchedulerTest : public ::testing::Test {
protected:
    HeadlessDriver driver;
    Scene* scene = nullptr;
    Ticker* t = nullptr;
    void SetUp() override {
        scene = Scene::create();
        driver.director().runWithScene(scene);
        driver.stepFrame();  // frame 0 makes the scene run
        t = Ticker::make();
        scene->addChild(t);
    }
};

TEST_F(SchedulerTest, IntervalTimerFiresOnWholeIntervalsAt60Fps) {
    t->schedule(&Ticker::tick, 1.f);
    driver.stepFrames(59);
    EXPECT_TRUE(t->fires.empty());
    driver.stepFrames(1);
    ASSERT_EQ(t->fires.size(), 1u);
    driver.stepFrames(120);
    ASSERT_EQ(t->fires.size(), 3u);
    // Frames 1..60 complete the first second; frameCount counts frames finished before.
    EXPECT_EQ(t->fires[1] - t->fires[0], 60u);
    EXPECT_EQ(t->fires[2] - t->fires[1], 60u);
    EXPECT_NEAR(t->steps[0], 1.f, 1e-4);
}

TEST_F(SchedulerTest, SchedulingAgainOnlyChangesTheInterval) {
    t->schedule(&Ticker::tick, 1.f);
    driver.advance(0.5);
    t->schedule(&Ticker::tick, 2.f);
    EXPECT_FLOAT_EQ(driver.director().scheduler().intervalOf(t, timerFn(&Ticker::tick)), 2.f);
    EXPECT_EQ(driver.director().scheduler().timerCount(), 1u);
    // The time already waited counts: the call comes 2 s after the first scheduling.
    driver.advance(1.4);
    EXPECT_TRUE(t->fires.empty());
    driver.advance(0.1);
    EXPECT_EQ(t->fires.size(), 1u);
}

TEST_F(SchedulerTest, OnceAfterDelayFiresOnceOnTheDueFrame) {
    t->scheduleOnce(&Ticker::tick, 0.5f);
    driver.stepFrames(29);
    EXPECT_TRUE(t->fires.empty());
    driver.stepFrames(1);
    EXPECT_EQ(t->fires.size(), 1u);
    driver.advance(2.0);
    EXPECT_EQ(t->fires.size(), 1u);
    EXPECT_FALSE(t->isScheduled(&Ticker::tick));
}

TEST_F(SchedulerTest, OnceWithNoDelayFiresAtTheNextFrame) {
    t->scheduleOnce(&Ticker::tick, 0.f);
    driver.stepFrame();
    EXPECT_EQ(t->fires.size(), 1u);
}

TEST_F(SchedulerTest, RepeatCountAndDelay) {
    t->schedule(&Ticker::tick, 0.5f, 2, 1.f);  // at 1.0, 1.5, 2.0 s
    driver.advance(0.99);
    EXPECT_TRUE(t->fires.empty());
    driver.advance(5.0);
    EXPECT_EQ(t->fires.size(), 3u);
}

TEST_F(SchedulerTest, UpdatesRunInPriorityThenSchedulingOrder) {
    std::vector<int> order;
    Scheduler& s = driver.director().scheduler();
    int keys[5];
    const int priorities[5] = {5, -3, 0, -3, 0};
    for (int i = 0; i < 5; ++i)
        s.scheduleUpdateCallback(&keys[i], priorities[i], false,
                                 [&order, i](float) { order.push_back(i); });
    driver.stepFrame();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 4, 0}));
    for (auto& k : keys) s.unscheduleUpdate(&k);
}

TEST_F(SchedulerTest, NodeUpdateGetsTheFrameStep) {
    t->scheduleUpdate();
    driver.stepFrames(3);
    ASSERT_EQ(t->updates.size(), 3u);
    EXPECT_NEAR(t->updates[0], 1.f / 60.f, 1e-6);
    t->unscheduleUpdate();
    driver.stepFrames(3);
    EXPECT_EQ(t->updates.size(), 3u);
}

TEST_F(SchedulerTest, PausedTargetHoldsItsTimersAndUpdate) {
    t->schedule(&Ticker::tick, 0.f);
    t->scheduleUpdate();
    driver.stepFrame();
    t->pauseSchedulerAndActions();
    EXPECT_TRUE(driver.director().scheduler().isTargetPaused(t));
    driver.stepFrames(10);
    EXPECT_EQ(t->fires.size(), 1u);
    EXPECT_EQ(t->updates.size(), 1u);
    t->resumeSchedulerAndActions();
    driver.stepFrame();
    EXPECT_EQ(t->fires.size(), 2u);
    EXPECT_EQ(t->updates.size(), 2u);
}

TEST_F(SchedulerTest, TimerMayUnscheduleItselfAndOthersWhileFiring) {
    struct SelfStopper : Ticker {
        void tick2(float) {
            ++others;
            unschedule(&SelfStopper::tick2);
            unschedule(&Ticker::tick);
        }
    };
    auto* n = new SelfStopper();
    n->autorelease();
    scene->addChild(n);
    n->schedule(&SelfStopper::tick2, 0.f);
    n->schedule(&Ticker::tick, 0.f);
    driver.stepFrames(3);
    EXPECT_EQ(n->others, 1);
    EXPECT_TRUE(n->fires.empty());
}

// A scheduler that treats long frame steps as one 60th of a second.
struct TamedScheduler : Scheduler {
    void update(float dt) override { Scheduler::update(dt > 0.2f ? 1.f / 60.f : dt); }
};

TEST_F(SchedulerTest, ReplacementSchedulerTakesOverAndShapesTheStep) {
    t->scheduleUpdate();
    t->schedule(&Ticker::tick, 0.f);
    auto* tamed = new TamedScheduler();
    driver.director().setScheduler(tamed);
    tamed->release();
    EXPECT_EQ(&driver.director().scheduler(), tamed);
    // Scheduling the action manager again (as a framework may do) must not double it.
    tamed->scheduleUpdate(&driver.director().actionManager(), Scheduler::kSystemPriority);
    driver.clock().advance(0.5 - 1.0 / 60.0);
    driver.stepFrame();  // a 0.5 s frame
    ASSERT_EQ(t->updates.size(), 1u);
    EXPECT_FLOAT_EQ(t->updates[0], 1.f / 60.f);
    driver.clock().advance(0.2 - 1.0 / 60.0);
    driver.stepFrame();  // a 0.2 s frame passes unchanged
    ASSERT_EQ(t->updates.size(), 2u);
    EXPECT_NEAR(t->updates[1], 0.2f, 1e-5);
    EXPECT_EQ(t->fires.size(), 2u);
}

TEST_F(SchedulerTest, NullTargetsAreReportedNotScheduled) {
    LogCapture log;
    Scheduler& s = driver.director().scheduler();
    s.schedule(nullptr, timerFn(&Ticker::tick), 1.f);
    s.scheduleOnce(t, nullptr, 1.f);
    EXPECT_EQ(s.timerCount(), 0u);
    EXPECT_TRUE(log.has("null target or callback"));
    driver.director().setScheduler(nullptr);
    EXPECT_TRUE(log.has("scheduler is null"));
}

struct Service : Ref {
    explicit Service(int* deaths) : deaths_(deaths) {}
    ~Service() override { ++*deaths_; }
    void halt(float) { ++calls; }
    int* deaths_;
    int calls = 0;
};

TEST_F(SchedulerTest, ATargetThatIsNotANodeLivesWhileItHasTimers) {
    int deaths = 0;
    auto* service = new Service(&deaths);
    Scheduler& s = driver.director().scheduler();
    s.schedule(service, timerFn(&Service::halt), 0.5f, 1);  // two calls, then it is done
    EXPECT_EQ(service->referenceCount(), 2u);
    service->release();  // its owner lets go; the timer keeps it
    driver.advance(0.5);
    EXPECT_EQ(service->calls, 1);
    driver.advance(0.5);
    EXPECT_EQ(deaths, 1) << "released once its last call is made";

    // A node is not held: its own destructor takes its timers away.
    Ticker* loose = Ticker::make();
    loose->schedule(&Ticker::tick, 0.f);
    const size_t before = s.timerCount();
    driver.stepFrame();  // the pool lets the node go
    EXPECT_EQ(s.timerCount(), before - 1);
}

// Removes itself from its parent (its only owner) inside update, then keeps using itself;
// the sanitizer build reports it if the scheduler lets it die mid-update.
struct SelfRemover : Node {
    void update(float) override {
        removeFromParent();
        ++updatesAfterRemoval;
    }
    int updatesAfterRemoval = 0;
};

TEST_F(SchedulerTest, ANodeRemovingItselfInItsUpdateLivesUntilTheUpdateReturns) {
    auto* n = new SelfRemover();
    scene->addChild(n);
    n->release();  // the scene is its only owner now
    n->scheduleUpdate();
    driver.stepFrame();
    EXPECT_EQ(scene->childCount(), 1u);  // only the ticker is left
    driver.stepFrame();
}

TEST_F(SchedulerTest, KeyedCallbacksRescheduleAndUnscheduleByKey) {
    Scheduler& s = driver.director().scheduler();
    int calls = 0;
    s.schedule(
        t, "poll", [&calls](float) { ++calls; }, 0.f);
    s.schedule(
        t, "poll", [&calls](float) { calls += 100; }, 0.f);  // only the interval changes
    driver.stepFrames(2);
    EXPECT_EQ(calls, 2);
    s.unschedule(t, std::string("poll"));
    driver.stepFrames(2);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace trellis
