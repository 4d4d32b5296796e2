/*
 * Implements the scene tree: child ownership, draw order, coordinate conversion, inherited colour
 * and the stage life cycle. A parent holds one reference on each child and keeps children_ sorted
 * by z-order, then arrival, which visit relies on. Entering and leaving the stage travel down the
 * tree, and running_ decides whether an added child enters at once and whether new actions and
 * timers start paused. Actions and timers live in the director's managers, filed under the node,
 * so those methods mostly forward. Life-cycle methods walk a retained copy of the children,
 * because handlers may change the list.
 */
#include "trellis/core/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "trellis/actions/action.h"
#include "trellis/actions/action_manager.h"
#include "trellis/base/log.h"
#include "trellis/base/prefetch.h"
#include "trellis/core/director.h"
#include "trellis/touch/touch.h"

namespace trellis {

namespace {
// One counter serves all parents, so a later insertion anywhere gets a larger number and two
// children cannot tie. It has no locking, so the tree must be changed from one thread.
uint64_t nextArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

// Strict ordering for the sorted child list. With (z, arrival) pairs, (-1, 20) comes before (0,
// 7), which comes before (0, 9).
bool drawsBefore(const Node* a, const Node* b, uint64_t arrivalA, uint64_t arrivalB) {
    return a->zOrder() != b->zOrder() ? a->zOrder() < b->zOrder() : arrivalA < arrivalB;
}
}  // namespace

Node::Node() = default;

Node* Node::create() {
    Node* n = new Node();
    n->autorelease();
    return n;
}

Node::~Node() {
    // Timers and actions refer to the node without owning it; forget them before it goes.
    if (Director::hasInstance()) {
        Director& d = Director::instance();
        d.scheduler().unscheduleAllForTarget(this);
        d.actionManager().removeAllActionsFromTarget(this);
    }
    // A child may outlive this node if someone else holds it, so its parent pointer is cleared
    // before the list's reference is given up. No exit handlers run here.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
}

// ----- hierarchy -----

void Node::addChild(Node* child) {
    if (!child) {
        logError("trellis", "Node::addChild: the child is null; nothing added");
        return;
    }
    addChild(child, child->zOrder_, child->tag_);
}

void Node::addChild(Node* child, int z) {
    if (!child) {
        logError("trellis", "Node::addChild: the child is null; nothing added");
        return;
    }
    addChild(child, z, child->tag_);
}

void Node::addChild(Node* child, int z, int tag) {
    if (!child) {
        logError("trellis", "Node::addChild: the child is null; nothing added");
        return;
    }
    if (child == this) {
        logError("trellis", "Node::addChild: a node cannot be its own child");
        return;
    }
    if (child->parent_) {
        logErrorf("trellis", "Node::addChild: the child (tag %d) already has a parent",
                  child->tag_);
        return;
    }
    // Adding an ancestor would close a loop, and every walk along parent_ would then run forever.
    for (Node* p = parent_; p; p = p->parent_) {
        if (p == child) {
            logError("trellis", "Node::addChild: the child is an ancestor of this node");
            return;
        }
    }
    child->retain();
    child->tag_ = tag;
    child->parent_ = this;
    // The child is linked and in the list before onEnter runs, so its handlers can already use the
    // parent and its siblings. A child added to a running node gets both enter calls straight
    // away.
    insertChild(child, z);
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int z) {
    child->zOrder_ = z;
    child->arrival_ = nextArrival();
    // Children are kept sorted; a new child goes after every sibling with the same z-order.
    auto it = std::upper_bound(
        children_.begin(), children_.end(), child,
        [](const Node* a, const Node* b) { return drawsBefore(a, b, a->arrival_, b->arrival_); });
    children_.insert(it, child);
}

// Searches in draw order, so when several children share a tag the one drawn first is returned. It
// is silent on a miss, which lets each caller log under its own name.
Node* Node::findChildByTag(int tag) const {
    for (Node* child : children_)
        if (child->tag_ == tag) return child;
    return nullptr;
}

Node* Node::childByTag(int tag) const {
    Node* found = findChildByTag(tag);
    if (!found) logErrorf("trellis", "Node::childByTag: no child with tag %d", tag);
    return found;
}

// The index must be valid on entry. Exit handlers and cleanup run while the child is still linked
// to its parent, and cleanup also stops its actions and timers.
void Node::detachChild(size_t index, bool cleanup) {
    Node* child = children_[index];
    // Hold the child while it leaves: its exit handlers may change this node's children.
    child->retain();
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // The index may be stale once the handlers have run, so the child is looked up again. If a
    // handler already removed it, the list's reference is gone too and must not be released twice.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
        children_.erase(it);
        child->parent_ = nullptr;
        child->release();
    }
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) {
        logError("trellis", "Node::removeChild: the child is null");
        return;
    }
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    detachChild(static_cast<size_t>(it - children_.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    Node* child = findChildByTag(tag);
    if (!child) {
        logErrorf("trellis", "Node::removeChildByTag: no child with tag %d", tag);
        return;
    }
    removeChild(child, cleanup);
}

// Takes the last child each time, so the erase normally shifts nothing. The list is checked anew
// on each pass because exit handlers can change it.
void Node::removeAllChildren(bool cleanup) {
    while (!children_.empty()) detachChild(children_.size() - 1, cleanup);
}

// If the parent held the last reference, this node is destroyed before the call returns, so the
// caller must not use it afterwards without a reference of its own.
void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

// The list's reference moves with the child, so no retain or release is needed and no enter or
// exit handler runs. The child gets a new arrival number: even reordering to its current z puts it
// after its equals.
void Node::reorderChild(Node* child, int z) {
    if (!child || child->parent_ != this) {
        logError("trellis", "Node::reorderChild: not a child of this node");
        return;
    }
    auto it = std::find(children_.begin(), children_.end(), child);
    children_.erase(it);
    insertChild(child, z);
}

// Under a parent the change must go through reorderChild to keep the list sorted. Without one the
// value is just stored, and addChild(child) uses it later.
void Node::setZOrder(int z) {
    if (parent_)
        parent_->reorderChild(this, z);
    else
        zOrder_ = z;
}

// Each retain here must be matched by passing the copy to releaseAll, also on any early return
// added to a caller.
std::vector<Node*> Node::retainedChildren() const {
    std::vector<Node*> copy = children_;
    for (Node* c : copy) c->retain();
    return copy;
}

void Node::releaseAll(std::vector<Node*>& nodes) {
    for (Node* n : nodes) n->release();
    nodes.clear();
}

// ----- transform -----

AffineTransform Node::nodeToParentTransform() const {
    // Builds scale, then rotation, then the shift that puts the anchor in place. With anchor (50,
    // 50), scale 2, no rotation and position (100, 100), the turned anchor is (100, 100) and the
    // shift is (0, 0). When the anchor is ignored the landing point is (150, 150) and the shift
    // becomes (50, 50).
    const Vec2 anchor = anchorPointInPoints();
    // Rotation is clockwise in degrees with y up.
    float c = 1.f, s = 0.f;
    // Unrotated nodes skip the trigonometry. The sign is flipped because a positive mathematical
    // angle turns anticlockwise when y points up.
    if (rotation_ != 0.f) {
        const float radians = -rotation_ * std::numbers::pi_v<float> / 180.f;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    AffineTransform t{c * scaleX_, s * scaleX_, -s * scaleY_, c * scaleY_, 0.f, 0.f};
    // The anchor point lands on the position (on position + anchor when it is ignored).
    Vec2 landing = ignoreAnchor_ ? position_ + anchor : position_;
    Vec2 turnedAnchor = t.applyVector(anchor);
    t.tx = landing.x - turnedAnchor.x;
    t.ty = landing.y - turnedAnchor.y;
    return t;
}

// Applies this node's transform first, then each ancestor's up to the root. Nothing is cached
// here, so the cost grows with depth; keep the result when converting many points.
AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) t = t.concat(p->nodeToParentTransform());
    return t;
}

