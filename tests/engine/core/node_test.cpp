/*
 * Checks the node tree: child order, lookup, ownership, life events, transforms, colour and
 * drawing. The fixture first gets a scene running, so a node added to it enters at once, while
 * trees built apart from it stay off the stage and can be tested without events. Probe nodes write
 * their events and draws to one journal, whose order shows how a call travels from parent to
 * child. Tests that remove nodes hold them in a RefPtr, because the parent may be the last owner.
 */
#include "trellis/core/node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "support/log_capture.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace trellis {
namespace {

using pomaria::host::HeadlessDriver;
using pomaria::testing::LogCapture;

// A node that records its life events and draws into a shared journal.
struct Probe : Node {
    // The name is the prefix of each event line, and stands alone for a draw. The node starts out
    // owned by the pool.
    static Probe* make(std::vector<std::string>* journal, std::string name) {
        auto* p = new Probe();
        p->journal_ = journal;
        p->name_ = std::move(name);
        p->autorelease();
        return p;
    }
    void onEnter() override {
        // Written before the base call, which passes the event on to the children, so a parent's
        // line comes ahead of its children's.
        journal_->push_back(name_ + ".enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        journal_->push_back(name_ + ".entered");
        Node::onEnterTransitionDidFinish();
    }
    void onExit() override {
        journal_->push_back(name_ + ".exit");
        Node::onExit();
    }
    void draw(Renderer&, const AffineTransform&) override { journal_->push_back(name_); }
    void tick(float) { ++ticks; }
    std::vector<std::string>* journal_ = nullptr;
    std::string name_;
    int ticks = 0;
};

// Gives the children in their stored order, which is the sorted order the z-order tests compare.
std::vector<int> tagsOf(const Node* n) {
    std::vector<int> tags;
    for (Node* c : n->children()) tags.push_back(c->tag());
    return tags;
}

class NodeTest : public ::testing::Test {
protected:
    std::vector<std::string> j;  // outlives the driver: nodes write to it at teardown
    HeadlessDriver driver;
    Scene* scene = nullptr;
    void SetUp() override {
        scene = Scene::create();
        driver.director().runWithScene(scene);
        // The scene runs only after this frame. Without it, nodes added in the tests would not
        // enter and their timers would not fire.
        driver.stepFrame();
    }
};

TEST_F(NodeTest, ChildrenSortByZOrderAndKeepInsertionOrderForEqualZ) {
    struct Case {
        int z;
        int tag;
    };
    const Case cases[] = {{3, 1}, {-1, 2}, {3, 3}, {0, 4}, {-1, 5}, {0, 6}};
    Node* parent = Node::create();
    // Sorting by z gives tags 2, 5 at -1, then 4, 6 at 0, then 1, 3 at 3; within a group the order
    // of adding stays.
    for (const Case& c : cases) parent->addChild(Node::create(), c.z, c.tag);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{2, 5, 4, 6, 1, 3}));

    // Reordering puts the child after the siblings already at its new z-order.
    parent->reorderChild(parent->findChildByTag(2), 0);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{5, 4, 6, 2, 1, 3}));
    // A change made on the child itself must also re-sort the parent's list: -5 puts tag 3 ahead
    // of tag 5, which is at -1.
    parent->findChildByTag(3)->setZOrder(-5);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{3, 5, 4, 6, 2, 1}));
}

TEST_F(NodeTest, TagLookupFindsFirstMatchAndReportsMisses) {
    Node* parent = Node::create();
    Node* first = Node::create();
    parent->addChild(first, 5, 7);
    parent->addChild(Node::create(), 1, 7);  // lower z: drawn first, so found first
    Node* lowZ = parent->children().front();
    EXPECT_EQ(parent->childByTag(7), lowZ);
    LogCapture log;
    EXPECT_EQ(parent->childByTag(42), nullptr);
    EXPECT_TRUE(log.has("no child with tag 42"));
    // Clears the line left by childByTag, so the next check proves that findChildByTag misses
    // silently.
    log.lines.clear();
    EXPECT_EQ(parent->findChildByTag(42), nullptr);
    EXPECT_TRUE(log.lines.empty());
    parent->removeChildByTag(42);
    EXPECT_TRUE(log.has("no child with tag 42"));
}

TEST_F(NodeTest, BadAdditionsAreRefusedWithALogLine) {
    LogCapture log;
    Node* parent = Node::create();
    parent->addChild(nullptr);
    parent->addChild(nullptr, 1, 2);
    EXPECT_TRUE(log.has("child is null"));
    parent->addChild(parent);
    EXPECT_TRUE(log.has("own child"));
    Node* child = Node::create();
    parent->addChild(child);
    Node* other = Node::create();
    // The refused node stays with its first parent; moving it takes a removal first.
    other->addChild(child);
    EXPECT_TRUE(log.has("already has a parent"));
    EXPECT_EQ(child->parent(), parent);
    EXPECT_EQ(other->childCount(), 0u);
    // parent is already above child, so accepting this would close a loop in the tree.
    child->addChild(parent);
    EXPECT_TRUE(log.has("ancestor"));
}

