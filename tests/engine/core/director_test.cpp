/*
 * Steps a Director through a headless host, one frame at a time, and compares what it did with
 * what is expected. The usual path is a call on the Director, a look at the state that changes at
 * once, then stepFrame and a look at what had to wait for the frame. The scene stack changes at
 * the call, while the running scene changes in the next frame. Recording scenes write their events
 * as lines to a shared journal, so one vector comparison checks both what happened and in which
 * order.
 */
#include "trellis/core/director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "support/log_capture.h"
#include "support/scene_recorder.h"
#include "trellis/actions/action_manager.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/core/scheduler.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/touch/touch_dispatcher.h"

namespace trellis {
namespace {

using pomaria::host::HeadlessDriver;
using pomaria::testing::LogCapture;

using Journal = pomaria::testing::RecordingScene;

class DirectorTest : public ::testing::Test {
protected:
    std::vector<std::string> j;  // outlives the driver: scenes write to it at teardown
    HeadlessDriver driver;
    // Members are built in declaration order, so driver must stay above this reference, which is
    // bound from it.
    Director& d = driver.director();
};

TEST_F(DirectorTest, SceneChangesTakeEffectAtTheNextFrame) {
    Journal* a = Journal::make(&j, "a");
    d.runWithScene(a);
    EXPECT_EQ(d.runningScene(), nullptr);
    driver.stepFrame();
    EXPECT_EQ(d.runningScene(), a);
    Journal* b = Journal::make(&j, "b");
    d.pushScene(b);
    // Between the call and the next frame the new scene is visible only through nextScene, and the
    // old one keeps running.
    EXPECT_EQ(d.runningScene(), a);
    EXPECT_EQ(d.nextScene(), b);
    EXPECT_TRUE(a->isRunning());
    driver.stepFrame();
    EXPECT_EQ(d.runningScene(), b);
    Journal* c = Journal::make(&j, "c");
    d.replaceScene(c);
    EXPECT_EQ(d.runningScene(), b);
    driver.stepFrame();
    EXPECT_EQ(d.runningScene(), c);
    // The replace put c in the place of b, so the stack is a, c here and this pop uncovers a.
    d.popScene();
    driver.stepFrame();
    EXPECT_EQ(d.runningScene(), a);
    // b and c left the stack, so each exit is followed by a cleanup. a was only covered: it has an
    // exit without a cleanup, and its second enter is the same object coming back.
    EXPECT_EQ(j, (std::vector<std::string>{"a.enter", "a.exit", "b.enter", "b.exit", "b.cleanup",
                                           "c.enter", "c.exit", "c.cleanup", "a.enter"}));
}

TEST_F(DirectorTest, CoveredSceneIsKeptAliveAndHeldUntilShownAgain) {
    Journal* a = Journal::make(&j, "a");
    RefPtr<Journal> watch(a);
    Node* mover = Node::create();
    a->addChild(mover);
    d.runWithScene(a);
    driver.stepFrame();
    // 60 points in one second is one point a frame at 60 frames a second, so 30 frames bring x to
    // 30.
    mover->runAction(MoveBy::create(1.f, {60, 0}));
    a->schedule(&Journal::tick, 0.f);
    driver.stepFrames(30);
    EXPECT_NEAR(mover->position().x, 30.f, 1e-3);

    d.pushScene(Journal::make(&j, "b"));
    driver.stepFrame();  // a still runs in this frame's update, then b comes on
    EXPECT_FALSE(a->isRunning());
    // Read after the switching frame, which still moved the node once, to about 31. Reading it
    // before the push would make the held check below fail.
    const float x = mover->position().x;
    const int heldTicks = a->ticks;
    driver.stepFrames(60);
    EXPECT_EQ(d.sceneStack().size(), 2u);
    // watch accounts for one reference, so a count of two or more needs another owner besides the
    // test.
    EXPECT_GE(a->referenceCount(), 2u);  // the stack keeps it
    EXPECT_EQ(mover->position().x, x) << "a covered scene's actions are held";
    EXPECT_EQ(a->ticks, heldTicks) << "a covered scene's timers are held";
    EXPECT_TRUE(d.actionManager().isTargetPaused(mover));

    d.popScene();
    driver.stepFrame();  // shows a again
    // The move has used 30 frames before the push and one in the switching frame. The frame that
    // shows a again adds no step, so 29 more complete the 60.
    driver.stepFrames(29);
    EXPECT_NEAR(mover->position().x, 60.f, 1e-3);
    EXPECT_GT(a->ticks, heldTicks);
}

TEST(DirectorStack, EveryScenePutOffTheStackInOneFrameIsCleanedUpAndOnlyThose) {
    // Several changes in one frame: what counts is which scenes the stack no longer holds.
    using Journal_ = std::vector<std::string>;
    // change runs on the stack a, b, c with c on show; cleaned lists the cleanup lines expected
    // from it, in order.
    struct Case {
        const char* what;
        std::function<void(Director& d, Journal_* j, Journal* b)> change;
        std::vector<std::string> cleaned;
    };
    const Case cases[] = {
        {"pop then push",
         [](Director& d, Journal_* j, Journal*) {
             d.popScene();
             d.pushScene(Journal::make(j, "d"));
         },
         {"c.cleanup"}},
        {"two pops",
         [](Director& d, Journal_*, Journal*) {
             // Leaves only a. b is cleaned before c because b is not on show, while c must first
             // exit in the switch.
             d.popScene();
             d.popScene();
         },
         {"b.cleanup", "c.cleanup"}},
        {"push then pop",
         [](Director& d, Journal_* j, Journal*) {
             // The stack ends as it began, with c on top. d was never shown but still gets its
             // cleanup, since the stack let go of it.
             d.pushScene(Journal::make(j, "d"));
             d.popScene();
         },
         {"d.cleanup"}},
        {"replace twice",
         [](Director& d, Journal_* j, Journal*) {
             // d is itself replaced before any frame shows it, so the stack ends as a, b, e and
             // both d and c need a cleanup.
             d.replaceScene(Journal::make(j, "d"));
             d.replaceScene(Journal::make(j, "e"));
         },
         {"d.cleanup", "c.cleanup"}},
        {"replace the top with the scene below it",
         [](Director& d, Journal_*, Journal* b) { d.replaceScene(b); },
         {"c.cleanup"}},
    };
    for (const Case& c : cases) {
        Journal_ j;  // outlives the driver: scenes write to it at teardown
        HeadlessDriver driver;
        Director& d = driver.director();
        d.runWithScene(Journal::make(&j, "a"));
        Journal* b = Journal::make(&j, "b");
        // Keeps b valid for the isScheduled check even when the change drops it from the stack.
        RefPtr<Journal> keepB(b);
        // This timer shows whether b was cleaned up, because cleanup takes a node's timers away.
        b->schedule(&Journal::tick, 0.f);
        d.pushScene(b);
        d.pushScene(Journal::make(&j, "c"));
        // One frame settles the run and both pushes, so every case starts with c on show above a
        // and b.
        driver.stepFrame();
        ASSERT_EQ(d.sceneStack().size(), 3u) << c.what;
        // Drops the lines written during the setup, so that only the effects of the change are
        // compared.
        j.clear();
        c.change(d, &j, b);
        driver.stepFrame();
        // Enter and exit lines differ from case to case and are not the subject here, so only the
        // cleanup lines are compared, in journal order.
        std::vector<std::string> cleaned;
        for (const std::string& line : j)
            if (line.ends_with(".cleanup")) cleaned.push_back(line);
        EXPECT_EQ(cleaned, c.cleaned) << c.what;
        const auto& stack = d.sceneStack();
        // Only the two pops take b off the stack. In the other cases it stays, also when it
        // replaces the scene above it, and must keep its timer.
        EXPECT_EQ(b->isScheduled(&Journal::tick),
                  std::find(stack.begin(), stack.end(), b) != stack.end())
            << c.what << ": a scene still on the stack keeps its timers, a dropped one not";
    }
}

TEST_F(DirectorTest, PoppingAnEmptyStackIsReportedAndPoppingTheLastSceneEnds) {
    LogCapture log;
    d.popScene();
    EXPECT_TRUE(log.has("scene stack is empty"));
    // A pop with nothing to pop must not count as popping the last scene, or a stray call before
    // the first scene would end the program.
    EXPECT_FALSE(d.isEndRequested());
    std::vector<int> hooks;
    d.addTeardownHook([&hooks] { hooks.push_back(1); });
    d.addTeardownHook([&hooks] { hooks.push_back(2); });
    d.runWithScene(Journal::make(&j, "a"));
    driver.stepFrame();
    // The end is requested inside this call, but the teardown waits for the next stepFrame, which
    // then returns false.
    d.popScene();
    EXPECT_TRUE(d.isEndRequested());
    EXPECT_FALSE(driver.stepFrame()) << "the host loop stops";
    EXPECT_EQ(hooks, (std::vector<int>{1, 2}));
    EXPECT_FALSE(driver.stepFrame());
    EXPECT_EQ(hooks.size(), 2u) << "hooks run once";
    EXPECT_EQ(j, (std::vector<std::string>{"a.enter", "a.exit", "a.cleanup"}));
}

TEST_F(DirectorTest, EndTearsDownAtTheNextLoopAndRunsHooksInOrder) {
    std::vector<std::string> order;
    d.addTeardownHook([&] { order.push_back("first"); });
    d.addTeardownHook([&] { order.push_back("second"); });
    d.runWithScene(Journal::make(&j, "a"));
    driver.stepFrame();
    d.end();
    // end() only makes the request. The hooks must not run inside the call, as the caller may
    // still be using what they take down.
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(driver.stepFrame());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(d.runningScene(), nullptr);
    EXPECT_EQ(j.back(), "a.cleanup");
}

TEST_F(DirectorTest, PauseHoldsTimeButFramesGoOnAndResumeStepsZeroFirst) {
    Journal* a = Journal::make(&j, "a");
    d.runWithScene(a);
    driver.stepFrame();
    // An interval of 0 fires in each frame whose update reaches the scene, so ticks counts those
    // frames.
    a->schedule(&Journal::tick, 0.f);
    driver.stepFrame();
    EXPECT_EQ(a->ticks, 1);
    d.pause();
    const uint64_t frames = d.frameCount();
    driver.stepFrames(10);
    EXPECT_EQ(a->ticks, 1);
    // Paused frames are still counted, so frameCount cannot serve as a measure of game time.
    EXPECT_EQ(d.frameCount(), frames + 10);
    d.resume();
    driver.stepFrame();
    // The first step after resume is zero, so the ten paused frames, about 0.17 s, do not arrive
    // as one jump.
    EXPECT_EQ(d.frameDelta(), 0.f);
    driver.stepFrame();
    EXPECT_NEAR(d.frameDelta(), 1.f / 60.f, 1e-6);
}

TEST_F(DirectorTest, StoppedLoopRunsOnlyServices) {
    Journal* a = Journal::make(&j, "a");
    d.runWithScene(a);
    driver.stepFrame();
    a->schedule(&Journal::tick, 0.f);
    int services = 0;
    // The returned id is the only handle for taking the callback off again.
    const int id = d.addFrameCallback([&services] { ++services; });
    d.stopAnimation();
    driver.stepFrames(5);
    EXPECT_EQ(a->ticks, 0);
    EXPECT_EQ(services, 5);
    d.startAnimation();
    driver.stepFrame();
    EXPECT_EQ(d.frameDelta(), 0.f) << "no jump after the loop restarts";
    // The timer has interval 0, so it fires even in this frame with a step of zero.
    EXPECT_EQ(a->ticks, 1);
    d.removeFrameCallback(id);
    driver.stepFrame();
    // Five calls came while the loop was stopped and one in the restart frame; the frame after the
    // removal adds none.
    EXPECT_EQ(services, 6);
}

TEST_F(DirectorTest, DrawSceneRunsOneFrameAtOnce) {
    Journal* a = Journal::make(&j, "a");
    d.runWithScene(a);
    // The pending scene is taken on and the frame counted inside this call, without a step of the
    // host loop.
    d.drawScene();
    EXPECT_EQ(d.runningScene(), a);
    EXPECT_EQ(d.frameCount(), 1u);
}

// Adds one to the caller's counter when destroyed, so a test can tell the moment of release. The
// counter must outlive the object.
struct Mortal : Ref {
    explicit Mortal(int* deaths) : deaths_(deaths) {}
    ~Mortal() override { ++*deaths_; }
    int* deaths_;
};

TEST_F(DirectorTest, AutoreleasedObjectsGoAtTheEndOfTheFrame) {
    int deaths = 0;
    RefPtr<Mortal> kept;
    d.runWithScene(Journal::make(&j, "a"));
    driver.stepFrame();
    int calls = 0;
    d.addFrameCallback([&] {
        // The callback is called again in later frames; only its first call may create objects, or
        // the count of deaths would keep growing.
        if (calls++ > 0) return;
        makeAutoreleased<Mortal>(&deaths);
        // The handle takes a second reference beside the pool's, so this object survives the drain
        // that destroys the one above.
        kept = RefPtr<Mortal>(makeAutoreleased<Mortal>(&deaths));
    });
    driver.stepFrame();
    EXPECT_EQ(deaths, 1);
    // The pool has given up its share and only the handle is left, so the reset below brings the
    // second death.
    EXPECT_EQ(kept->referenceCount(), 1u);
    kept.reset();
    EXPECT_EQ(deaths, 2);
}

TEST_F(DirectorTest, DrawingAFrameAtOnceLeavesTheCallersAutoreleasedObjectsAlive) {
    int deaths = 0;
    d.runWithScene(Journal::make(&j, "a"));
    driver.stepFrame();
    // Game code in the middle of its frame: a new object, not yet retained, then a draw.
    makeAutoreleased<Mortal>(&deaths);
    // A draw made here is nested in the caller's frame. If it drained the pool, an object the
    // caller has just made would vanish under it.
    d.drawScene();
    d.drawScene();
    EXPECT_EQ(deaths, 0) << "the caller's frame has not ended";
    driver.stepFrame();
    EXPECT_EQ(deaths, 1) << "the frame's end drains the pool";
}

TEST_F(DirectorTest, NoBorderViewGivesVisibleOriginAndSize) {
    struct Case {
        Size frame;
        Vec2 origin;
        Size visible;
    };
    // The larger of the two frame-to-design ratios is the scale, and what overflows is cut equally
    // on both sides. For 1080 by 1920 that is max(1.406, 1.5) = 1.5, so 1080 / 1.5 = 720 points
    // show and the origin is (768 - 720) / 2 = 24. For 768 by 1024 the scale is 1, and the height
    // loses (1280 - 1024) / 2 = 128 at each end.
    const Case cases[] = {
        {{720, 1280}, {24, 0}, {720, 1280}},
        {{1080, 1920}, {24, 0}, {720, 1280}},
        {{768, 1024}, {0, 128}, {768, 1024}},
        {{1536, 2560}, {0, 0}, {768, 1280}},
    };
    for (const Case& c : cases) {
        d.setFrameSize(c.frame);
        EXPECT_EQ(d.designSize(), Size(768, 1280));
        EXPECT_NEAR(d.visibleOrigin().x, c.origin.x, 1e-3) << c.frame.width;
        EXPECT_NEAR(d.visibleOrigin().y, c.origin.y, 1e-3) << c.frame.width;
        EXPECT_NEAR(d.visibleSize().width, c.visible.width, 1e-3);
        EXPECT_NEAR(d.visibleSize().height, c.visible.height, 1e-3);
    }
}

TEST_F(DirectorTest, FramePixelsMapToDesignPoints) {
    struct Case {
        Size frame;
        Vec2 pixel;
        Vec2 design;
    };
    // Pixels count y downwards from the top, design points upwards from the bottom. In the last
    // case the scale is 1.5: x is 540 / 1.5 + 24 = 384, and pixel row 0 is the top edge, 1280.
    const Case cases[] = {
        {{720, 1280}, {0, 0}, {24, 1280}},
        {{720, 1280}, {720, 1280}, {744, 0}},
        {{720, 1280}, {360, 640}, {384, 640}},
        {{1080, 1920}, {540, 0}, {384, 1280}},
    };
    for (const Case& c : cases) {
        d.setFrameSize(c.frame);
        const Vec2 p = d.view().frameToDesign(c.pixel);
        EXPECT_NEAR(p.x, c.design.x, 1e-3);
        EXPECT_NEAR(p.y, c.design.y, 1e-3);
        const Vec2 back = d.view().designToFrame(c.design);
        EXPECT_NEAR(back.x, c.pixel.x, 1e-3);
        EXPECT_NEAR(back.y, c.pixel.y, 1e-3);
    }
}

struct TouchRecorder : Layer {
    // The pool owns the new layer until a parent retains it, so it has to be added within the same
    // frame.
    static TouchRecorder* make() {
        auto* l = new TouchRecorder();
        l->autorelease();
        return l;
    }
    bool onTouchBegan(Touch* t, TouchEvent*) override {
        seen.push_back(t->location());
        return true;
    }
    void onBackKey() override { ++backs; }
    std::vector<Vec2> seen;
    int backs = 0;
};

TEST_F(DirectorTest, HostTouchesInFramePixelsReachLayersInDesignPoints) {
    Scene* s = Scene::create();
    TouchRecorder* layer = TouchRecorder::make();
    layer->setTouchMode(TouchMode::OneByOne);
    layer->setTouchEnabled(true);
    layer->setBackKeyEnabled(true);
    s->addChild(layer);
    d.runWithScene(s);
    driver.stepFrame();
    d.handleTouches(TouchPhase::Began, {{3, {0, 0}}});
    ASSERT_EQ(layer->seen.size(), 1u);
    EXPECT_EQ(layer->seen[0], Vec2(24, 1280));
    EXPECT_EQ(d.activeTouches().size(), 1u);
    d.handleTouches(TouchPhase::Ended, {{3, {0, 0}}});
    EXPECT_TRUE(d.activeTouches().empty());
    LogCapture log;
    // Touch 9 never began, so its move is reported.
    d.handleTouches(TouchPhase::Moved, {{9, {1, 1}}});
    EXPECT_TRUE(log.has("touch 9 is not down"));
    d.handleBackKey();
    EXPECT_EQ(layer->backs, 1);
    layer->setBackKeyEnabled(false);
    d.handleBackKey();
    EXPECT_EQ(layer->backs, 1);
}

TEST_F(DirectorTest, ARepeatedTouchIdInOneHostEventIsIgnoredAfterItsFirstSample) {
    Scene* s = Scene::create();
    TouchRecorder* layer = TouchRecorder::make();
    layer->setTouchMode(TouchMode::OneByOne);
    layer->setTouchEnabled(true);
    s->addChild(layer);
    d.runWithScene(s);
    driver.stepFrame();
    const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended};
    for (TouchPhase phase : phases) {
        LogCapture log;
        // Touch 4 comes three times in one event. Both repeats are dropped, yet they share a
        // single log line.
        d.handleTouches(phase, {{4, {10, 20}}, {5, {30, 40}}, {4, {50, 60}}, {4, {70, 80}}}, true);
        EXPECT_EQ(log.lines.size(), 1u) << "one line for the event";
        EXPECT_TRUE(log.has("touch 4"));
        // After the end no touches are active, so the checks below hold only for the first two
        // phases.
        if (phase == TouchPhase::Ended) break;
        ASSERT_EQ(d.activeTouches().size(), 2u);
        // The order of activeTouches is not relied on, so touch 4 is looked up by its id.
        Touch* four = d.activeTouches()[0]->id() == 4 ? d.activeTouches()[0] : d.activeTouches()[1];
        EXPECT_EQ(four->location(), Vec2(10, 20)) << "the first sample of the id counts";
    }
    // Only a began touch is recorded, so there is one entry for each id, with neither the repeats
    // nor the moves.
    EXPECT_EQ(layer->seen, (std::vector<Vec2>{{10, 20}, {30, 40}}));
    EXPECT_TRUE(d.activeTouches().empty());
}

TEST_F(DirectorTest, PopToRootDropsAndCleansTheCoveredLevels) {
    Journal* a = Journal::make(&j, "a");
    Journal* b = Journal::make(&j, "b");
    RefPtr<Journal> keepB(b);
    d.runWithScene(a);
    driver.stepFrame();
    d.pushScene(b);
    driver.stepFrame();
    d.pushScene(Journal::make(&j, "c"));
    driver.stepFrame();
    b->schedule(&Journal::tick, 0.f);  // held while covered
    j.clear();
    d.popToRootScene();
    driver.stepFrame();
    EXPECT_EQ(d.runningScene(), a);
    EXPECT_EQ(d.sceneStack().size(), 1u);
    // b had already exited when c covered it, so it gets only a cleanup. c is on show and has to
    // exit first, and a enters once both are done.
    EXPECT_EQ(j, (std::vector<std::string>{"b.cleanup", "c.exit", "c.cleanup", "a.enter"}));
    EXPECT_FALSE(b->isScheduled(&Journal::tick));
}

TEST_F(DirectorTest, NullScenesAreRefused) {
    LogCapture log;
    d.runWithScene(nullptr);
    d.pushScene(nullptr);
    d.replaceScene(nullptr);
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_TRUE(d.sceneStack().empty());
    d.runWithScene(Scene::create());
    d.runWithScene(Scene::create());
    EXPECT_TRUE(log.has("a scene already runs"));
    // The second scene is refused and the first stays. No frame has been stepped, so this also
    // shows that the stack fills at the call.
    EXPECT_EQ(d.sceneStack().size(), 1u);
}

// A touch handler whose only owner is the dispatcher; its destruction marks the teardown.
struct LastOwner : Ref, TouchDelegate {
    explicit LastOwner(std::vector<std::string>* log) : log_(log) {}
    ~LastOwner() override { log_->push_back("handler gone"); }
    std::vector<std::string>* log_;
};

TEST_F(DirectorTest, TeardownReleasesTouchHandlersThenRunsHooks) {
    auto* h = new LastOwner(&j);
    d.touchDispatcher().addTargetedDelegate(h, INT_MAX, false);
    // Drops the reference from new, leaving the dispatcher's as the last one. The destructor line
    // then marks when the dispatcher lets go.
    h->release();
    // The hook writes to the same journal as the destructor, which is what makes their order
    // comparable.
    d.addTeardownHook([this] { j.push_back("hook"); });
    d.runWithScene(Scene::create());
    driver.stepFrame();
    EXPECT_TRUE(j.empty());
    d.end();
    driver.stepFrame();
    EXPECT_EQ(j, (std::vector<std::string>{"handler gone", "hook"}));
    LogCapture log;
    d.addTeardownHook([] {});
    EXPECT_TRUE(log.has("teardown has already run"));
}

TEST_F(DirectorTest, ScissorStateIsKeptAndHandedToTheRenderer) {
    // No renderer has been set by the test yet, so the Director has to remember the rectangle and
    // pass it on in setRenderer.
    d.setScissorRect(Rect(10, 20, 30, 40));
    EXPECT_TRUE(d.isScissorEnabled());
    FrameBuffer fb(72, 128);
    Renderer r(fb, Rect(0, 0, 1, 1));
    d.setRenderer(&r);
    EXPECT_TRUE(r.scissorEnabled());
    EXPECT_EQ(r.scissorRect(), Rect(10, 20, 30, 40));
    d.disableScissor();
    EXPECT_FALSE(r.scissorEnabled());
    EXPECT_FALSE(d.isScissorEnabled());
    // r and fb are locals and die before the fixture's driver, so the Director must not be left
    // pointing at r.
    d.setRenderer(nullptr);
}

}  // namespace
}  // namespace trellis
