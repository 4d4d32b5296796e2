// The scroll view's motion, driven by real touches on the virtual clock. Expected positions
// come from the motion model written out here: the drag clamped into the elastic margin, the
// glide (velocity kept at 95% a frame, clamped into the margin), and the linear 0.15 s settle
// into the hard bounds with the window's centre kept on the same point of the content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/ZenScrollView.h"
#include "trellis/actions/interval_actions.h"
#include "widget_stage.h"

namespace widgets_test {
namespace {

using trellis::Size;
using trellis::Vec2;

// The window: 400 x 600 points with its lower-left corner at (100, 200) on the screen.
constexpr Vec2 kViewOrigin{100.f, 200.f};
constexpr Size kViewSize{400.f, 600.f};
constexpr int kSettleFrames = 9;  // 0.15 s at 60 frames a second

class Recorder : public ZenScrollViewDelegate {
public:
    void scrollViewDidScroll(ZenScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(ZenScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
};

class ScrollViewMotion : public WidgetStage {
protected:
    ZenScrollView* makeView(ZenScrollViewDirection direction, Size content, Vec2 offset) {
        ZenScrollView* view = ZenScrollView::create(kViewSize, nullptr);
        view->setPosition(kViewOrigin);
        view->setDirection(direction);
        view->setContentSize(content);
        view->setContentOffset(offset, false);
        stage(view);
        return view;
    }
    // One finger down at from, through every point of path (one event each), up at the last.
    void dragThrough(Vec2 from, const std::vector<Vec2>& path) {
        driver_->touchDown(0, from);
        for (Vec2 p : path) driver_->touchMove(0, p);
        driver_->touchUp(0, path.empty() ? from : path.back());
    }
    bool gliding(ZenScrollView* view) const {
        return view->isScheduled(&ZenScrollView::deaccelerateScrolling);
    }
};

// The glide of one axis as the motion model has it: per frame the position moves by the
// velocity and is held inside [lo, hi], the velocity loses what the bound took and keeps
// 95%; it ends once the velocity is at most 1 point a frame or the position sits on a bound.
struct AxisGlide {
    std::vector<float> positions;  // after each frame, the last one included
};

AxisGlide modelGlide(double position, double velocity, double lo, double hi) {
    AxisGlide glide;
    for (int frame = 0; frame < 1000; ++frame) {
        const double moved = position + velocity;
        const double held = std::max(lo, std::min(moved, hi));
        velocity = (velocity - (moved - held)) * 0.95;
        position = held;
        glide.positions.push_back(static_cast<float>(position));
        if (std::fabs(velocity) <= 1.0 || held == lo || held == hi) break;
    }
    return glide;
}

// Linear settle from a to b over kSettleFrames frames: where it stands after frame j (1-based).
float settleAt(float a, float b, int j) {
    const float t = std::min(1.f, static_cast<float>(j) / kSettleFrames);
    return a + (b - a) * t;
}

TEST_F(ScrollViewMotion, EachDirectionKeepsOnlyItsAxisOfTheFinger) {
    struct Case {
        ZenScrollViewDirection direction;
        Vec2 expectedMove;
    };
    const Case cases[] = {
        {ZenScrollViewDirectionVertical, {0.f, -30.f}},
        {ZenScrollViewDirectionHorizontal, {50.f, 0.f}},
        {ZenScrollViewDirectionBoth, {50.f, -30.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        const Vec2 start{-400.f, -600.f};
        ZenScrollView* view = makeView(c.direction, {1200.f, 1800.f}, start);
        driver_->touchDown(0, {300.f, 500.f});
        driver_->touchMove(0, {350.f, 470.f});
        EXPECT_EQ(view->getContentOffset(), start + c.expectedMove);
        EXPECT_TRUE(view->isDragging());
        driver_->touchUp(0, {350.f, 470.f});
        view->removeFromParent();
    }
}

TEST_F(ScrollViewMotion, DraggingPastAnEdgeStopsAtTheElasticMargin) {
    struct Case {
        float ratio;
        float expectedY;  // the top of the content sits at -1200; the margin lies beyond it
    };
    const Case cases[] = {{0.5f, -1200.f - 300.f}, {0.f, -1200.f - 0.0001f * 600.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        ZenScrollView* view =
            makeView(ZenScrollViewDirectionVertical, {400.f, 1800.f}, {0.f, -1200.f});
        view->setInsetRadio(c.ratio);
        driver_->touchDown(0, {300.f, 780.f});
        for (float y = 720.f; y >= 240.f; y -= 60.f) driver_->touchMove(0, {300.f, y});
        EXPECT_NEAR(view->getContentOffset().y, c.expectedY, 1e-3);
        driver_->touchUp(0, {300.f, 240.f});
        view->removeFromParent();
    }
}

TEST_F(ScrollViewMotion, AFlingDeceleratesFrameByFrameStopsAndSettlesIntoTheHardBounds) {
    // The same fling of 40 points a frame from two places: it ends inside the content, or
    // beyond its edge (inside the elastic margin) and then settles back onto the edge.
    for (float start : {-1000.f, -600.f}) {
        SCOPED_TRACE(start);
        ZenScrollView* view =
            makeView(ZenScrollViewDirectionVertical, {400.f, 1800.f}, {0.f, start});
        dragThrough({300.f, 300.f}, {{300.f, 320.f}, {300.f, 350.f}, {300.f, 390.f}});
        const float released = start + 90.f;
        ASSERT_FLOAT_EQ(view->getContentOffset().y, released);
        EXPECT_FLOAT_EQ(view->getScrollDistance().y, 40.f);  // the last step is the velocity

        // Elastic margin: 300 points beyond the hard bounds -1200 and 0.
        const AxisGlide glide = modelGlide(released, 40.0, -1500.0, 300.0);
        ASSERT_GT(glide.positions.size(), 60u);  // 40 * 0.95^n falls to 1 after 72 frames
        float previous = released;
        float previousStep = 41.f;
        for (size_t i = 0; i < glide.positions.size(); ++i) {
            EXPECT_TRUE(gliding(view)) << "frame " << i;
            driver_->stepFrame();
            const float y = view->getContentOffset().y;
            ASSERT_NEAR(y, glide.positions[i], 1e-2) << "frame " << i;
            EXPECT_LT(y - previous, previousStep);  // slower every frame
            previousStep = y - previous;
            previous = y;
            EXPECT_EQ(view->getContentOffset().x, 0.f);
        }
        EXPECT_FALSE(gliding(view));
        const float rest = glide.positions.back();
        const float settled = std::max(-1200.f, std::min(rest, 0.f));
        for (int j = 1; j <= kSettleFrames; ++j) {
            driver_->stepFrame();
            EXPECT_NEAR(view->getContentOffset().y, settleAt(rest, settled, j), 1e-2)
                << "settle frame " << j;
        }
        driver_->stepFrame();
        EXPECT_NEAR(view->getContentOffset().y, settled, 1e-3);
        view->removeFromParent();
    }
}

TEST_F(ScrollViewMotion, AnOverDragBouncesBackToTheEdge) {
    struct Case {
        float lastStep;  // velocity at release, points per frame
    };
    // A fast release glides on into the margin and stops there; a slow one stops at once.
    for (Case c : {Case{-50.f}, Case{-0.5f}}) {
        SCOPED_TRACE(c.lastStep);
        ZenScrollView* view =
            makeView(ZenScrollViewDirectionVertical, {400.f, 1800.f}, {0.f, -1200.f});
        const float releaseY = 500.f - 150.f + c.lastStep;
        dragThrough({300.f, 500.f}, {{300.f, 400.f}, {300.f, 350.f}, {300.f, releaseY}});
        const float released = -1200.f - 150.f + c.lastStep;
        ASSERT_NEAR(view->getContentOffset().y, released, 1e-3);

        const AxisGlide glide = modelGlide(released, c.lastStep, -1500.0, 300.0);
        for (size_t i = 0; i < glide.positions.size(); ++i) {
            driver_->stepFrame();
            ASSERT_NEAR(view->getContentOffset().y, glide.positions[i], 1e-2) << "frame " << i;
        }
        EXPECT_FALSE(gliding(view));
        const float stopped = glide.positions.back();
        EXPECT_LT(stopped, -1200.f);  // beyond the edge, inside the margin
        EXPECT_GE(stopped, -1500.f);
        // Then back to the edge in 0.15 s, in a straight line.
        for (int j = 1; j <= kSettleFrames; ++j) {
            driver_->stepFrame();
            EXPECT_NEAR(view->getContentOffset().y, settleAt(stopped, -1200.f, j), 1e-2)
                << "settle frame " << j;
        }
        driver_->stepFrame();
        EXPECT_FLOAT_EQ(view->getContentOffset().y, -1200.f);
        view->removeFromParent();
    }
}

TEST_F(ScrollViewMotion, APinchZoomsAboutItsCentreWithinTheLimitsAndSpringsBack) {
    struct Case {
        float rangeMin, rangeMax;
        float spread;        // finger distance after the move (100 at the start)
        float pinchedScale;  // the elastic limit or the plain ratio
        float settledScale;  // the zoom range's bound the view springs back to
    };
    const Case cases[] = {
        {0.5f, 2.f, 300.f, 2.f * 1.4f, 2.f},   // 3x asked, held at 2.8
        {0.5f, 2.f, 20.f, 0.5f / 1.4f, 0.5f},  // 0.2x asked, held at 0.357...
        {0.5f, 2.f, 150.f, 1.5f, 1.5f},        // inside the range: stays
        {1.f, 1.f, 300.f, 1.f, 1.f},           // the default range: no zoom at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spread);
        const Vec2 start{-400.f, -600.f};
        ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, start);
        view->setZoomRange(c.rangeMax, c.rangeMin);  // either order
        EXPECT_FLOAT_EQ(view->getZoomRangeMin(), c.rangeMin);
        Recorder recorder;
        view->setDelegate(&recorder);

        // The fingers' midpoint (300, 500) on the screen is (200, 300) in the view, over the
        // content point (600, 900); a symmetric spread keeps the midpoint where it is.
        const Vec2 midInView{200.f, 300.f};
        const Vec2 pointUnderMid = midInView - start;
        driver_->touchDown(0, {250.f, 500.f});
        driver_->touchDown(1, {350.f, 500.f});
        EXPECT_TRUE(view->isPinching());
        driver_->touchesMove(
            {{0, {300.f - c.spread / 2, 500.f}}, {1, {300.f + c.spread / 2, 500.f}}});
        EXPECT_NEAR(view->getZoomScale(), c.pinchedScale, 1e-5);
        const Vec2 pinched = midInView - pointUnderMid * c.pinchedScale;
        EXPECT_NEAR(view->getContentOffset().x, pinched.x, 1e-2);
        EXPECT_NEAR(view->getContentOffset().y, pinched.y, 1e-2);
        EXPECT_GE(recorder.zooms, 1);

        driver_->touchesUp(
            {{0, {300.f - c.spread / 2, 500.f}}, {1, {300.f + c.spread / 2, 500.f}}});
        EXPECT_FALSE(view->isDragging());
        // No velocity: the glide ends on its first frame, then the view springs back to the
        // range, keeping the content point under the window's centre (also (200, 300)).
        driver_->stepFrame();
        EXPECT_FALSE(gliding(view));
        const Vec2 settled = midInView - pointUnderMid * c.settledScale;
        for (int j = 1; j <= kSettleFrames; ++j) {
            driver_->stepFrame();
            const float s = settleAt(c.pinchedScale, c.settledScale, j);
            EXPECT_NEAR(view->getZoomScale(), s, 1e-4) << "settle frame " << j;
            EXPECT_NEAR(view->getContentOffset().x, settleAt(pinched.x, settled.x, j), 1e-2);
            EXPECT_NEAR(view->getContentOffset().y, settleAt(pinched.y, settled.y, j), 1e-2);
        }
        EXPECT_GE(recorder.scrolls, kSettleFrames - 1);  // told every frame of the settle
        view->setDelegate(nullptr);
        view->removeFromParent();
    }
}

TEST_F(ScrollViewMotion, TwoFingersDownOnOnePointZoomOnlyOnceTheyHaveParted) {
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, {-400.f, -600.f});
    view->setZoomRange(0.5f, 2.f);
    driver_->touchDown(0, {300.f, 500.f});
    driver_->touchDown(1, {300.f, 500.f});
    ASSERT_TRUE(view->isPinching());
    // The first spread gives the pinch its starting distance (100 points): no zoom yet.
    driver_->touchesMove({{0, {250.f, 500.f}}, {1, {350.f, 500.f}}});
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1.f);
    // From there the ratio of the distances: 150 / 100.
    driver_->touchesMove({{0, {225.f, 500.f}}, {1, {375.f, 500.f}}});
    EXPECT_NEAR(view->getZoomScale(), 1.5f, 1e-5);
    driver_->touchesUp({{0, {225.f, 500.f}}, {1, {375.f, 500.f}}});
}

TEST_F(ScrollViewMotion, ContentSmallerThanTheViewCannotBeScrolled) {
    // 300 x 200 of content in a 400 x 600 window: the hard bounds cross and hold the content
    // at one place (the window's size minus the content's).
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {300.f, 200.f}, {0.f, 0.f});
    const Vec2 resting{400.f - 300.f, 600.f - 200.f};
    for (Vec2 to : {Vec2{330.f, 460.f}, Vec2{250.f, 560.f}, Vec2{320.f, 400.f}}) {
        dragThrough({300.f, 500.f}, {{(300.f + to.x) / 2, (500.f + to.y) / 2}, to});
        driver_->advance(3.0);
        EXPECT_FALSE(gliding(view));
        EXPECT_FLOAT_EQ(view->getContentOffset().x, resting.x);
        EXPECT_FLOAT_EQ(view->getContentOffset().y, resting.y);
    }
}

TEST_F(ScrollViewMotion, ATapStillGlidesForOneFrameAndSettlesInPlace) {
    const Vec2 start{-300.f, -700.f};
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, start);
    driver_->touchDown(0, {300.f, 500.f});
    driver_->touchUp(0, {300.f, 500.f});
    EXPECT_TRUE(gliding(view));
    driver_->stepFrame();
    EXPECT_FALSE(gliding(view));
    EXPECT_TRUE(view->isScheduled(&ZenScrollView::performedAnimatedScroll));
    driver_->stepFrames(kSettleFrames + 1);
    EXPECT_EQ(view->getContentOffset(), start);
    EXPECT_FALSE(view->isScheduled(&ZenScrollView::performedAnimatedScroll));
}

TEST_F(ScrollViewMotion, TouchesOutsideTheWindowAndAThirdFingerAreNotClaimed) {
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, {0.f, 0.f});
    driver_->touchDown(0, {90.f, 500.f});  // left of the window
    EXPECT_EQ(view->heldTouchCount(), 0u);
    driver_->touchUp(0, {90.f, 500.f});
    driver_->touchDown(0, {200.f, 300.f});
    driver_->touchDown(1, {300.f, 400.f});
    driver_->touchDown(2, {400.f, 500.f});
    EXPECT_EQ(view->heldTouchCount(), 2u);
    driver_->touchUp(2, {400.f, 500.f});
    driver_->touchUp(1, {300.f, 400.f});
    // One finger left after the pinch drags on from where it is.
    EXPECT_TRUE(view->isDragging());
    EXPECT_FALSE(view->isPinching());
    const Vec2 before = view->getContentOffset();
    driver_->touchMove(0, {210.f, 280.f});
    EXPECT_EQ(view->getContentOffset(), before + Vec2(10.f, -20.f));
    driver_->touchUp(0, {210.f, 280.f});
    EXPECT_EQ(view->heldTouchCount(), 0u);
}

TEST_F(ScrollViewMotion, AnimatedOffsetDoesNothingAndTheDelegateHearsEveryDragStep) {
    const Vec2 start{-100.f, -100.f};
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, start);
    view->setContentOffset({-500.f, -500.f}, true);
    EXPECT_EQ(view->getContentOffset(), start);

