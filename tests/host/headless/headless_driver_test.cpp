/*
 * Drives the engine with no window and checks what the driver promises to scripts: exact frame
 * counts, a clock that moves only with the frames, input delivered to layers, and pictures
 * rendered off screen. Most tests build a scene, hand it to the director and step one frame,
 * because a scene starts only at the next frame and input sent earlier would not find it. Pad and
 * App write what reaches them into a list of strings, so that order is checked along with content.
 */
#include "headless/headless_driver.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"

namespace pomaria::host {
namespace {

using namespace trellis;

// Logs each input as text, with coordinates cut to whole numbers.
struct Pad : Layer {
    static Pad* make() {
        auto* p = new Pad();
        p->setTouchMode(TouchMode::OneByOne);
        p->setTouchEnabled(true);
        p->setBackKeyEnabled(true);
        // The pool owns the new layer from here on, so a caller must add it to a parent before the
        // pool is drained.
        p->autorelease();
        return p;
    }
    bool onTouchBegan(Touch* t, TouchEvent*) override {
        events.push_back("down " + std::to_string(int(t->location().x)) + "," +
                         std::to_string(int(t->location().y)));
        // Takes the finger, whose moves and end are then logged below.
        return true;
    }
    void onTouchMoved(Touch* t, TouchEvent*) override {
        events.push_back("move " + std::to_string(int(t->location().x)));
    }
    void onTouchEnded(Touch*, TouchEvent*) override { events.push_back("up"); }
    void onTouchCancelled(Touch*, TouchEvent*) override { events.push_back("cancel"); }
    // Reached when the touch mode is AllAtOnce; logs how many fingers came in the one event.
    void onTouchesBegan(const TouchList& l, TouchEvent*) override {
        events.push_back("all " + std::to_string(l.size()));
    }
    void onBackKey() override { events.push_back("back"); }
    std::vector<std::string> events;
};

struct App : ApplicationDelegate {
    // The log is borrowed, not owned: it must outlive the driver that holds this delegate.
    explicit App(std::vector<std::string>* log) : log_(log) {}
    bool applicationDidFinishLaunching() override {
        log_->push_back("launch");
        Scene* s = Scene::create();
        Node* page = Node::create();
        page->addChild(Node::create(), 0, 77);
        s->addChild(page, 0, 5);
        Director::instance().runWithScene(s);
        return true;
    }
    void applicationDidEnterBackground() override { log_->push_back("background"); }
    void applicationWillEnterForeground() override { log_->push_back("foreground"); }
    std::vector<std::string>* log_;
};

// Both heights are 1280, so the scale is 1 and the 720 wide frame shows 720 of the 768 design
// points. The 48 left over are split between the sides, which puts the visible origin at x = 24.
TEST(HeadlessDriver, StartsWithTheDesignResolutionOnTheDefaultFrame) {
    HeadlessDriver driver;
    EXPECT_EQ(driver.director().frameSize(), Size(720, 1280));
    EXPECT_EQ(driver.director().designSize(), Size(768, 1280));
    EXPECT_EQ(driver.director().visibleOrigin(), Vec2(24, 0));
    EXPECT_EQ(driver.director().visibleSize(), Size(720, 1280));
    EXPECT_EQ(driver.clock().now(), 0.0);
}

// 0.4 s is 24 frames and 1.0 s is 60, so 84 frames make 1.4 s. The clock is compared with a
// tolerance because a sixtieth has no exact binary form.
TEST(HeadlessDriver, AdvanceStepsWholeFramesAtSixtyASecond) {
    HeadlessDriver driver;
    driver.director().runWithScene(Scene::create());
    EXPECT_EQ(driver.advance(0.4), 24);
    EXPECT_EQ(driver.advance(1.0), 60);
    EXPECT_NEAR(driver.clock().now(), 1.4, 1e-9);
    EXPECT_EQ(driver.framesStepped(), 84);
    EXPECT_EQ(driver.advance(0.0), 0);
}

TEST(HeadlessDriver, LaunchRunsTheDelegateAndTagPathsFindNodes) {
    std::vector<std::string> log;
    HeadlessDriver driver;
    EXPECT_TRUE(driver.launch(std::make_unique<App>(&log)));
    // Launching only asks for the scene; the next frame makes it the running one.
    EXPECT_EQ(driver.runningScene(), nullptr);
    driver.stepFrame();
    ASSERT_NE(driver.runningScene(), nullptr);
    // The path starts below the scene: tag 5 is its child, 77 the child of that.
    Node* n = driver.nodeByTagPath({5, 77});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->tag(), 77);
    EXPECT_EQ(driver.nodeByTagPath({5, 78}), nullptr);
    // Tag 77 exists further down, but each step looks only among the direct children, so a wrong
    // first tag finds nothing.
    EXPECT_EQ(driver.nodeByTagPath({9, 77}), nullptr);
    driver.enterBackground();
    driver.enterForeground();
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "background", "foreground"}));
}

