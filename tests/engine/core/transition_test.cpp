/*
 * Drives slide transitions between recording scenes through a headless director and checks where
 * both scenes stand, which one runs and what stays on the scene stack. The fixture puts a on
 * stage; a test then pushes or replaces with a transition wrapped around the incoming scene, and
 * steps frames before it reads any state. Scenes write their events to a string journal, which
 * shows the order and number of calls. Touch delivery is off during a slide and returns to its
 * earlier state afterwards.
 */
#include "trellis/core/transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "support/log_capture.h"
#include "support/scene_recorder.h"
#include "trellis/core/director.h"
#include "trellis/core/layer.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/touch/touch_dispatcher.h"

namespace trellis {
namespace {

using pomaria::host::HeadlessDriver;

using Stage = pomaria::testing::RecordingScene;

// The scenes of these tests also record the end of their entering slide and their draws.
Stage* makeStage(std::vector<std::string>* j, std::string name) {
    return Stage::make(j, std::move(name), {.transitionFinished = true, .draws = true});
}

class TransitionTest : public ::testing::Test {
protected:
    std::vector<std::string> j;  // outlives the driver: scenes write to it at teardown
    HeadlessDriver driver;
    Director& d = driver.director();
    // A raw pointer, so a test in which a leaves the stack holds its own RefPtr before it reads a
    // again.
    Stage* a = nullptr;
    void SetUp() override {
        a = makeStage(&j, "a");
        d.runWithScene(a);
        // One frame brings a on; clearing the journal after it leaves only the entries that the
        // test itself causes.
        driver.stepFrame();
        j.clear();
    }
};

TEST_F(TransitionTest, SlidesMoveBothScenesAcrossOneDesignWidthOrHeight) {
    // inStart is where the incoming scene stands on the first frame. The outgoing scene moves the
    // same way from the centre, so half way through a Left slide b is at -383.75 and a at 383.75.
    struct Case {
        SlideSide side;
        Vec2 inStart;
    };
    const Case cases[] = {{SlideSide::Left, {-767.5f, 0}},
                          {SlideSide::Right, {767.5f, 0}},
                          {SlideSide::Top, {0, 1279.5f}},
                          {SlideSide::Bottom, {0, -1279.5f}}};
    for (const Case& c : cases) {
        Stage* b = makeStage(&j, "b");
        RefPtr<Stage> keepA(a);
        d.pushScene(SlideInTransition::create(c.side, 0.5f, b));
        driver.stepFrame();  // the transition comes on
        ASSERT_NE(dynamic_cast<TransitionScene*>(d.runningScene()), nullptr);
        EXPECT_EQ(b->position(), c.inStart);
        EXPECT_FALSE(d.touchDispatcher().isEnabled());
        // The frame that brought the transition on left b at its start, so the motion counts from
        // here: 15 of the 30 frames in 0.5 s.
        driver.stepFrames(15);  // a quarter of a second: half way
        EXPECT_NEAR(b->position().x, c.inStart.x * 0.5f, 1e-2);
        EXPECT_NEAR(b->position().y, c.inStart.y * 0.5f, 1e-2);
        EXPECT_NEAR(a->position().x, -c.inStart.x * 0.5f, 1e-2);
        EXPECT_NEAR(a->position().y, -c.inStart.y * 0.5f, 1e-2);
        driver.stepFrames(15);  // the motion ends and the incoming scene takes over
        EXPECT_EQ(d.runningScene(), b);
        EXPECT_EQ(b->position(), Vec2(0, 0));
        EXPECT_EQ(a->position(), Vec2(0, 0));
        EXPECT_TRUE(d.touchDispatcher().isEnabled());
        EXPECT_FALSE(a->isRunning());
        EXPECT_TRUE(b->isRunning());
        d.popScene();
        driver.stepFrame();
        ASSERT_EQ(d.runningScene(), a);
    }
}

TEST_F(TransitionTest, PushThroughASlideKeepsTheOutgoingSceneHeldBelow) {
    a->schedule(&Stage::tick, 0.f);
    Stage* b = makeStage(&j, "b");
    d.pushScene(SlideInRightTransition::create(0.5f, b));
    driver.advance(1.0);
    EXPECT_EQ(d.runningScene(), b);
    EXPECT_EQ(d.sceneStack().size(), 2u);
    // The exact comparison also rules out "a.cleanup": a scene that is pushed over exits but is
    // kept for the return.
    EXPECT_EQ(j, (std::vector<std::string>{"b.enter", "a.exit", "b.entered"}))
        << "b enters once, at the start; the end of its entrance is told at the end";
    // The timer of a stays scheduled but must stand still while a is covered. After the pop it
    // runs on without being scheduled again.
    const int ticks = a->ticks;
    driver.advance(1.0);
    EXPECT_EQ(a->ticks, ticks);
    d.popScene();
    driver.stepFrames(2);
    EXPECT_GT(a->ticks, ticks);
}

TEST_F(TransitionTest, ReplaceThroughASlideCleansTheOutgoingSceneUp) {
    a->schedule(&Stage::tick, 0.f);
    // Replacing drops the stack's hold on a, and the test still asks a about its schedule
    // afterwards.
    RefPtr<Stage> keepA(a);
    d.replaceScene(SlideInLeftTransition::create(0.5f, makeStage(&j, "b")));
    driver.advance(1.0);
    EXPECT_EQ(d.sceneStack().size(), 1u);
    EXPECT_NE(std::find(j.begin(), j.end(), "a.cleanup"), j.end());
    EXPECT_FALSE(a->isScheduled(&Stage::tick));
}

TEST_F(TransitionTest, AChangeAskedForMidSlideStandsAndTheAbandonedSceneLeavesTheStage) {
    enum class Change { Push, Replace };
    struct Case {
        Change slideBy, thenBy;
    };
    // The first change decides whether a stays on the stack, the second whether the transition
    // does. Push then Push ends with a, the transition and c stacked; Replace then Replace ends
    // with c alone.
    const Case cases[] = {{Change::Replace, Change::Replace},
                          {Change::Replace, Change::Push},
                          {Change::Push, Change::Replace},
                          {Change::Push, Change::Push}};
    auto apply = [this](Change how, Scene* scene) {
        if (how == Change::Push)
            d.pushScene(scene);
        else
            d.replaceScene(scene);
    };
    // In the cases that start with Replace, a leaves the stack, yet it must live on to be put back
    // at the end of the round.
    RefPtr<Stage> keepA(a);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "slide by " << (c.slideBy == Change::Push ? "push" : "replace") << ", then "
                     << (c.thenBy == Change::Push ? "push" : "replace"));
        std::vector<std::string> k;  // this case's own journal
        Stage* b = makeStage(&k, "b");
        Stage* cScene = makeStage(&k, "c");
        // Declared after k, so these references go first and a scene that logs its end still finds
        // its journal.
        RefPtr<Stage> keepB(b), keepC(cScene);
        apply(c.slideBy, SlideInLeftTransition::create(0.5f, b));
        driver.stepFrames(10);
        ASSERT_NE(dynamic_cast<TransitionScene*>(d.runningScene()), nullptr);
        apply(c.thenBy, cScene);
        driver.advance(1.0);
        EXPECT_EQ(d.runningScene(), cScene) << "the later change is not overridden";
        EXPECT_EQ(d.sceneStack().back(), cScene);
        EXPECT_FALSE(b->isRunning());
        EXPECT_EQ(b->runningActionCount(), 0u) << "the slide's motion stopped with it";
        EXPECT_EQ(b->position(), Vec2(0, 0));
        EXPECT_EQ(std::count(k.begin(), k.end(), "b.enter"), 1);
        EXPECT_EQ(std::count(k.begin(), k.end(), "b.exit"), 1);
        // Replace drops the transition and b with it, so b is cleaned up once. Push keeps the
        // transition below c, where it may be shown again, so b must not be cleaned up yet.
        const long cleanups = c.thenBy == Change::Replace ? 1 : 0;
        EXPECT_EQ(std::count(k.begin(), k.end(), "b.cleanup"), cleanups)
            << "dropped with the transition only when the transition left the stack";
        EXPECT_EQ(a->position(), Vec2(0, 0));
        EXPECT_FALSE(a->isRunning());
        // Back to a alone on the stack for the next case.
        while (d.sceneStack().size() > 1) d.popScene();
        if (d.sceneStack().back() != a) d.replaceScene(a);
        driver.stepFrame();
        ASSERT_EQ(d.runningScene(), a);
        EXPECT_EQ(d.sceneStack().size(), 1u);
    }
}