    Recorder recorder;
    view->setDelegate(&recorder);
    driver_->touchDown(0, {300.f, 500.f});
    driver_->touchMove(0, {310.f, 500.f});
    driver_->touchMove(0, {320.f, 500.f});
    driver_->touchMove(0, {330.f, 500.f});
    EXPECT_EQ(recorder.scrolls, 3);
    EXPECT_EQ(recorder.zooms, 0);
    driver_->touchUp(0, {330.f, 500.f});
    view->setDelegate(nullptr);
}

TEST_F(ScrollViewMotion, WithoutBounceEveryOffsetIsHeldInTheHardBounds) {
    ZenScrollView* view = makeView(ZenScrollViewDirectionVertical, {400.f, 1800.f}, {0.f, 0.f});
    view->setBounceable(false);
    view->setContentOffset({0.f, 250.f}, false);
    EXPECT_EQ(view->getContentOffset(), Vec2(0.f, 0.f));
    view->setContentOffset({0.f, -2000.f}, false);
    EXPECT_EQ(view->getContentOffset(), Vec2(0.f, -1200.f));
}

TEST_F(ScrollViewMotion, ChildrenGoIntoTheContainerAndVisibilityIsTestedThere) {
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, {0.f, -600.f});
    trellis::Node* near = trellis::Node::create();
    near->setContentSize({50.f, 50.f});
    near->setPosition(100.f, 700.f);
    trellis::Node* far = trellis::Node::create();
    far->setContentSize({50.f, 50.f});
    far->setPosition(100.f, 100.f);
    view->addChild(near, 3, 42);
    view->addChild(far);
    EXPECT_EQ(near->parent(), view->getContainer());
    EXPECT_EQ(view->getContainer()->findChildByTag(42), near);
    EXPECT_EQ(far->parent(), view->getContainer());
    // The window shows container points (0, 600) to (400, 1200).
    EXPECT_TRUE(view->isNodeVisible(near));
    EXPECT_FALSE(view->isNodeVisible(far));
}

