// The framework's action helpers and the action-reuse checker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zen_action_check.h"
#include "support/zen_actions.h"
#include "support/zen_diag.h"
#include "trellis/actions/action_manager.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/base/boxed.h"
#include "trellis/base/clock.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/services/message_box.h"

namespace {

// A node on the stage of a fresh director, with the actions stepped by hand.
class ActionHelpers : public ::testing::Test {
protected:
    // Destroying first drops a director left over from an earlier test. The node belongs to no
    // scene, so onEnter has to be called by hand.
    void SetUp() override {
        trellis::Director::destroyInstance();
        trellis::Director::instance();
        node_ = trellis::RefPtr<trellis::Node>(trellis::Node::create());
        node_->onEnter();
    }
    // The node leaves and is cleaned up while the director still exists, because its actions live
    // in that director's action manager.
    void TearDown() override {
        node_->onExit();
        node_->cleanup();
        node_.reset();
        trellis::Director::destroyInstance();
    }
    // Splits the given time evenly over the frames: step(1.f, 10) makes ten updates of 0.1
    // seconds. It drives the action manager alone, so scheduled updates and drawing do not run.
    void step(float seconds, int frames = 1) {
        for (int i = 0; i < frames; ++i)
            trellis::Director::instance().actionManager().update(seconds / frames);
    }
    trellis::RefPtr<trellis::Node> node_;
};

// A callback target that keeps the values it was handed, in order, so a test can check both how
// often and with what it was called.
class Receiver : public trellis::Ref {
public:
    // A null argument is recorded as -1, which keeps such a call visible in the list.
    void take(trellis::Integer* value) { got.push_back(value ? value->value() : -1); }
    std::vector<int64_t> got;
};

TEST_F(ActionHelpers, RunActionStartsTheActionOnTheNode) {
    trellis::Action* move = trellis::MoveTo::create(1.f, {10, 20});
    EXPECT_EQ(ZEN_RUN_ACTION(node_.get(), move), move);
    EXPECT_EQ(node_->runningActionCount(), 1u);
    step(1.f, 10);
    EXPECT_NEAR(node_->position().x, 10.f, 1e-4);
    // Without a node the helper returns null instead of the action it was given.
    EXPECT_EQ(__zenRunAction(nullptr, move, "f", 1), nullptr);
}

TEST_F(ActionHelpers, ScheduleOnceCallsWithTheObjectAfterTheDelay) {
    auto receiver = trellis::RefPtr<Receiver>::adopt(new Receiver());
    trellis::Action* seq = zen_scheduleOnce(node_.get(), 0.5f, receiver.get(), &Receiver::take,
                                            trellis::Integer::create(7));
    ASSERT_NE(seq, nullptr);
    EXPECT_NE(dynamic_cast<trellis::Sequence*>(seq), nullptr);
    // 0.4 seconds is short of the 0.5 second delay; the next 0.2 bring the total to 0.6 and
    // trigger the call.
    step(0.4f, 4);
    EXPECT_TRUE(receiver->got.empty());
    step(0.2f, 2);
    EXPECT_EQ(receiver->got, std::vector<int64_t>{7});
    // A further second brings no second call, and the finished sequence is gone from the node.
    step(1.f);
    EXPECT_EQ(receiver->got, std::vector<int64_t>{7});
    EXPECT_EQ(node_->runningActionCount(), 0u);
}

TEST_F(ActionHelpers, BreathingScalesAroundTheCurrentScale) {
    // Different start scales per axis show that the factors multiply the node's own scale: 2 x
    // 1.05 gives 2.1 across, and 1 x 0.98 gives 0.98 down.
    node_->setScaleX(2.f);
    node_->setScaleY(1.f);
    zen_repeat_scale_button(node_.get(), 0.5f, 0.4f, 0.3f, true);
    // The first 0.5 seconds are the delay, during which the scale must not change.
    step(0.5f, 5);
    EXPECT_NEAR(node_->scaleX(), 2.f, 1e-4);
    step(0.2f, 4);  // t1 / 2: squashed to (1.05, 0.98) of the start
    EXPECT_NEAR(node_->scaleX(), 2.1f, 1e-4);
    EXPECT_NEAR(node_->scaleY(), 0.98f, 1e-4);
    step(0.3f, 3);  // t2: stretched to (0.95, 1.02)
    EXPECT_NEAR(node_->scaleX(), 1.9f, 1e-4);
    EXPECT_NEAR(node_->scaleY(), 1.02f, 1e-4);
    step(0.4f, 4);  // t1: squashed again
    EXPECT_NEAR(node_->scaleX(), 2.1f, 1e-4);
    EXPECT_NEAR(node_->scaleY(), 0.98f, 1e-4);
    step(70.f, 700);  // a hundred rounds later it still breathes
    EXPECT_EQ(node_->runningActionCount(), 1u);
    // One round lasts 0.4 + 0.3 seconds, so 70 seconds are a hundred rounds. The check uses the
    // range from 1.9 to 2.1 and no exact value, because rounding over 700 small steps can shift
    // the position within a round.
    EXPECT_GE(node_->scaleX(), 1.9f - 1e-4);
    EXPECT_LE(node_->scaleX(), 2.1f + 1e-4);
}

// Counts its per-frame updates, to see whether time moved.
class Ticker : public trellis::Node {
public:
    void update(float) override { ++ticks; }
    int ticks = 0;
};

TEST_F(ActionHelpers, DrawWithoutUpdateDrawsTwiceAndKeepsTimeStill) {
    auto clock = std::make_shared<trellis::VirtualClock>();
    trellis::setEngineClock(clock);
    trellis::Director& director = trellis::Director::instance();
    // The frame clock is restarted on the new virtual clock, so the 0.1 seconds advanced below are
    // the time that an ordinary update would have seen.
    director.resetFrameClock();
    auto ticker = trellis::RefPtr<Ticker>::adopt(new Ticker());
    ticker->onEnter();
    ticker->scheduleUpdate();
    // An object autoreleased earlier in this frame must survive the extra draws.
    auto* pending = trellis::Node::create();
    uint64_t frames = director.frameCount();
    clock->advance(0.1);
    zen_draw_screen_no_update();
    // Two frames are counted for one call, while the ticker stays at zero although it is
    // scheduled.
    EXPECT_EQ(director.frameCount(), frames + 2);
    EXPECT_EQ(ticker->ticks, 0);
    EXPECT_FALSE(director.isPaused());
    EXPECT_TRUE(trellis::AutoreleasePool::current().contains(pending));
    // The same call on a paused director must leave it paused, just as the running one above was
    // left running: the state found is the state kept.
    director.pause();
    zen_draw_screen_no_update();
    EXPECT_TRUE(director.isPaused());
    EXPECT_EQ(director.frameCount(), frames + 4);
    EXPECT_EQ(ticker->ticks, 0);
    ticker->onExit();
    ticker->cleanup();
    trellis::setEngineClock(nullptr);
}

// Hands action trees to the shared reuse checker and collects its reports, with log text going to
// log_ and message boxes to boxes_.
class ReuseChecker : public ::testing::Test {
protected:
    void SetUp() override {
        trellis::Director::destroyInstance();
        boxes_.setEcho(false);
        trellis::setEngineClock(std::make_shared<trellis::VirtualClock>(
            trellis::VirtualClock::kDefaultEpochMicros + 400000LL * 1000000LL));
        // Messages are appended without separators, so tests look for fragments in log_ and not
        // for whole lines.
        trellis::setLogSink([this](std::string_view, std::string_view m) { log_ += m; });
        checker_ = MyClassForFirstUpdateEvent::shared();
        // The checker is shared between tests. An update empties its record of seen actions, so
        // that one from an earlier test cannot count as a repeat here.
        checker_->update(0);
    }
    void TearDown() override {
        checker_->update(0);
        // The sink captures this fixture, so it has to be removed before the fixture is destroyed.
        trellis::setLogSink({});
        trellis::setEngineClock(nullptr);
        trellis::Director::destroyInstance();
    }
    trellis::HeadlessMessageBox boxes_;
    // Has to stay below boxes_: members are built in declaration order and destroyed in reverse,
    // so the sink is detached while the box it refers to still exists.
    trellis::ScopedMessageBoxSink scope_{boxes_};
    std::string log_;
    MyClassForFirstUpdateEvent* checker_ = nullptr;
};

TEST_F(ReuseChecker, DistinctActionsPassQuietly) {
    auto* tree = trellis::Sequence::create(
        {trellis::DelayTime::create(1),
         trellis::Spawn::create({trellis::FadeIn::create(1), trellis::ScaleTo::create(1, 2)})});
    // Both trees are checked within one frame, so they share one record of seen actions; nested
    // children are distinct objects and nothing is reported.
    checker_->checkAction(tree, "a.cpp", 1);
    checker_->checkAction(trellis::RepeatForever::create(trellis::RotateBy::create(1, 90)), "a.cpp",
                          2);
    EXPECT_EQ(checker_->repeatedCount(), 0u);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(boxes_.records().empty());
}

TEST_F(ReuseChecker, ActionUsedTwiceIsReportedWithItsTree) {
    auto* fade = trellis::FadeIn::create(1);
    // The same FadeIn is a direct child of the sequence and also the action inside Repeat, so one
    // check meets it twice.
    auto* tree = trellis::Sequence::create({fade, trellis::Repeat::create(fade, 2)});
    checker_->checkAction(tree, "b.cpp", 77);
    EXPECT_EQ(checker_->repeatedCount(), 1u);
    EXPECT_NE(log_.find("b.cpp(77):"), std::string::npos);
    // The logged tree indents four spaces per level: Sequence at 0, Repeat at 4 and the FadeIn
    // inside it at 8.
    EXPECT_NE(log_.find("Sequence (0x"), std::string::npos);
    EXPECT_NE(log_.find("    Repeat (0x"), std::string::npos);
    EXPECT_NE(log_.find("        FadeIn (0x"), std::string::npos);
    // The repeated action is marked "(重复)" where it appears.
    EXPECT_NE(log_.find(")(\xE9\x87\x8D\xE5\xA4\x8D)"), std::string::npos);
    ASSERT_EQ(boxes_.records().size(), 1u);
    EXPECT_NE(boxes_.records()[0].text.find("Action"), std::string::npos);
}

TEST_F(ReuseChecker, SameActionCheckedTwiceInOneFrameOnlyIsReported) {
    auto* move = trellis::MoveBy::create(1, {1, 1});
    checker_->checkAction(move, "c.cpp", 1);
    trellis::Director::instance().scheduler().update(1.f / 60);  // next frame: sets emptied
    checker_->checkAction(move, "c.cpp", 2);
    EXPECT_EQ(checker_->repeatedCount(), 0u);
    // The third check falls in the same frame as the second, with no scheduler update between
    // them, so this one counts as a repeat.
    checker_->checkAction(move, "c.cpp", 3);
    EXPECT_EQ(checker_->repeatedCount(), 1u);
}

}  // namespace