TEST_F(TransitionTest, ASlideCoveredMidWayAndShownAgainPlaysAgainAndHandsOver) {
    RefPtr<Stage> keepA(a);
    Stage* b = makeStage(&j, "b");
    // The transition itself takes the place of a on the stack, so popping c later uncovers the
    // transition and not b.
    d.replaceScene(SlideInLeftTransition::create(0.5f, b));
    driver.stepFrames(10);
    d.pushScene(makeStage(&j, "c"));
    driver.advance(1.0);
    ASSERT_EQ(d.sceneStack().size(), 2u);
    d.popScene();
    driver.stepFrame();
    ASSERT_NE(dynamic_cast<TransitionScene*>(d.runningScene()), nullptr);
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ(b->position(), Vec2(-767.5f, 0)) << "the slide starts again from its side";
    driver.advance(1.0);
    EXPECT_EQ(d.runningScene(), b);
    EXPECT_EQ(d.sceneStack().size(), 1u);
    EXPECT_EQ(b->position(), Vec2(0, 0));
    EXPECT_EQ(a->position(), Vec2(0, 0));
    EXPECT_FALSE(a->isRunning());
    EXPECT_EQ(a->runningActionCount(), 0u);
    EXPECT_TRUE(d.touchDispatcher().isEnabled());
}