// A zero scale on this node or an ancestor flattens the transform, which then has no true inverse.
AffineTransform Node::worldToNodeTransform() const {
    return nodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(Vec2 world) const {
    return worldToNodeTransform().apply(world);
}

Vec2 Node::convertToWorldSpace(Vec2 local) const {
    return nodeToWorldTransform().apply(local);
}

// Measures from the anchor instead of the node's origin: with the anchor at (50, 50), local point
// (60, 50) becomes (10, 0).
Vec2 Node::convertToNodeSpaceAR(Vec2 world) const {
    return convertToNodeSpace(world) - anchorPointInPoints();
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    if (!touch) {
        logError("trellis", "Node::convertTouchToNodeSpace: the touch is null");
        return {};
    }
    return convertToNodeSpace(touch->location());
}

// The box is in the parent's space and covers this node's own content size, not its children.
Rect Node::boundingBox() const {
    return nodeToParentTransform().applyRect(Rect({0, 0}, contentSize_));
}

// ----- appearance -----

uint8_t Node::displayedOpacity() const {
    // The walk stops at the first ancestor that does not cascade, and this node's own flag is not
    // consulted. Adding 127 rounds to the nearest value: 128 under 129 gives 16639 / 255 = 65,
    // where plain division gives 64.
    unsigned value = opacity_;
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_)
        value = (value * p->opacity_ + 127) / 255;
    return static_cast<uint8_t>(value);
}

