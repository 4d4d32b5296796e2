// The scene-graph node. A node has children ordered by z-order (equal z-orders keep the order
// in which they were added), a transform made of position, anchor point, scale and rotation,
// and appearance (opacity, tint, visibility). Children are retained by their parent. A node is
// "running" while it is part of the running scene; its actions and timers run only then.
#pragma once

#include <cstdint>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/core/scheduler.h"

namespace trellis {

class Action;
class Renderer;
class Touch;

/// The tag of a node that has none.
inline constexpr int kInvalidTag = -1;

class Node : public Ref {
public:
    /// A new, autoreleased, empty node.
    static Node* create();
    ~Node() override;

    // ----- hierarchy -----
    /// Adds child with its own z-order and tag; null children, children that already have a
    /// parent and the node itself are refused with a log line.
    virtual void addChild(Node* child);
    /// Adds child at z-order z, keeping its tag.
    virtual void addChild(Node* child, int z);
    /// Adds child at z-order z with tag.
    virtual void addChild(Node* child, int z, int tag);
    /// The first child with tag, or null (a log line says it was not found).
    Node* childByTag(int tag) const;
    /// The first child with tag, or null, without logging (for probes).
    Node* findChildByTag(int tag) const;
    /// The children in drawing order (z-order, then order of addition). Not owned.
    const std::vector<Node*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    /// The parent, or null. Not owned.
    Node* parent() const { return parent_; }
    /// Removes child; cleanup also stops its actions and timers (and its children's).
    virtual void removeChild(Node* child, bool cleanup = true);
    /// Removes the first child with tag.
    void removeChildByTag(int tag, bool cleanup = true);
    /// Removes every child.
    virtual void removeAllChildren(bool cleanup = true);
    /// Removes this node from its parent.
    void removeFromParent(bool cleanup = true);
    /// Moves child to z-order z (after the children already at z).
    void reorderChild(Node* child, int z);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int zOrder() const { return zOrder_; }
    /// Sets the z-order; a parent re-sorts the node among its siblings.
    void setZOrder(int z);