TEST_F(ScrollViewMotion, AnAnimatedZoomRunsOverFifteenHundredthsOfASecondAboutTheWindowsCentre) {
    const Vec2 start{-400.f, -600.f};
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, start);
    view->setZoomRange(0.5f, 2.f);
    view->setZoomScale(2.f, true);
    EXPECT_EQ(view->getZoomScale(), 1.f);  // nothing at once
    driver_->stepFrames(kSettleFrames + 1);
    EXPECT_FLOAT_EQ(view->getZoomScale(), 2.f);
    // No finger: the window's centre (200, 300) stays over content point (600, 900).
    const Vec2 expected = Vec2(200.f, 300.f) - (Vec2(200.f, 300.f) - start) * 2.f;
    EXPECT_NEAR(view->getContentOffset().x, expected.x, 1e-2);
    EXPECT_NEAR(view->getContentOffset().y, expected.y, 1e-2);
    view->setZoomScaleInDuration(1.f, 0.f);  // at once
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1.f);
    EXPECT_NEAR(view->getContentOffset().x, start.x, 1e-2);
}

TEST_F(ScrollViewMotion, PauseHoldsTheContainersActionsUntilResumed) {
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, {0.f, 0.f});
    trellis::Node* child = trellis::Node::create();
    view->addChild(child);
    child->runAction(trellis::MoveBy::create(1.f, {60.f, 0.f}));
    view->pause(nullptr);
    driver_->advance(0.5);
    EXPECT_EQ(child->position().x, 0.f);
    view->resume(nullptr);
    driver_->advance(1.1);
    EXPECT_FLOAT_EQ(child->position().x, 60.f);
}