Color3B Node::displayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* p = parent_; p && p->cascadeColor_; p = p->parent_) {
        r = (r * p->color_.r + 127) / 255;
        g = (g * p->color_.g + 127) / 255;
        b = (b * p->color_.b + 127) / 255;
    }
    return {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
            static_cast<unsigned char>(b)};
}

// ----- stage -----

void Node::onEnter() {
    // The flag is set before the children are visited, so a child added by a handler is entered by
    // addChild. The running_ test in the loop then keeps it from being entered twice, and the
    // parent_ test skips children that have left.
    running_ = true;
    resumeSchedulerAndActions();
    auto kids = retainedChildren();
    for (Node* c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
    releaseAll(kids);
}

void Node::onEnterTransitionDidFinish() {
    auto kids = retainedChildren();
    for (Node* c : kids)
        if (c->parent_ == this) c->onEnterTransitionDidFinish();
    releaseAll(kids);
}

void Node::onExitTransitionDidStart() {
    auto kids = retainedChildren();
    for (Node* c : kids)
        if (c->parent_ == this) c->onExitTransitionDidStart();
    releaseAll(kids);
}

// Timers and actions are paused, not dropped, so a node that enters again carries on. Clearing
// running_ before the children exit means a child added by an exit handler is not entered.
void Node::onExit() {
    pauseSchedulerAndActions();
    running_ = false;
    auto kids = retainedChildren();
    for (Node* c : kids)
        if (c->parent_ == this && c->running_) c->onExit();
    releaseAll(kids);
}

// Drops the actions and timers of the whole subtree for good, unlike onExit. Children must be
// given new ones if they are to be used again.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    auto kids = retainedChildren();
    for (Node* c : kids) c->cleanup();
    releaseAll(kids);
}

// ----- frame -----

void Node::update(float) {}