TEST_F(NodeTest, ParentRetainsChildrenUntilRemoved) {
    Node* child = Node::create();
    RefPtr<Node> watch(child);
    EXPECT_EQ(child->referenceCount(), 2u);  // pool + handle
    scene->addChild(child);
    EXPECT_EQ(child->referenceCount(), 3u);
    driver.stepFrame();  // the pool lets go
    EXPECT_EQ(child->referenceCount(), 2u);
    // The parent's share goes and the handle's is left, which keeps child valid for the checks
    // that follow.
    child->removeFromParent();
    EXPECT_EQ(child->referenceCount(), 1u);
    EXPECT_EQ(child->parent(), nullptr);
}

TEST_F(NodeTest, AddingToTheStageEntersAndRemovingExits) {
    Probe* a = Probe::make(&j, "a");
    // a is not on the stage yet, so adding b writes nothing; both enter when a is added to the
    // scene.
    a->addChild(Probe::make(&j, "b"));
    scene->addChild(a);
    // The whole subtree enters before its first node gets the transition-finished event.
    EXPECT_EQ(j, (std::vector<std::string>{"a.enter", "b.enter", "a.entered", "b.entered"}));
    EXPECT_TRUE(a->isRunning());
    j.clear();
    a->removeFromParent();
    EXPECT_EQ(j, (std::vector<std::string>{"a.exit", "b.exit"}));
    EXPECT_FALSE(a->isRunning());
}

TEST_F(NodeTest, RemovalWithCleanupStopsActionsAndTimersWithoutCleanupHoldsThem) {
    for (bool cleanup : {true, false}) {
        Probe* p = Probe::make(&j, "p");
        // Keeps p alive after its removal, when neither the scene nor the pool may own it any
        // longer.
        RefPtr<Probe> keep(p);
        scene->addChild(p);
        p->runAction(MoveBy::create(1.f, {100, 0}));
        p->schedule(&Probe::tick, 0.f);
        driver.stepFrame();
        EXPECT_EQ(p->ticks, 1);
        p->removeFromParent(cleanup);
        // With cleanup the action is gone. Without it the action is still there but held, so it
        // counts as one.
        EXPECT_EQ(p->runningActionCount(), cleanup ? 0u : 1u) << "cleanup=" << cleanup;
        EXPECT_EQ(p->isScheduled(&Probe::tick), !cleanup) << "cleanup=" << cleanup;
        driver.stepFrames(5);
        EXPECT_EQ(p->ticks, 1) << "a removed node's timer must not run";
        if (!cleanup) {
            // Back on the stage, what was held carries on.
            const float x = p->position().x;
            scene->addChild(p);
            driver.stepFrame();
            EXPECT_EQ(p->ticks, 2);
            EXPECT_GT(p->position().x, x);
        }
    }
}

// A node whose exit removes its sibling, and whose timer removes another node.
struct Remover : Node {
    // A plain pointer that owns nothing, so the test has to keep the node alive for as long as
    // this is set.
    Node* victim = nullptr;
    void onExit() override {
        Node::onExit();
        if (victim) victim->removeFromParent();
    }
    void tick(float) {
        if (victim) victim->removeFromParent();
        // Cleared so that later ticks, and the exit of this node, do not remove the same node
        // again.
        victim = nullptr;
    }
};

TEST_F(NodeTest, RemovalDuringIterationIsSafe) {
    Node* holder = Node::create();
    scene->addChild(holder);
    auto* remover = new Remover();
    remover->autorelease();
    Probe* sibling = Probe::make(&j, "s");
    RefPtr<Probe> keepSibling(sibling);
    holder->addChild(remover);
    holder->addChild(sibling);
    remover->victim = sibling;
    // Removing the holder walks its children; the first one's exit removes the second.
    holder->removeFromParent();
    // The sibling was taken out in the middle of the walk over the children, so only the remover
    // is left.
    EXPECT_EQ(holder->childCount(), 1u);
    EXPECT_EQ(sibling->parent(), nullptr);

    // A timer that removes a node whose own timer is due in the same frame: that one is
    // unscheduled and never fires.
    auto* killer = new Remover();
    killer->autorelease();
    Probe* target = Probe::make(&j, "t");
    RefPtr<Probe> keepTarget(target);
    scene->addChild(killer);
    scene->addChild(target);
    killer->victim = target;
    // The killer's timer is scheduled first, so that it fires ahead of the target's in the same
    // frame.
    killer->schedule(&Remover::tick, 0.f);
    target->schedule(&Probe::tick, 0.f);
    driver.stepFrame();
    driver.stepFrame();
    EXPECT_EQ(target->parent(), nullptr);
    EXPECT_EQ(target->ticks, 0);
    EXPECT_FALSE(target->isScheduled(&Probe::tick));
}