TEST_F(TransitionTest, IncomingSceneIsOnTopForRightAndBottomBelowForLeftAndTop) {
    struct Case {
        SlideSide side;
        std::vector<std::string> order;
    };
    const Case cases[] = {{SlideSide::Left, {"b.draw", "a.draw"}},
                          {SlideSide::Right, {"a.draw", "b.draw"}},
                          {SlideSide::Top, {"b.draw", "a.draw"}},
                          {SlideSide::Bottom, {"a.draw", "b.draw"}}};
    FrameBuffer fb(8, 8);
    Renderer renderer(fb, Rect(0, 0, 768, 1280));
    for (const Case& c : cases) {
        Stage* b = makeStage(&j, "b");
        auto* t = SlideInTransition::create(c.side, 0.5f, b);
        d.pushScene(t);
        driver.stepFrame();
        j.clear();
        t->visit(renderer, AffineTransform::identity());
        EXPECT_EQ(j, c.order);
        EXPECT_EQ(b->drawnAt, b->position()) << "each scene is drawn where it stands";
        // Lets the slide finish, so the pop removes b and a is on stage again as the outgoing
        // scene of the next case.
        driver.advance(1.0);
        d.popScene();
        driver.stepFrame();
    }
}

TEST_F(TransitionTest, ReplacingTheTopWithASlideToTheCoveredSceneShowsItAgain) {
    // A navigation layer may go back by replacing the top scene with a slide to the scene
    // it covers; that scene then stands at two levels of the stack.
    a->schedule(&Stage::tick, 0.f);
    Stage* b = makeStage(&j, "b");
    int bDeaths = 0;
    // Counts its own destruction. As a child of b it dies with b, so the test learns of the
    // release without touching b.
    struct Watch : Node {
        int* deaths;
        ~Watch() override { ++*deaths; }
    };
    auto* w = new Watch();
    w->deaths = &bDeaths;
    b->addChild(w);
    // The parent holds the node from here; giving back the reference from new leaves b as the only
    // owner.
    w->release();
    d.pushScene(b);
    driver.stepFrame();
    const int held = a->ticks;
    j.clear();
    // The stack goes from a, b to a, transition and ends as a, a, hence the size of 2 below.
    d.replaceScene(SlideInLeftTransition::create(0.5f, a));
    driver.stepFrame();
    EXPECT_TRUE(a->isRunning()) << "the covered scene comes back on as the slide starts";
    driver.advance(1.0);
    EXPECT_EQ(d.runningScene(), a);
    EXPECT_EQ(d.sceneStack().size(), 2u);
    EXPECT_GT(a->ticks, held);
    EXPECT_EQ(bDeaths, 1) << "the scene that was left is cleaned up and released";
    EXPECT_EQ(std::count(j.begin(), j.end(), "a.enter"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "b.cleanup"), 1);
}

TEST_F(TransitionTest, AFingerLiftedDuringASlideStillEndsForTheLayerHoldingIt) {
    // Claims the touch and counts ended and cancelled alike, since the rule is only that the touch
    // finishes, and does so once.
    struct Holder : Layer {
        bool onTouchBegan(Touch*, TouchEvent*) override { return true; }
        void onTouchEnded(Touch*, TouchEvent*) override { ++ends; }
        void onTouchCancelled(Touch*, TouchEvent*) override { ++ends; }
        int ends = 0;
    };
    auto* holder = new Holder();
    holder->setTouchMode(TouchMode::OneByOne);
    holder->setTouchEnabled(true);
    a->addChild(holder);
    holder->release();
    // The replaced scene may be destroyed together with its children; this keeps the counter
    // readable.
    RefPtr<Holder> keep(holder);
    driver.touchDown(1, {100, 100});
    d.replaceScene(SlideInRightTransition::create(0.5f, makeStage(&j, "b")));
    driver.stepFrames(5);
    ASSERT_FALSE(d.touchDispatcher().isEnabled());
    // Delivery is off at this point, yet the lift must reach the layer that claimed the touch
    // before the slide, and the touch must leave the active list.
    driver.touchUp(1, {100, 100});
    EXPECT_EQ(holder->ends, 1);
    EXPECT_TRUE(d.activeTouches().empty());
    driver.advance(1.0);
}

TEST_F(TransitionTest, TouchDeliveryOffBeforeTheSlideStaysOffAfterIt) {
    // The slide has to restore the state it found, not simply switch delivery on.
    d.touchDispatcher().setEnabled(false);
    d.pushScene(SlideInBottomTransition::create(0.5f, makeStage(&j, "b")));
    driver.advance(1.0);
    EXPECT_FALSE(d.touchDispatcher().isEnabled());
    d.touchDispatcher().setEnabled(true);
}

TEST_F(TransitionTest, ATransitionToANullOrTheRunningSceneIsRefused) {
    pomaria::testing::LogCapture log;
    // A refusal is a null result plus one log line, hence two lines for the two calls. The second
    // is refused because a has been running since SetUp().
    EXPECT_EQ(SlideInTransition::create(SlideSide::Left, 0.5f, nullptr), nullptr);
    EXPECT_EQ(SlideInTopTransition::create(0.5f, a), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace trellis
