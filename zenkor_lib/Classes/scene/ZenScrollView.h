// The scroll view: a large content node (the container) seen through a window of fixed size
// (the view size) and clipped to it. One finger drags the content with an elastic margin
// beyond its edges; on release the content glides with friction and settles back inside its
// bounds; two fingers pinch-zoom within a zoom range, with an elastic overshoot that springs
// back. The view asks for every touch before the buttons inside it (priority -130 against
// their -128), never swallows one, and takes the first finger away from whatever button holds
// it when a second finger comes down.
//
// Positions are those of the container's lower-left corner in the view's space; the scroll
// distance is in points per frame.
#pragma once

#include "trellis/actions/interval_actions.h"
#include "trellis/base/containers.h"
#include "trellis/base/geometry.h"
#include "trellis/core/layer.h"
#include "trellis/touch/touch.h"

class ZenScrollView;

/// The directions a scroll view follows the finger in.
enum ZenScrollViewDirection {
    ZenScrollViewDirectionHorizontal = 0,
    ZenScrollViewDirectionVertical = 1,
    ZenScrollViewDirectionBoth = 2,
};

/// Told when a scroll view's content moved or zoomed.
class ZenScrollViewDelegate {
public:
    virtual ~ZenScrollViewDelegate() = default;
    /// The content moved (also once a frame while the settling animation runs).
    virtual void scrollViewDidScroll(ZenScrollView* view) = 0;
    /// The content's scale changed during a pinch.
    virtual void scrollViewDidZoom(ZenScrollView* view) = 0;
};

/// Takes touch over for taker: every targeted handler holding it hears it cancelled (with
/// stealing set meanwhile, so the taker ignores its own cancel), then taker claims it.
void __zen_cancel_and_steal_touch(trellis::TouchDelegate* taker, trellis::Touch* touch,
                                  bool& stealing);

class ZenScrollView : public trellis::Layer, public trellis::TweenTarget {
public:
    /// Priority of the view's targeted touch registration (before buttons at -128).
    static constexpr int kTouchPriority = -130;
    /// Friction of the glide: the velocity kept from one frame to the next.
    static constexpr float kDeceleration = 0.95f;
    /// The glide stops once both velocity components are at most this many points a frame.
    static constexpr float kStopSpeed = 1.0f;
    /// Seconds of the settling animation.
    static constexpr float kSettleSeconds = 0.15f;
    /// Elastic zoom overshoot: the scale may go this factor beyond the zoom range.
    static constexpr float kZoomOvershoot = 1.4f;

    /// A 200 x 200 view with a new empty container. Autoreleased.
    static ZenScrollView* create();
    /// The same as create().
    static ZenScrollView* node();
    /// A view of size around container (a new empty layer when null). Autoreleased.
    static ZenScrollView* create(trellis::Size size, trellis::Node* container = nullptr);
    /// The same as create(size, container).
    static ZenScrollView* viewWithViewSize(trellis::Size size, trellis::Node* container = nullptr);
    /// Sets the view up around container (a new empty layer when null); true on success.
    bool initWithViewSize(trellis::Size size, trellis::Node* container);