    // ----- transform -----
    /// Where the anchor point lies in the parent's space, in points.
    Vec2 position() const { return position_; }
    virtual void setPosition(Vec2 p) { position_ = p; }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    /// The anchor point as a fraction of the content size ((0.5, 0.5) is the centre).
    Vec2 anchorPoint() const { return anchor_; }
    virtual void setAnchorPoint(Vec2 a) { anchor_ = a; }
    /// The anchor point in the node's own points.
    Vec2 anchorPointInPoints() const {
        return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    }
    /// When on, the position places the node's lower-left corner whatever its anchor point
    /// (scale and rotation still turn about the anchor point).
    bool ignoresAnchorPointForPosition() const { return ignoreAnchor_; }
    void setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }
    /// The untransformed size, in points.
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size s) { contentSize_ = s; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    /// The scale when both axes agree (the x scale otherwise).
    float scale() const { return scaleX_; }
    virtual void setScale(float s) { scaleX_ = scaleY_ = s; }
    virtual void setScaleX(float s) { scaleX_ = s; }
    virtual void setScaleY(float s) { scaleY_ = s; }
    /// Rotation in degrees, clockwise.
    float rotation() const { return rotation_; }
    virtual void setRotation(float degrees) { rotation_ = degrees; }

    /// The transform from this node's space to its parent's.
    AffineTransform nodeToParentTransform() const;
    /// The transform from this node's space to world (design) space.
    AffineTransform nodeToWorldTransform() const;
    /// The transform from world space to this node's space.
    AffineTransform worldToNodeTransform() const;
    /// A world-space point in this node's space.
    Vec2 convertToNodeSpace(Vec2 world) const;
    /// A point of this node's space in world space.
    Vec2 convertToWorldSpace(Vec2 local) const;
    /// A world point in this node's space, relative to the anchor point.
    Vec2 convertToNodeSpaceAR(Vec2 world) const;
    /// A touch's location in this node's space.
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    /// The node's rectangle in its parent's space (bounding box of the transformed content).
    Rect boundingBox() const;

    // ----- appearance -----
    bool isVisible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }
    /// Opacity, 0 (transparent) to 255.
    uint8_t opacity() const { return opacity_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    /// The tint multiplied into the node's pictures.
    Color3B color() const { return color_; }
    virtual void setColor(Color3B c) { color_ = c; }
    /// When on, the node's opacity multiplies into its children's displayed opacity.
    bool cascadesOpacity() const { return cascadeOpacity_; }
    void setCascadeOpacity(bool on) { cascadeOpacity_ = on; }
    /// When on, the node's tint multiplies into its children's displayed tint.
    bool cascadesColor() const { return cascadeColor_; }
    void setCascadeColor(bool on) { cascadeColor_ = on; }
    /// The opacity to draw with: own opacity times that of cascading ancestors.
    uint8_t displayedOpacity() const;
    /// The tint to draw with: own tint times that of cascading ancestors.
    Color3B displayedColor() const;

    // ----- stage -----
    /// True while the node is part of the running scene.
    bool isRunning() const { return running_; }
    /// The node enters the stage: its actions and timers run from now on.
    virtual void onEnter();
    /// The transition that brought the node's scene in has finished.
    virtual void onEnterTransitionDidFinish();
    /// The transition that takes the node's scene away has started.
    virtual void onExitTransitionDidStart();
    /// The node leaves the stage: its actions and timers are held.
    virtual void onExit();
    /// Stops the node's actions and timers, and those of its children.
    virtual void cleanup();

    // ----- frame -----
    /// The per-frame update (after scheduleUpdate); dt in seconds.
    virtual void update(float dt);
    /// Draws the node and its children: children with negative z, the node, then the rest.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToDesign);
    /// Draws the node itself (nothing for a plain node).
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToDesign);

    // ----- actions -----
    /// Runs action on this node; returns it (null when refused). An action run while the node
    /// is not running is held until the node enters the stage.
    Action* runAction(Action* action);
    /// Stops every action of the node.
    void stopAllActions();
    /// Stops one action.
    void stopAction(Action* action);
    /// Stops the first action with tag.
    void stopActionByTag(int tag);
    /// The first running action with tag, or null.
    Action* actionByTag(int tag) const;
    /// Number of actions running on the node.
    size_t runningActionCount() const;

    // ----- scheduling -----
    /// Calls update(dt) every frame at priority (lower first).
    void scheduleUpdate(int priority = 0);
    /// Stops the per-frame update.
    void unscheduleUpdate();
    /// Calls fn every interval seconds (0: every frame); again: only the interval changes.
    template <class T>
    void schedule(void (T::*fn)(float), float interval = 0.f) {
        scheduleTimer(timerFn(fn), interval, Scheduler::kRepeatForever, 0.f);
    }
    /// Calls fn repeat + 1 times, every interval seconds, after delay seconds.
    template <class T>
    void schedule(void (T::*fn)(float), float interval, unsigned repeat, float delay) {
        scheduleTimer(timerFn(fn), interval, repeat, delay);
    }
    /// Calls fn once after delay seconds.
    template <class T>
    void scheduleOnce(void (T::*fn)(float), float delay) {
        scheduleTimer(timerFn(fn), 0.f, 0, delay);
    }
    /// Stops the timer fn.
    template <class T>
    void unschedule(void (T::*fn)(float)) {
        unscheduleTimer(timerFn(fn));
    }
    /// True when fn is scheduled on this node.
    template <class T>
    bool isScheduled(void (T::*fn)(float)) const {
        return isTimerScheduled(timerFn(fn));
    }
    /// Stops every timer and the update of this node.
    void unscheduleAllSelectors();
    /// Holds this node's timers, update and actions (not its children's).
    void pauseSchedulerAndActions();
    /// Resumes this node's timers, update and actions.
    void resumeSchedulerAndActions();

    /// Untyped data the owner attaches (not owned).
    void* userData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }
    /// An object the node keeps alive (retained).
    Ref* userObject() const { return userObject_.get(); }
    void setUserObject(Ref* object) { userObject_ = RefPtr<Ref>(object); }

protected:
    Node();

    void scheduleTimer(TimerFn fn, float interval, unsigned repeat, float delay);
    void unscheduleTimer(TimerFn fn);
    bool isTimerScheduled(TimerFn fn) const;

private:
    void insertChild(Node* child, int z);
    void detachChild(size_t index, bool cleanup);
    /// A retained copy of the children, for walks that may change the list.
    std::vector<Node*> retainedChildren() const;
    static void releaseAll(std::vector<Node*>& nodes);

    // What every frame's visit and most actions read comes first, so that it shares the first
    // cache lines with the reference count; the rest follows.
    int zOrder_ = 0;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    bool running_ = false;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1.f, scaleY_ = 1.f;
    float rotation_ = 0.f;
    std::vector<Node*> children_;  // retained, in drawing order
    Node* parent_ = nullptr;       // not owned
    int tag_ = kInvalidTag;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    uint8_t opacity_ = 255;
    Color3B color_;
    uint64_t arrival_ = 0;  // order of addition among siblings
    void* userData_ = nullptr;
    RefPtr<Ref> userObject_;
};

}  // namespace trellis