TEST_F(ScrollViewMotion, ANewContainerReplacesEveryChild) {
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, {-10.f, -10.f});
    trellis::Node* old = view->getContainer();
    view->addChild(trellis::Node::create());
    trellis::Node* fresh = trellis::Node::create();
    fresh->setContentSize({900.f, 900.f});
    view->setContainer(fresh);
    EXPECT_EQ(view->getContainer(), fresh);
    EXPECT_EQ(view->childCount(), 1u);
    EXPECT_NE(view->children().front(), old);
    EXPECT_EQ(fresh->anchorPoint(), Vec2(0.f, 0.f));
    EXPECT_EQ(view->getContentSize(), trellis::Size(900.f, 900.f));
    EXPECT_EQ(view->contentSize(), kViewSize);
    view->setContainer(nullptr);  // ignored
    EXPECT_EQ(view->getContainer(), fresh);
}

TEST_F(ScrollViewMotion, AFingerLiftedWhileTheViewIsHiddenIsForgotten) {
    ZenScrollView* view = makeView(ZenScrollViewDirectionBoth, {1200.f, 1800.f}, {-100.f, -100.f});
    driver_->touchDown(0, {300.f, 500.f});
    view->setVisible(false);
    driver_->touchUp(0, {300.f, 500.f});
    view->setVisible(true);
    EXPECT_EQ(view->heldTouchCount(), 0u);
    EXPECT_FALSE(view->isDragging());
    EXPECT_FALSE(gliding(view));
    // The next finger is a drag again, not the second finger of a pinch.
    driver_->touchDown(0, {300.f, 500.f});
    EXPECT_FALSE(view->isPinching());
    driver_->touchMove(0, {310.f, 500.f});
    EXPECT_EQ(view->getContentOffset(), Vec2(-90.f, -100.f));
    driver_->touchUp(0, {310.f, 500.f});
}

}  // namespace
}  // namespace widgets_test
