/*
 * Runs move, fade, repeat, tween and callback actions on nodes of a live scene under a headless
 * driver and checks the values they leave, the frames they end on and the order their targets step
 * in. The fixture enters a scene and hangs a recording page and a plain node under it. A test then
 * gives a node an action, advances the driver by frames or seconds, and reads the node, the page
 * or a local log. Time passes only through the driver, at 60 frames a second, so the frame counts
 * are exact. Callbacks capture test locals by reference, so frames must be stepped only while
 * those locals are in scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "support/log_capture.h"
#include "trellis/actions/action_manager.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"

namespace trellis {
namespace {

using pomaria::host::HeadlessDriver;
using pomaria::testing::LogCapture;

// A node that doubles as callback receiver: its methods have the signatures the member forms of
// CallFunc take, and each appends what it got, so tests can check both the arguments and the
// number of calls.
struct Page : Node {
    // The new object's first reference is handed to the autorelease pool, so the caller must add
    // the page to a parent or retain it before the pool drains.
    static Page* make() {
        auto* p = new Page();
        p->autorelease();
        return p;
    }
    // Reads the frame number from the global director, which must be the driver's own for the
    // comparison with the fixture's frame() to hold.
    void done() { doneAt.push_back(Director::instance().frameCount()); }
    void withNode(Node* n) { nodes.push_back(n); }
    void withData(Node* n, void* data) {
        nodes.push_back(n);
        datas.push_back(data);
    }
    void withObject(Ref* o) { objects.push_back(o); }
    std::vector<uint64_t> doneAt;
    std::vector<Node*> nodes;
    std::vector<void*> datas;
    std::vector<Ref*> objects;
};

// Scene, page and node are plain pointers: the running scene keeps page, and page keeps n, so a
// test must not detach them and go on using them without a reference of its own.
class ActionsTest : public ::testing::Test {
protected:
    HeadlessDriver driver;
    Scene* scene = nullptr;
    Page* page = nullptr;
    Node* n = nullptr;
    void SetUp() override {
        scene = Scene::create();
        driver.director().runWithScene(scene);
        // This frame is spent before page and n exist, so a test's first step is not also the
        // scene's first, and the objects made below are not in the pool that this frame drains.
        driver.stepFrame();
        page = Page::make();
        scene->addChild(page);
        n = Node::create();
        page->addChild(n);
    }
    uint64_t frame() { return driver.director().frameCount(); }
};

TEST_F(ActionsTest, MoveThenCallFiresOnTheFrameWhereItsTimeHasPassed) {
    n->setPosition({10, 10});
    // At 1/60 s a frame, 0.4 s is 24 frames. After 23 the move is still short of its end; the 24th
    // completes it and runs the callback in the same frame, with no extra frame between the steps.
    n->runAction(
        Sequence::create({MoveTo::create(0.4f, {50, 90}), CallFunc::create(page, &Page::done)}));
    const uint64_t start = frame();
    driver.stepFrames(23);
    EXPECT_TRUE(page->doneAt.empty()) << "0.383 s have passed";
    EXPECT_LT(n->position().x, 50.f);
    driver.stepFrame();
    ASSERT_EQ(page->doneAt.size(), 1u) << "0.4 s have passed at the 24th frame";
    EXPECT_EQ(page->doneAt[0], start + 23);  // frameCount counts frames finished before
    EXPECT_EQ(n->position(), Vec2(50, 90));
    EXPECT_EQ(n->runningActionCount(), 0u);
    // Half a second more shows that an ended sequence has been dropped and does not fire its
    // callback again.
    driver.stepFrames(30);
    EXPECT_EQ(page->doneAt.size(), 1u);
}

TEST_F(ActionsTest, IntervalActionsReachTheirEndValues) {
    // The action is built by a function, not stored, so that each one is created just before it
    // runs. The start state has to be set by prepare before runAction, because relative actions
    // work from it.
    struct Case {
        const char* name;
        std::function<Action*()> make;
        std::function<void(Node*)> prepare;
        std::function<void(Node*)> check;
    };
    // Relative results come from the prepared state: MoveBy gives 5 + 30 = 35 and 5 - 20 = -15,
    // ScaleBy multiplies 1.5 by 2. RotateBy keeps whole turns, 10 + 400 = 410, while RotateTo ends
    // on exactly 10 although its short way from 350 leads through 360.
    const std::vector<Case> cases = {
        {"MoveBy",
         [] {
             return MoveBy::create(0.5f, {30, -20});
         },
         [](Node* x) {
             x->setPosition({5, 5});
         },
         [](Node* x) { EXPECT_EQ(x->position(), Vec2(35, -15)); }},
        {"ScaleTo", [] { return ScaleTo::create(0.5f, 2.f, 3.f); }, [](Node*) {},
         [](Node* x) {
             EXPECT_FLOAT_EQ(x->scaleX(), 2.f);
             EXPECT_FLOAT_EQ(x->scaleY(), 3.f);
         }},
        {"ScaleBy", [] { return ScaleBy::create(0.5f, 2.f); }, [](Node* x) { x->setScale(1.5f); },
         [](Node* x) { EXPECT_FLOAT_EQ(x->scaleY(), 3.f); }},
        {"RotateBy", [] { return RotateBy::create(0.5f, 400.f); },
         [](Node* x) { x->setRotation(10.f); },
         [](Node* x) { EXPECT_FLOAT_EQ(x->rotation(), 410.f); }},
        {"RotateTo short way", [] { return RotateTo::create(0.5f, 10.f); },
         [](Node* x) { x->setRotation(350.f); },
         [](Node* x) { EXPECT_FLOAT_EQ(x->rotation(), 10.f); }},
        {"FadeOut", [] { return FadeOut::create(0.5f); }, [](Node*) {},
         [](Node* x) { EXPECT_EQ(x->opacity(), 0); }},
        {"FadeIn", [] { return FadeIn::create(0.5f); }, [](Node* x) { x->setOpacity(0); },
         [](Node* x) { EXPECT_EQ(x->opacity(), 255); }},
        {"FadeTo", [] { return FadeTo::create(0.5f, 100); }, [](Node*) {},
         [](Node* x) { EXPECT_EQ(x->opacity(), 100); }},
    };
    for (const Case& c : cases) {
        // A fresh node for each case keeps one action's result from becoming the next one's start.
        Node* x = Node::create();
        page->addChild(x);
        c.prepare(x);
        x->runAction(c.make());
        // Exactly the duration, 30 frames: the end value must be reached and the action gone in
        // that same frame, without a further one to settle.
        driver.advance(0.5);
        SCOPED_TRACE(c.name);
        c.check(x);
        EXPECT_EQ(x->runningActionCount(), 0u);
    }
}

// The turn is +20 degrees, not -340. The remainder lets a half-way angle of 360 or 0 pass alike,
// while the long way would read 180.
TEST_F(ActionsTest, RotateToTurnsTheShortWayRound) {
    n->setRotation(350.f);
    n->runAction(RotateTo::create(1.f, 10.f));
    driver.advance(0.5);
    // Half way from 350 to 370 (= 10), not back through 180.
    EXPECT_NEAR(std::fmod(n->rotation() + 360.f, 360.f), 0.f, 0.01f);
}

// A quarter of the time gives a quarter of the range: 200 * 0.25 = 50.
TEST_F(ActionsTest, FadeIsLinearInTime) {
    n->setOpacity(0);
    n->runAction(FadeTo::create(1.f, 200));
    driver.advance(0.25);
    EXPECT_EQ(n->opacity(), 50);
}

TEST_F(ActionsTest, SequenceRunsStepsInTurnAndInstantStepsAtTheirMoment) {
    std::vector<std::string> log;
    n->runAction(Sequence::create({
        CallFunc::create([&log](Node*) { log.push_back("start"); }),
        DelayTime::create(0.5f),
        CallFunc::create([&log](Node*) { log.push_back("half"); }),
        CallFunc::create([&log](Node*) { log.push_back("half2"); }),
        MoveBy::create(0.5f, {60, 0}),
        CallFunc::create([&log](Node*) { log.push_back("end"); }),
    }));
    // The leading callback has no duration, so it runs in the first frame, and the delay starts in
    // that same frame.
    driver.stepFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    // Frame 30 ends the 0.5 s delay. Both callbacks behind it run at once, and the move starts
    // with no time left over, so x is still 0.
    driver.stepFrames(29);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "half", "half2"}));
    EXPECT_EQ(n->position().x, 0.f);
    // 15 frames are 0.25 s, half of the move: 60 * 0.5 = 30. The next 15 finish it and run the
    // last callback.
    driver.stepFrames(15);
    EXPECT_NEAR(n->position().x, 30.f, 1e-3);
    driver.stepFrames(15);
    EXPECT_EQ(log.back(), "end");
    EXPECT_EQ(log.size(), 4u);
}

// A spawn takes the longest duration, max(0.5, 1) = 1 s. The shorter move must stop at its end
// value and hold it while the fade goes on.
TEST_F(ActionsTest, SpawnRunsTogetherAndLastsAsLongAsTheLongest) {
    auto* spawn = Spawn::create({MoveBy::create(0.5f, {50, 0}), FadeOut::create(1.f)});
    EXPECT_FLOAT_EQ(spawn->duration(), 1.f);
    n->runAction(spawn);
    driver.advance(0.5);
    EXPECT_EQ(n->position().x, 50.f);
    // Half of 255 is 127.5, so the tolerance of 1 accepts either rounding.
    EXPECT_NEAR(n->opacity(), 128, 1);
    EXPECT_EQ(n->runningActionCount(), 1u);
    driver.advance(0.5);
    EXPECT_EQ(n->opacity(), 0);
    EXPECT_EQ(n->runningActionCount(), 0u);
}

// One round is 0.25 s, so 0.5 s holds two calls and the third falls at 0.75 s. The 2 s after that
// leave room for eight more rounds, which must not happen.
TEST_F(ActionsTest, RepeatRunsItsActionNTimes) {
    int calls = 0;
    auto* once = Sequence::create(
        {DelayTime::create(0.25f), CallFunc::create([&calls](Node*) { ++calls; })});
    n->runAction(Repeat::create(once, 3));
    driver.advance(0.5);
    EXPECT_EQ(calls, 2);
    driver.advance(2.0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(n->runningActionCount(), 0u);
}

// Each round of the same MoveBy has to start from where the last one ended: 4 * 10 = 40. Going
// back to the first start would leave x at 10.
TEST_F(ActionsTest, RepeatOfMovesAccumulates) {
    n->runAction(Repeat::create(MoveBy::create(0.25f, {10, 0}), 4));
    driver.advance(1.0);
    EXPECT_NEAR(n->position().x, 40.f, 1e-3);
}

// A round is 6 frames, so 600 frames give 100 calls. A frame lost at each restart, or rounding
// errors that add up instead of being carried into the next round, would lower the count.
TEST_F(ActionsTest, RepeatForeverKeepsItsRhythm) {
    int calls = 0;
    n->runAction(RepeatForever::create(Sequence::create(
        {DelayTime::create(0.1f), CallFunc::create([&calls](Node*) { ++calls; })})));
    driver.advance(10.0);
    EXPECT_EQ(calls, 100);
    EXPECT_EQ(n->runningActionCount(), 1u);
}

TEST_F(ActionsTest, RepeatForeverOfAnInstantRoundRunsItOnceAFrame) {
    // A round without duration has no time to carry over: one round a frame, from the first.
    int calls = 0;
    n->runAction(
        RepeatForever::create(Sequence::create({CallFunc::create([&calls](Node*) { ++calls; })})));
    // Counted frame by frame, because a total of 20 could hide a frame with two rounds next to one
    // with none.
    for (int frameNo = 0; frameNo < 20; ++frameNo) {
        const int before = calls;
        driver.stepFrame();
        EXPECT_EQ(calls - before, 1) << "frame " << frameNo;
    }
}

// The plain form passes the node that runs the action, the data form adds the given pointer, and
// the object form passes only the object. The data pointer is untyped, so data must outlive the
// step.
TEST_F(ActionsTest, CallFuncMemberFormsPassNodeDataAndObject) {
    int data = 7;
    auto* box = Node::create();
    n->runAction(Sequence::create(
        {CallFunc::create(page, &Page::withNode), CallFunc::create(page, &Page::withData, &data),
         CallFunc::createWithObject(page, &Page::withObject, static_cast<Ref*>(box))}));
    // All three steps are instant, so one frame runs them in order, and n is recorded twice: by
    // withNode and by withData.
    driver.stepFrame();
    EXPECT_EQ(page->nodes, (std::vector<Node*>{n, n}));
    EXPECT_EQ(page->datas, (std::vector<void*>{&data}));
    EXPECT_EQ(page->objects, (std::vector<Ref*>{box}));
}

TEST_F(ActionsTest, CatmullRomPassesThroughItsPointsRelativeToTheStart) {
    n->setPosition({100, 100});
    const std::vector<Vec2> pts = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    auto* path = CatmullRomBy::create(0.9f, pts);
    ASSERT_NE(path, nullptr);
    for (size_t i = 0; i < pts.size(); ++i) {
        // Four points make three legs of equal time, so point i is met at i / 3 of the path.
        const Vec2 p = path->offsetAt(static_cast<float>(i) / 3.f);
        EXPECT_NEAR(p.x, pts[i].x, 1e-3);
        EXPECT_NEAR(p.y, pts[i].y, 1e-3);
    }
    // Between the points the curve bulges outwards, unlike a straight line.
    EXPECT_GT(path->offsetAt(0.5f).x, 100.f);
    // The offsets are added to the start (100, 100). After 0.3 of 0.9 s the path is at its second
    // point, (100, 0), so the node is at (200, 100); at the end (0, 100) gives (100, 200).
    n->runAction(path);
    driver.advance(0.3);
    EXPECT_NEAR(n->position().x, 200.f, 1e-2);
    EXPECT_NEAR(n->position().y, 100.f, 1e-2);
    driver.advance(0.6);
    EXPECT_EQ(n->position(), Vec2(100, 200));
    LogCapture log;
    EXPECT_EQ(CatmullRomBy::create(1.f, {{1, 1}}), nullptr);
    EXPECT_TRUE(log.has("at least two points"));
}

// Receives tween values through the TweenTarget interface and keeps them all, with the deltas
// summed so that the total change can be checked against the range.
struct Zoomer : Node, TweenTarget {
    void updateTweenValue(float value, const std::string& key, float delta) override {
        keys.push_back(key);
        values.push_back(value);
        deltas += delta;
    }
    std::vector<std::string> keys;
    std::vector<float> values;
    float deltas = 0.f;
};

TEST_F(ActionsTest, PropertyTweenDrivesANamedValue) {
    auto* z = new Zoomer();
    z->autorelease();
    page->addChild(z);
    z->runAction(PropertyTween::create(0.5f, "zoomScale", 1.f, 2.f));
    driver.advance(0.25);
    EXPECT_NEAR(z->values.back(), 1.5f, 1e-3);
    driver.advance(0.25);
    // The last value must be exactly 2, not just near it. The deltas of all updates add up to 2 -
    // 1 = 1, so a receiver that only applies deltas ends in the same place.
    EXPECT_EQ(z->values.back(), 2.f);
    EXPECT_NEAR(z->deltas, 1.f, 1e-4);
    EXPECT_EQ(z->keys.front(), "zoomScale");
    LogCapture log;
    // n is a plain Node without the TweenTarget interface. The mismatch is found when the action
    // is given to it, before a frame is stepped.
    n->runAction(PropertyTween::create(0.5f, "zoomScale", 1.f, 2.f));
    EXPECT_TRUE(log.has("takes no tween values"));
}

// The smallest node ProgressTo can drive: it reads the start through percentage() and writes
// through setPercentage(). It begins at 20 so that the start value matters.
struct Bar : Node, HasPercentage {
    float percentage() const override { return pct; }
    void setPercentage(float p) override { pct = p; }
    float pct = 20.f;
};

TEST_F(ActionsTest, ProgressToMovesAPercentage) {
    auto* bar = new Bar();
    bar->autorelease();
    page->addChild(bar);
    // With two arguments the start is the bar's present value: from 20 to 60, half way is 40.
    bar->runAction(ProgressTo::create(1.f, 60.f));
    driver.advance(0.5);
    EXPECT_NEAR(bar->pct, 40.f, 1e-3);
    driver.advance(0.5);
    EXPECT_EQ(bar->pct, 60.f);
    // The third argument is the end and the second the start, so the bar runs from 100 down to 0
    // whatever it showed before.
    bar->runAction(ProgressTo::create(0.5f, 100.f, 0.f));
    driver.advance(0.5);
    EXPECT_EQ(bar->pct, 0.f);
}

// runAction hands back the action it accepted, which lets the tag be set in the same expression.
// It returns null on refusal, so such chaining is only for actions known to be accepted.
TEST_F(ActionsTest, TagsFindAndStopActions) {
    Action* a = n->runAction(MoveBy::create(1.f, {10, 0}));
    a->setTag(5);
    n->runAction(FadeOut::create(1.f))->setTag(6);
    EXPECT_EQ(n->actionByTag(5), a);
    EXPECT_EQ(n->actionByTag(99), nullptr);
    n->stopActionByTag(5);
    EXPECT_EQ(n->actionByTag(5), nullptr);
    EXPECT_EQ(n->runningActionCount(), 1u);
    // A stopped action lets go of its target. No frame has run since it was created, so the pool
    // still holds the action and it can be read after the node has dropped it.
    EXPECT_EQ(a->target(), nullptr);
    n->stopAllActions();
    EXPECT_EQ(n->runningActionCount(), 0u);
}

TEST_F(ActionsTest, ActionOnANodeNotRunningIsHeldQuietlyUntilItEnters) {
    LogCapture log;
    Node* offstage = Node::create();
    // The node has no parent yet, and the frames stepped below drain the pool, so this handle
    // keeps it alive until it is added to the page.
    RefPtr<Node> keep(offstage);
    offstage->runAction(MoveBy::create(0.5f, {40, 0}));
    EXPECT_FALSE(log.has("runAction"));
    // Twice the action's duration passes while the node is off stage and x stays at 0: the waiting
    // time does not count, and the whole 0.5 s is still to run after it enters.
    driver.advance(1.0);
    EXPECT_EQ(offstage->position().x, 0.f);
    page->addChild(offstage);
    driver.advance(0.5);
    EXPECT_EQ(offstage->position().x, 40.f);
}

TEST_F(ActionsTest, BadActionsAreRefusedWithALogLine) {
    LogCapture log;
    EXPECT_EQ(n->runAction(nullptr), nullptr);
    EXPECT_TRUE(log.has("action is null"));
    Action* move = MoveBy::create(1.f, {1, 0});
    n->runAction(move);
    Node* other = Node::create();
    page->addChild(other);
    // An action serves one target at a time. It is still held by n, so a second node is refused
    // and gets null instead of taking it over.
    EXPECT_EQ(other->runAction(move), nullptr);
    EXPECT_TRUE(log.has("already running"));
    // Composite actions refuse a null child when they are created, so the caller gets null and no
    // half-built action reaches a node.
    EXPECT_EQ(Sequence::create({nullptr}), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

// RemoveSelf takes the node out of the page while its own sequence is being stepped, so node and
// action must survive until that step returns. The one child left is the fixture's n.
TEST_F(ActionsTest, AnActionMayRemoveItsOwnNodeMidSequence) {
    Node* doomed = Node::create();
    page->addChild(doomed);
    int after = 0;
    doomed->runAction(Sequence::create({DelayTime::create(0.1f), RemoveSelf::create(),
                                        CallFunc::create([&after](Node*) { ++after; })}));
    driver.advance(0.5);
    EXPECT_EQ(page->childCount(), 1u);
    EXPECT_EQ(after, 0) << "the clean-up stops the rest of the sequence";
}

TEST_F(ActionsTest, ActionsFinishedAgainAfterRestartingTheSameObject) {
    // The handle keeps the action alive between the two runs, when no node holds it.
    RefPtr<Action> move(MoveBy::create(0.25f, {10, 0}));
    n->runAction(move.get());
    driver.advance(0.25);
    EXPECT_EQ(move->target(), nullptr);
    n->runAction(move.get());  // an ended action may run again
    driver.advance(0.25);
    // The second run takes its start from the node's present position, 10, and so ends at 20.
    EXPECT_NEAR(n->position().x, 20.f, 1e-3);
}

// Targets step in the order they first received an action; one that loses its actions and gets
// new ones goes to the end. A target whose actions are stopped from inside another's step does
// not step that frame, and the action it is given there waits for the next frame.
TEST_F(ActionsTest, TargetsKeepTheirOrderThroughRemovalsInsideAndOutsideTheUpdate) {
    std::string steps;
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    for (Node* node : {a, b, c}) page->addChild(node);
    auto every = [&steps](char name) {
        return RepeatForever::create(
            Sequence::create({CallFunc::create([&steps, name](Node*) { steps += name; })}));
    };
    a->runAction(every('a'));
    b->runAction(every('b'));
    c->runAction(every('c'));
    driver.stepFrame();
    EXPECT_EQ(steps, "abc");

    // Losing its last action gives up b's place, so the new action puts b behind c: "acb".
    b->stopAllActions();
    b->runAction(every('b'));
    steps.clear();
    driver.stepFrame();
    EXPECT_EQ(steps, "acb");

    bool once = true;
    // This second action belongs to a, so it runs within a's step, before c's turn. c loses its
    // place and rejoins behind b: this frame is "ab", the next "abc".
    a->runAction(CallFunc::create([&](Node*) {
        if (!once) return;
        once = false;
        c->stopAllActions();
        c->runAction(every('c'));
    }));
    steps.clear();
    driver.stepFrame();
    EXPECT_EQ(steps, "ab");
    steps.clear();
    driver.stepFrame();
    EXPECT_EQ(steps, "abc");
    EXPECT_EQ(a->runningActionCount(), 1u) << "the one-off call has ended";
}

// The manager closes up the places of departed targets from time to time; the targets that stay
// keep their order through that, also when the departures happen inside a step, and a target
// that arrives later still runs last.
TEST_F(ActionsTest, TargetsKeepTheirOrderWhenDepartedPlacesAreClosedUp) {
    std::string steps;
    std::vector<Node*> nodes;
    for (int i = 0; i < 7; ++i) {
        nodes.push_back(Node::create());
        page->addChild(nodes.back());
    }
    auto every = [&steps](char name, std::function<void()> also = {}) {
        return RepeatForever::create(
            Sequence::create({CallFunc::create([&steps, name, also](Node*) {
                steps += name;
                if (also) also();
            })}));
    };
    bool once = true;
    for (int i = 0; i < 6; ++i) {
        // The hook is stored in b's action and runs after this loop has ended, so it may refer
        // only to locals of the test body, not to anything declared inside the loop.
        std::function<void()> also;
        if (i == 1)
            also = [&] {
                if (!once) return;
                once = false;
                nodes[3]->stopAllActions();
                nodes[5]->stopAllActions();
                nodes[6]->runAction(every('g'));
            };
        nodes[static_cast<size_t>(i)]->runAction(every(static_cast<char>('a' + i), also));
    }
    // Leaves b, d and f, with gaps before and between them. b's first step then drops d and f and
    // adds g while the manager is still going through its targets.
    for (size_t i : {0u, 2u, 4u}) nodes[i]->stopAllActions();
    driver.stepFrame();
    EXPECT_EQ(steps, "b") << "d and f left inside b's step; g waits for the next frame";
    steps.clear();
    driver.stepFrame();
    EXPECT_EQ(steps, "bg");
    // a had a place at the front before, but having lost it, it joins as a newcomer behind g.
    nodes[0]->runAction(every('a'));
    steps.clear();
    driver.stepFrame();
    EXPECT_EQ(steps, "bga");
}

// With enough targets the manager reads ahead of the one it steps; targets that an earlier step
// destroys in the same frame (their places not yet closed up) are passed over, and the others
// step once a frame.
TEST_F(ActionsTest, ManyTargetsSomeDestroyedByEarlierSteps) {
    constexpr size_t kTargets = 2000;  // more than the manager needs to start reading ahead
    constexpr size_t kReach = 12;      // a step destroys the target this many places later
    std::vector<Node*> nodes;
    std::vector<int> steps(kTargets, 0);
    // Off for the first frame, so that each target steps once and the pool lets go of the nodes
    // before removals begin.
    bool destroy = false;
    for (size_t i = 0; i < kTargets; ++i) {
        nodes.push_back(Node::create());
        page->addChild(nodes.back());
    }
    for (size_t i = 0; i < kTargets; ++i) {
        // Destroyers are at multiples of 8 and their victims 12 places later, at 12, 20, 28 and so
        // on. Those are never multiples of 8, so no destroyer is itself destroyed, and no victim
        // is removed twice in a frame.
        const bool destroys = i % 8 == 0 && i + kReach < kTargets;
        // Neither step of the round has a duration, so one frame is one round and steps[i] equals
        // the number of frames in which target i was stepped.
        nodes[i]->runAction(
            RepeatForever::create(Sequence::create({CallFunc::create([&, i, destroys](Node*) {
                                                        ++steps[i];
                                                        // The page holds the only reference once
                                                        // the first frame has drained the pool:
                                                        // removal destroys the node.
                                                        if (destroys && destroy)
                                                            nodes[i + kReach]->removeFromParent();
                                                    }),
                                                    MoveBy::create(0.f, {1.f, 0.f})})));
    }
    driver.stepFrame();
    destroy = true;
    driver.stepFrame();
    size_t destroyed = 0;
    for (size_t i = 0; i < kTargets; ++i) {
        // The same rule seen from the victim: 249 targets, from 12 to 1996. Each stepped in the
        // first frame only, since its destroyer comes earlier in the second.
        const bool victim = i >= kReach && (i - kReach) % 8 == 0;
        destroyed += victim ? 1 : 0;
        EXPECT_EQ(steps[i], victim ? 1 : 2) << "target " << i;
    }
    EXPECT_EQ(page->childCount(), 1 + kTargets - destroyed) << "the fixture's node, and the rest";
    // Must be off before the next frame: the pointers to the victims are still in nodes, and
    // removing one again would touch a destroyed node.
    destroy = false;
    driver.stepFrame();
    EXPECT_EQ(steps[0], 3);
}

// Stopping every target's actions one by one, as a scene's teardown does, leaves nothing behind
// and keeps the remaining targets stepping.
TEST_F(ActionsTest, ManyTargetsStopOneByOne) {
    std::vector<Node*> nodes;
    int steps = 0;
    for (int i = 0; i < 300; ++i) {
        Node* node = Node::create();
        page->addChild(node);
        node->runAction(RepeatForever::create(
            Sequence::create({CallFunc::create([&steps](Node*) { ++steps; })})));
        nodes.push_back(node);
    }
    driver.stepFrame();
    EXPECT_EQ(steps, 300);
    // Stops every second target, 150 of 300, so that gaps alternate with targets that must still
    // step.
    for (size_t i = 0; i < nodes.size(); i += 2) nodes[i]->stopAllActions();
    steps = 0;
    driver.stepFrame();
    EXPECT_EQ(steps, 150);
    // Half of these nodes have no actions left, so this also covers stopping a node that has
    // nothing to stop.
    for (Node* node : nodes) node->stopAllActions();
    steps = 0;
    driver.stepFrame();
    EXPECT_EQ(steps, 0);
    for (Node* node : nodes) EXPECT_EQ(node->runningActionCount(), 0u);
}

}  // namespace
}  // namespace trellis