TEST(HeadlessDriver, InjectsTouchesInDesignPointsAndTheBackKey) {
    HeadlessDriver driver;
    Scene* s = Scene::create();
    Pad* pad = Pad::make();
    s->addChild(pad);
    driver.director().runWithScene(s);
    driver.stepFrame();
    // 40 points in 2 moves give steps of 20: 120, then 140. The tap that follows logs no move.
    driver.drag({100, 200}, {140, 200}, 2);
    driver.tap({5, 6});
    driver.touchDown(3, {1, 1});
    driver.touchCancel(3);
    driver.backKey();
    EXPECT_EQ(pad->events,
              (std::vector<std::string>{"down 100,200", "move 120", "move 140", "up", "down 5,6",
                                        "up", "down 1,1", "cancel", "back"}));
}

TEST(HeadlessDriver, MultiTouchReachesStandardLayersInOneEvent) {
    HeadlessDriver driver;
    Scene* s = Scene::create();
    Pad* pad = Pad::make();
    // Replaces the mode set in make, so both fingers arrive together as "all 2" and not as two
    // separate downs.
    pad->setTouchMode(TouchMode::AllAtOnce);
    s->addChild(pad);
    driver.director().runWithScene(s);
    driver.stepFrame();
    driver.touchesDown({{1, {10, 10}}, {2, {50, 50}}});
    EXPECT_EQ(pad->events, (std::vector<std::string>{"all 2"}));
    EXPECT_EQ(driver.director().activeTouches().size(), 2u);
    driver.touchesUp({{1, {10, 10}}, {2, {50, 50}}});
    EXPECT_TRUE(driver.director().activeTouches().empty());
}

TEST(HeadlessDriver, TheSameScriptGivesTheSameResultEveryRun) {
    auto run = [] {
        HeadlessDriver driver;
        Scene* s = Scene::create();
        Node* n = Node::create();
        s->addChild(n);
        driver.director().runWithScene(s);
        driver.stepFrame();
        n->runAction(RepeatForever::create(
            Sequence::create({MoveBy::create(0.3f, {7, 3}), RotateBy::create(0.2f, 33.f)})));
        // One round of the sequence lasts 0.5 s, so 3.7 s is seven rounds and 0.2 s into the next
        // 0.3 s move. Stopping in the middle of a move brings the fractions into the result.
        driver.advance(3.7);
        return std::vector<float>{n->position().x, n->position().y, n->rotation()};
    };
    // Compared exactly, with no tolerance: a replayed script relies on the same floats each run.
    EXPECT_EQ(run(), run());
}

// Ending takes hold at once. After it stepFrame returns false and advance steps no frames, so a
// loop built on either one stops.
TEST(HeadlessDriver, EndingTheProgramStopsTheLoop) {
    HeadlessDriver driver;
    driver.director().runWithScene(Scene::create());
    driver.stepFrame();
    driver.director().end();
    EXPECT_TRUE(driver.hasEnded());
    EXPECT_FALSE(driver.stepFrame());
    EXPECT_EQ(driver.advance(1.0), 0);
}

TEST(HeadlessDriver, RendersOffScreenAndSavesScreenshots) {
    HeadlessDriver driver({72, 128});
    // Until rendering is enabled there is no picture, so saving reports failure.
    EXPECT_FALSE(driver.saveScreenshot(POMARIA_BINARY_DIR "/headless_none.png"));
    driver.enableRendering();
    ASSERT_NE(driver.frameBuffer(), nullptr);
    EXPECT_EQ(driver.frameBuffer()->width(), 72);
    Scene* s = Scene::create();
    s->addChild(ColorLayer::create({0, 128, 0, 255}));
    driver.director().runWithScene(s);
    driver.stepFrame();
    EXPECT_EQ(driver.frameBuffer()->pixel(36, 64), (Color4B{0, 128, 0, 255}));
    const std::string path = POMARIA_BINARY_DIR "/headless_screenshot.png";
    // Removes a picture left by an earlier run, which could otherwise pass for this one.
    std::remove(path.c_str());
    EXPECT_TRUE(driver.saveScreenshot(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // Bytes 1 to 3 of a PNG file's signature spell its name.
    EXPECT_EQ(sig[1], 'P');
    EXPECT_EQ(sig[2], 'N');
    EXPECT_EQ(sig[3], 'G');
    std::remove(path.c_str());
}

TEST(HeadlessDriver, EachDriverStartsAFreshEngine) {
    // Declared outside the block because the hook holds a reference to it and runs while the first
    // driver is being destroyed.
    int hooks = 0;
    {
        HeadlessDriver first;
        first.director().addTeardownHook([&hooks] { ++hooks; });
        first.director().runWithScene(Scene::create());
        first.stepFrame();
    }
    EXPECT_EQ(hooks, 1) << "the driver's teardown runs the hooks";
    // Made only after the first is gone; neither the scene nor the frame count of the first may
    // carry over.
    HeadlessDriver second;
    EXPECT_EQ(second.runningScene(), nullptr);
    EXPECT_EQ(second.director().frameCount(), 0u);
}

}  // namespace
}  // namespace pomaria::host
