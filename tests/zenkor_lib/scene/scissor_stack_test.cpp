// The shared scissor stack: world-space corners, nesting by intersection, the director's
// scissor following the top, the refusals and the release at exit.
#include <gtest/gtest.h>

#include "layout/ZenScissorStack.h"
#include "stage_fixture.h"
#include "trellis/core/director.h"
#include "trellis/core/node.h"

namespace {

using trellis::Rect;

// These tests push and pop clip rectangles on the shared scissor stack and compare its top with
// the scissor the director has in force. A push takes a node, or null for coordinates already in
// world space, and cuts the new rectangle by the one below it; a pop puts the outer one back, and
// the last pop turns the scissor off. Pushes and pops must balance, since the stack is shared and
// lives until the engine ends.
class ScissorStack : public StageTest {
protected:
    // Asks for the shared instance on every call, because it is deleted with the engine and a
    // stored pointer would go stale.
    ZenScissorStack& stack() { return *ZenScissorStack::shareZenScissorStack(); }
};

TEST_F(ScissorStack, FirstPushTurnsTheScissorOnAndAZeroWidthBecomesOne) {
    EXPECT_FALSE(director().isScissorEnabled());
    stack().push(nullptr, 10, 20, 0, 30);
    EXPECT_TRUE(director().isScissorEnabled());
    EXPECT_EQ(director().scissorRect(), Rect(10, 20, 1, 30));
    EXPECT_EQ(stack().top(), Rect(10, 20, 1, 30));
    stack().pop();
    EXPECT_FALSE(director().isScissorEnabled());
    EXPECT_TRUE(stack().empty());
}

TEST_F(ScissorStack, NestedPushesIntersectAndPopsRestoreEachOuterClip) {
    // The rectangle asked for, and the one that must apply after it is cut by the outer clip.
    struct Step {
        Rect pushed;
        Rect inForce;
    };
    // The second spans x 50 to 150 and y -20 to 40; cut by 0 to 100 on both axes it leaves x 50 to
    // 100 and y 0 to 40. The third lies wholly inside that and stays as it is.
    const Step steps[] = {
        {{0, 0, 100, 100}, {0, 0, 100, 100}},
        {{50, -20, 100, 60}, {50, 0, 50, 40}},
        {{60, 10, 10, 10}, {60, 10, 10, 10}},
    };
    for (const Step& s : steps) {
        stack().push(nullptr, s.pushed.origin.x, s.pushed.origin.y, s.pushed.size.width,
                     s.pushed.size.height);
        EXPECT_EQ(stack().top(), s.inForce);
        EXPECT_EQ(director().scissorRect(), s.inForce);
    }
    // After the pop made at i the clip of step i - 1 is on top: 2 gives the second step and 1 the
    // first. The last pop is left for below, where the scissor goes off.
    for (int i = 2; i > 0; --i) {
        stack().pop();
        EXPECT_EQ(director().scissorRect(), steps[i - 1].inForce);
        EXPECT_TRUE(director().isScissorEnabled());
    }
    stack().pop();
    EXPECT_FALSE(director().isScissorEnabled());
    EXPECT_TRUE(shownTexts().empty());
    stack().pop();  // a fourth pop
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"GL_SCISSOR_TEST pop twice."}));
    EXPECT_EQ(boxes_.records()[0].title, "GL_SCISSOR_TEST pop twice.");
    EXPECT_FALSE(director().isScissorEnabled());
}

TEST_F(ScissorStack, DisjointNestedClipIsEmptyAndPoppingRestoresTheOuterExactly) {
    stack().push(nullptr, 0, 0, 100, 100);
    stack().push(nullptr, 200, 300, 50, 50);
    // The inner clip starts at 200, beyond the outer edge at 100, and the size stops at 0 instead
    // of going negative.
    EXPECT_EQ(stack().top().size.width, 0.f);
    EXPECT_EQ(stack().top().size.height, 0.f);
    EXPECT_EQ(director().scissorRect().size.width, 0.f);
    stack().pop();
    // The outer clip comes back whole because it was stored; it could not be worked out from the
    // empty one.
    EXPECT_EQ(director().scissorRect(), Rect(0, 0, 100, 100));
    stack().pop();
}