// Draws children with negative z, then this node, then the rest: z values -1, 0 and 3 give -1,
// self, 0, 3. One index runs through both loops, which works because the list is sorted. An
// invisible node hides its whole subtree.
void Node::visit(Renderer& renderer, const AffineTransform& parentToDesign) {
    if (!visible_) return;
    const AffineTransform toDesign = nodeToParentTransform().concat(parentToDesign);
    // Siblings lie far apart in memory; ask for the next ones while this one draws.
    constexpr size_t kAhead = 4;
    constexpr size_t kHotBytes = 80;  // the fields a visit reads, at the front of a node
    // Requests the first four children; the loops below then request one more per step, always
    // four ahead.
    for (size_t k = 0; k < kAhead && k < children_.size(); ++k)
        prefetchObject(children_[k], kHotBytes);
    size_t i = 0;
    // Each child is held while it draws: a draw may remove nodes.
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) {
        if (i + kAhead < children_.size()) prefetchObject(children_[i + kAhead], kHotBytes);
        Node* c = children_[i];
        c->retain();
        c->visit(renderer, toDesign);
        c->release();
    }
    draw(renderer, toDesign);
    for (; i < children_.size(); ++i) {
        if (i + kAhead < children_.size()) prefetchObject(children_[i + kAhead], kHotBytes);
        Node* c = children_[i];
        c->retain();
        c->visit(renderer, toDesign);
        c->release();
    }
}

void Node::draw(Renderer&, const AffineTransform&) {}

// ----- actions -----

Action* Node::runAction(Action* action) {
    if (!action) {
        logError("trellis", "Node::runAction: the action is null; nothing run");
        return nullptr;
    }
    // A target marks an action as already in use, so one action object cannot drive two nodes at
    // once.
    if (action->target()) {
        logErrorf("trellis", "Node::runAction: the %s is already running on a node; not run again",
                  action->typeName());
        return nullptr;
    }
    if (!Director::hasInstance()) return nullptr;
    // Pages build a node, give it its motion and only then add it to the stage; the action
    // waits, paused, until the node enters. That is the usual order, so it is not logged.
    Director::instance().actionManager().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    if (Director::hasInstance())
        Director::instance().actionManager().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (action && Director::hasInstance())
        Director::instance().actionManager().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    if (Director::hasInstance()) Director::instance().actionManager().removeActionByTag(tag, this);
}

Action* Node::actionByTag(int tag) const {
    return Director::hasInstance() ? Director::instance().actionManager().actionByTag(tag, this)
                                   : nullptr;
}

size_t Node::runningActionCount() const {
    return Director::hasInstance() ? Director::instance().actionManager().runningActionCount(this)
                                   : 0;
}

// ----- scheduling -----

void Node::scheduleUpdate(int priority) {
    Director::instance().scheduler().scheduleUpdate(this, priority, !running_);
}

void Node::unscheduleUpdate() {
    Director::instance().scheduler().unscheduleUpdate(this);
}

void Node::scheduleTimer(TimerFn fn, float interval, unsigned repeat, float delay) {
    Scheduler& s = Director::instance().scheduler();
    // A one-shot timer that is still waiting is replaced, so its delay starts over. In the other
    // cases an existing timer merely gets the new interval from schedule.
    if (repeat == 0 && s.isScheduled(this, fn)) {
        s.scheduleOnce(this, fn, delay, !running_);
        return;
    }
    s.schedule(this, fn, interval, repeat, delay, !running_);
}

void Node::unscheduleTimer(TimerFn fn) {
    Director::instance().scheduler().unschedule(this, fn);
}

bool Node::isTimerScheduled(TimerFn fn) const {
    return Director::hasInstance() && Director::instance().scheduler().isScheduled(this, fn);
}

// Covers the per-frame update as well as the timers. The instance check lets the call pass when
// the director is already gone.
void Node::unscheduleAllSelectors() {
    if (Director::hasInstance()) Director::instance().scheduler().unscheduleAllForTarget(this);
}

// Affects entries that exist now; those added later take their paused state from running_.
void Node::pauseSchedulerAndActions() {
    if (!Director::hasInstance()) return;
    Director::instance().scheduler().pauseTarget(this);
    Director::instance().actionManager().pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    if (!Director::hasInstance()) return;
    Director::instance().scheduler().resumeTarget(this);
    Director::instance().actionManager().resumeTarget(this);
}

}  // namespace trellis