    // ----- settings and queries -----
    /// Sets the window size in points; it is also the view's own content size.
    void setViewSize(trellis::Size size);
    trellis::Size getViewSize() const { return viewSize_; }
    /// Sets the container's content size and updates the elastic bounds.
    void setContentSize(trellis::Size size) override;
    /// The container's content size.
    trellis::Size getContentSize() const;
    /// Replaces every child by node as the new container; null leaves the view unchanged.
    void setContainer(trellis::Node* node);
    trellis::Node* getContainer() const { return container_; }
    /// Which axes follow the finger.
    virtual void setDirection(ZenScrollViewDirection direction) { direction_ = direction; }
    ZenScrollViewDirection getDirection() const { return direction_; }
    /// Elastic margin as a fraction of the view size; 0 or less is stored as 0.0001.
    void setInsetRadio(float ratio);
    float getInsetRadio() const { return insetRatio_; }
    /// The zoom range the view settles into (either order); 1 to 1 turns zooming off.
    void setZoomRange(float a, float b);
    float getZoomRangeMin() const { return zoomRangeMin_; }
    float getZoomRangeMax() const { return zoomRangeMax_; }
    /// The elastic zoom limits (range / 1.4 and range x 1.4).
    float getMinScale() const { return minScale_; }
    float getMaxScale() const { return maxScale_; }
    /// The container's scale.
    float getZoomScale() const;
    /// The container's position.
    trellis::Vec2 getContentOffset() const;
    /// Moves the container to offset (clamped to the hard bounds unless bounceable) and tells
    /// the delegate; animated does nothing at all.
    void setContentOffset(trellis::Vec2 offset, bool animated);
    /// Animates the container to offset and scale over duration seconds.
    void setContentOffsetInDuration(trellis::Vec2 offset, float scale, float duration);
    /// Sets the container's scale, keeping the pinch centre (or the view centre) in place.
    void setZoomScale(float scale);
    /// As setZoomScale, over 0.15 s when animated.
    void setZoomScale(float scale, bool animated);
    /// Zooms to scale over duration seconds (at once when duration is 0 or less).
    void setZoomScaleInDuration(float scale, float duration);
    /// Settles the container into the zoom range and the hard bounds over 0.15 s (the argument
    /// is not looked at: it always animates).
    void relocateContainer(bool animated);
    /// True when node's bounding box meets the part of the container the window shows.
    bool isNodeVisible(trellis::Node* node) const;
    /// Holds the timers and actions of the container and its children.
    void pause(trellis::Ref* sender);
    /// Resumes what pause held.
    void resume(trellis::Ref* sender);
    /// Elastic drawing margin on or off (off: every offset is clamped to the hard bounds).
    void setBounceable(bool on) { bounceable_ = on; }
    bool isBounceable() const { return bounceable_; }
    /// Clipping of drawing to the window on or off.
    void setClippingToBounds(bool on) { clipping_ = on; }
    bool isClippingToBounds() const { return clipping_; }
    /// The observer told of scrolls and zooms (not owned; may be null).
    void setDelegate(ZenScrollViewDelegate* delegate) { delegate_ = delegate; }
    ZenScrollViewDelegate* getDelegate() const { return delegate_; }
    /// True while a one-finger drag or a pinch is under way.
    bool isDragging() const { return dragging_; }
    /// True while two fingers zoom.
    bool isPinching() const { return pinching_; }
    /// The last drag step, then the glide velocity, in points per frame.
    trellis::Vec2 getScrollDistance() const { return scrollDistance_; }
    /// Lower and upper limits of the container position while dragging.
    trellis::Vec2 getMinInset() const { return minInset_; }
    trellis::Vec2 getMaxInset() const { return maxInset_; }
    /// The hard bounds of the container position.
    trellis::Vec2 minContainerOffset() const;
    trellis::Vec2 maxContainerOffset() const;
    /// Number of fingers the view holds (at most 2).
    size_t heldTouchCount() const { return touches_.size(); }

    /// Turns touches on or off; turning them off also forgets drag, pinch and held fingers.
    void setTouchEnabled(bool enabled) override;
    /// Makes the touch dispatcher count touch as held by this view.
    void claimTouch(trellis::Touch* touch);
    /// Cancels touch for every handler holding it, then claims it for this view.
    void cancelAndStoleTouch(trellis::Touch* touch, trellis::TouchEvent* event);

    // ----- engine overrides -----
    void addChild(trellis::Node* child) override;
    void addChild(trellis::Node* child, int z) override;
    void addChild(trellis::Node* child, int z, int tag) override;
    void visit(trellis::Renderer& renderer,
               const trellis::AffineTransform& parentToDesign) override;
    bool onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchMoved(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchEnded(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchCancelled(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void registerWithTouchDispatcher() override;
    /// Receives the "zoomScale" tween of an animated zoom.
    void updateTweenValue(float value, const std::string& key, float delta) override;

    /// The glide, once a frame after the last finger is lifted.
    void deaccelerateScrolling(float dt);
    /// Once a frame while the settling animation runs: tells the delegate.
    void performedAnimatedScroll(float dt);
    /// End of the settling animation, run on the container: stops its view's notification.
    static void stoppedAnimatedScroll(trellis::Node* container);

protected:
    ZenScrollView() = default;

private:
    void updateInset();
    /// The window in world space; withAnchor moves it back by view size x anchor point when
    /// the view is positioned by its anchor point.
    trellis::Rect worldViewRect(bool withAnchor) const;
    /// The touch converted into container space and back to world space.
    trellis::Vec2 touchInWorldThroughContainer(const trellis::Touch* touch) const;
    /// The midpoint of the two held touches in the view's space.
    trellis::Vec2 heldMidpoint() const;
    void addContainer();

    bool stealing_ = false;
    float insetRatio_ = 0.5f;
    ZenScrollViewDelegate* delegate_ = nullptr;  // not owned
    ZenScrollViewDirection direction_ = ZenScrollViewDirectionBoth;
    bool dragging_ = false;
    bool pinching_ = false;
    trellis::Node* container_ = nullptr;  // a child of the view, so not owned here
    trellis::Vec2 maxInset_;
    trellis::Vec2 minInset_;
    bool bounceable_ = false;
    bool clipping_ = false;
    trellis::Vec2 scrollDistance_;
    trellis::Vec2 touchPoint_;  // view space; the midpoint while pinching
    float touchLength_ = 0.f;   // container space, when the pinch began
    trellis::RefVector<trellis::Touch> touches_;
    trellis::Size viewSize_;
    float minScale_ = 1.f, maxScale_ = 1.f;
    float zoomRangeMin_ = 1.f, zoomRangeMax_ = 1.f;
};