TEST_F(ScissorStack, CornersAreTakenToWorldSpaceThroughTheNode) {
    trellis::Node* parent = trellis::Node::create();
    parent->setScale(2.f);
    parent->setPosition(100, 50);
    trellis::Node* child = trellis::Node::create();
    child->setPosition(10, 10);
    parent->addChild(child);
    stack().push(child, 0, 0, 30, 20);
    // The child's origin lands at 100 + 2 * 10 = 120 and 50 + 2 * 10 = 70, and the parent's scale
    // doubles 30 x 20 to 60 x 40.
    EXPECT_EQ(stack().top(), Rect(120, 70, 60, 40));
    stack().pop();
}

TEST_F(ScissorStack, AssertIsNullReportsAnUnbalancedPushAndLeavesTheStack) {
    stack().AssertIsNull();
    EXPECT_TRUE(shownTexts().empty());
    stack().push(nullptr, 0, 0, 10, 10);
    // Reports only: the entry stays and the scissor stays on, so the caller still owes the pop.
    stack().AssertIsNull();
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"GL_SCISSOR_TEST AssertIsNull."}));
    EXPECT_EQ(stack().size(), 1u);
    EXPECT_TRUE(director().isScissorEnabled());
    stack().pop();
}

TEST_F(ScissorStack, TheSharedStackGoesWithTheEngineAndANewOneStartsEmpty) {
    ZenScissorStack* first = &stack();
    first->push(nullptr, 0, 0, 10, 10);
    // From here on first points to a deleted object, so the checks go through stack() again.
    driver_.reset();  // teardown runs the exit hooks, which delete the stack
    driver_.emplace();
    EXPECT_TRUE(stack().empty());
    EXPECT_FALSE(director().isScissorEnabled());
}

}  // namespace

namespace {

// The full-screen clip on frames whose no-border crop falls on either axis (design 768 x 1280).
class FullScreenClip : public ScissorStack {};

TEST_F(FullScreenClip, WideningCoversTheWholeWindowOnItsAxisAndTheVisibleAreaOnTheOther) {
    // dx and dy move the near edge, while dw and dh are taken off the size. Neither pair makes up
    // for the other.
    struct Case {
        trellis::Size frame;
        bool horizontally;
        float dx, dw, dy, dh;
        Rect expected;
    };
    // 720 x 1280 shows x 24..744 of the design; 1280 x 720 (scale 5/3) shows y 424..856.
    const Case cases[] = {
        {{720, 1280}, true, 0, 0, 0, 0, {0, 0, 768, 1280}},
        {{720, 1280}, true, 4, 4, 0, 0, {4, 0, 764, 1280}},
        {{720, 1280}, true, 0, 4, 0, 0, {0, 0, 764, 1280}},
        {{720, 1280}, false, 0, 0, 3, 5, {24, 3, 720, 1275}},
        {{1280, 720}, true, 0, 0, 0, 0, {0, 424, 768, 432}},
        {{1280, 720}, false, 0, 0, 0, 0, {0, 0, 768, 1280}},
        {{1280, 720}, false, 0, 0, 4, 4, {0, 4, 768, 1276}},
    };
    for (const Case& c : cases) {
        // Set before the clip, which depends on the visible area. For 1280 x 720 the larger scale,
        // 1280 / 768 = 5/3, applies, so 720 / (5/3) = 432 of the design height shows, starting at
        // (1280 - 432) / 2 = 424.
        director().setFrameSize(c.frame);
        s_set_clip_rect_full(nullptr, c.horizontally, c.dx, c.dw, c.dy, c.dh);
        EXPECT_EQ(stack().top(), c.expected)
            << c.frame.width << "x" << c.frame.height << " widen-x " << c.horizontally;
        // Takes off the one entry the full clip pushed, so the next case is not cut by this one.
        s_close_clip_rect();
        EXPECT_TRUE(stack().empty());
    }
}

TEST_F(FullScreenClip, IsTakenInTheSpaceOfTheSceneItClips) {
    trellis::Node* scene = trellis::Node::create();
    scene->setPosition(100, 0);
    s_set_clip_rect_full(scene, true, 4, 0, 0, 0);
    // The scene's offset of 100 is added to dx, which gives 104.
    EXPECT_EQ(stack().top(), Rect(104, 0, 768, 1280));  // dx moves, it does not shorten
    s_close_clip_rect();
}

}  // namespace