TEST_F(NodeTest, TransformsPlaceAnchorAndConvertBothWays) {
    struct Case {
        Vec2 position;
        Vec2 anchor;
        bool ignoreAnchor;
        float scale;
        float rotation;
        Vec2 local;
        Vec2 world;
    };
    // The anchor of a 20 by 10 node at 0.5 is (10, 5), and that point lands on the position: local
    // (0, 0) goes to (100 - 10, 50 - 5) = (90, 45), or (80, 40) at scale 2. A clockwise quarter
    // turn takes (20, 0) to (0, -20), hence (100, 30). In the last case (20, 10) is (10, 5) from
    // the anchor, and half a turn makes that (-10, -5).
    const Case cases[] = {
        {{100, 50}, {0.5f, 0.5f}, false, 1.f, 0.f, {0, 0}, {90, 45}},
        {{100, 50}, {0.5f, 0.5f}, false, 2.f, 0.f, {0, 0}, {80, 40}},
        {{100, 50}, {0.5f, 0.5f}, true, 1.f, 0.f, {0, 0}, {100, 50}},
        {{100, 50}, {0.f, 0.f}, false, 1.f, 90.f, {20, 0}, {100, 30}},  // clockwise turn
        {{100, 50}, {0.5f, 0.5f}, false, 1.f, 180.f, {20, 10}, {90, 45}},
    };
    for (const Case& c : cases) {
        Node* n = Node::create();
        n->setContentSize({20, 10});
        n->setPosition(c.position);
        n->setAnchorPoint(c.anchor);
        n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        n->setScale(c.scale);
        n->setRotation(c.rotation);
        const Vec2 w = n->convertToWorldSpace(c.local);
        EXPECT_NEAR(w.x, c.world.x, 1e-3) << "rotation " << c.rotation;
        EXPECT_NEAR(w.y, c.world.y, 1e-3) << "rotation " << c.rotation;
        const Vec2 back = n->convertToNodeSpace(c.world);
        EXPECT_NEAR(back.x, c.local.x, 1e-3);
        EXPECT_NEAR(back.y, c.local.y, 1e-3);
    }
}

TEST_F(NodeTest, NestedTransformsAndBoundingBox) {
    Node* outer = Node::create();
    outer->setPosition({200, 300});
    outer->setScale(2.f);
    Node* inner = Node::create();
    inner->setContentSize({10, 10});
    inner->setAnchorPoint({0.5f, 0.5f});
    inner->setPosition({5, 5});
    outer->addChild(inner);
    // The inner node's origin falls on the outer's, so only the outer counts: 200 + 2 * 10 = 220
    // and 300 + 2 * 10 = 320.
    const Vec2 w = inner->convertToWorldSpace({10, 10});
    EXPECT_NEAR(w.x, 220.f, 1e-3);
    EXPECT_NEAR(w.y, 320.f, 1e-3);
    EXPECT_EQ(inner->boundingBox(), Rect(0, 0, 10, 10));
    inner->setScaleX(3.f);
    // The box is in the parent's space and grows about the anchor at x = 5: a width of 30 reaches
    // from -10 to 20.
    EXPECT_EQ(inner->boundingBox(), Rect(-10, 0, 30, 10));
    // The AR form measures from the anchor, not the corner. (5, 5) in the outer node is the
    // inner's position, so it gives (0, 0).
    const Vec2 ar = inner->convertToNodeSpaceAR(outer->convertToWorldSpace({5, 5}));
    EXPECT_NEAR(ar.x, 0.f, 1e-3);
    EXPECT_NEAR(ar.y, 0.f, 1e-3);
}

TEST_F(NodeTest, CascadedOpacityAndTintMultiply) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    parent->setColor({255, 0, 128});
    EXPECT_EQ(child->displayedOpacity(), 128);
    parent->setCascadeOpacity(true);
    parent->setCascadeColor(true);
    // 128 * 128 / 255 is 64.25, stored as 64. Before cascading was turned on, the child showed its
    // own 128.
    EXPECT_EQ(child->displayedOpacity(), 64);
    EXPECT_EQ(child->displayedColor(), (Color3B{255, 0, 128}));
}

TEST_F(NodeTest, VisitDrawsNegativeZFirstThenSelfThenTheRestAndSkipsHidden) {
    Probe* root = Probe::make(&j, "root");
    root->addChild(Probe::make(&j, "front"), 1);
    root->addChild(Probe::make(&j, "back"), -1);
    root->addChild(Probe::make(&j, "zero"), 0);
    Probe* hidden = Probe::make(&j, "hidden");
    hidden->addChild(Probe::make(&j, "underHidden"));
    hidden->setVisible(false);
    // The hidden node is on top at z 2; neither it nor its visible child may draw, as the visit
    // skips the whole subtree.
    root->addChild(hidden, 2);
    FrameBuffer fb(8, 8);
    Renderer r(fb, Rect(0, 0, 8, 8));
    // root is not on the stage, so no enter lines mix with the draw lines in the journal.
    root->visit(r, AffineTransform::identity());
    EXPECT_EQ(j, (std::vector<std::string>{"back", "root", "zero", "front"}));
}

}  // namespace
}  // namespace trellis
