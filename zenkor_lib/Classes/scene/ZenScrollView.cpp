/*
 * Shows a window onto a larger container node, which fingers drag and pinch, and clips what falls
 * outside. Scrolling is the container's position and zooming its scale, both within bounds worked
 * out from the window size, content size and current scale. One held finger drags and two pinch;
 * touches_ with dragging_ and pinching_ tells which. When the last finger lifts,
 * deaccelerateScrolling carries the motion on each tick, then relocateContainer brings position
 * and scale back into their resting range with an animation. Children added to the view go into
 * the container.
 */
#include "scene/ZenScrollView.h"

#include <algorithm>
#include <cmath>

#include "layout/ZenScissorStack.h"
#include "support/zen_actions.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/core/director.h"
#include "trellis/touch/touch_dispatcher.h"

namespace {

constexpr float kDefaultViewSide = 200.f;
constexpr float kSmallestInsetRatio = 0.0001f;
constexpr float kAnimatedZoomSeconds = 0.15f;
constexpr const char* kZoomTweenKey = "zoomScale";

// Limits v to [lo, hi]; when the bounds cross (content smaller than the window) lo wins.
float clampAxis(float v, float lo, float hi) {
    // With a window of 200 and content of 120 the bounds are lo = 80 and hi = 0, and the result is
    // 80: small content rests against the right and top edges.
    return std::max(lo, std::min(v, hi));
}

trellis::Vec2 clampPoint(trellis::Vec2 v, trellis::Vec2 lo, trellis::Vec2 hi) {
    return {clampAxis(v.x, lo.x, hi.x), clampAxis(v.y, lo.y, hi.y)};
}

}  // namespace

void __zen_cancel_and_steal_touch(trellis::TouchDelegate* taker, trellis::Touch* touch,
                                  bool& stealing) {
    if (!taker || !touch) return;
    trellis::TouchDispatcher& dispatcher = trellis::Director::instance().touchDispatcher();
    // The taker holds the touch too and hears the cancel; stealing tells it to ignore it.
    stealing = true;
    // The flag covers just this call, so the taker's cancel has to arrive inside it. Claiming
    // comes afterwards, since the cancel goes to every holder, the taker included.
    dispatcher.cancelTouchForHolders(touch);
    stealing = false;
    dispatcher.claimTouch(taker, touch);
}

// ----- creation -----

ZenScrollView* ZenScrollView::create() {
    return create({kDefaultViewSide, kDefaultViewSide}, nullptr);
}

ZenScrollView* ZenScrollView::node() {
    return create();
}

ZenScrollView* ZenScrollView::create(trellis::Size size, trellis::Node* container) {
    auto* view = new ZenScrollView();
    view->autorelease();
    view->initWithViewSize(size, container);
    return view;
}

ZenScrollView* ZenScrollView::viewWithViewSize(trellis::Size size, trellis::Node* container) {
    return create(size, container);
}

bool ZenScrollView::initWithViewSize(trellis::Size size, trellis::Node* container) {
    // The default container is placed by its bottom-left corner, which the offset bounds rely on.
    // A container passed in keeps the anchor it came with.
    if (!container) {
        container = trellis::Layer::create();
        container->setAnchorPoint({0.f, 0.f});
        container->setIgnoreAnchorPointForPosition(false);
    }
    container_ = container;
    setViewSize(size);
    setTouchMode(trellis::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(false);
    setTouchEnabled(true);
    touches_.clear();
    delegate_ = nullptr;
    bounceable_ = true;
    clipping_ = true;
    direction_ = ZenScrollViewDirectionBoth;
    container_->setPosition({0.f, 0.f});
    touchLength_ = 0.f;
    addContainer();
    // Equal limits of 1 keep a pinch from changing the scale until setZoomRange widens them.
    minScale_ = maxScale_ = 1.f;
    zoomRangeMin_ = zoomRangeMax_ = 1.f;
    return true;
}

void ZenScrollView::addContainer() {
    // A container that already has a parent is left where it is.
    if (container_ && !container_->parent()) trellis::Layer::addChild(container_);
}

// ----- settings and queries -----

void ZenScrollView::setViewSize(trellis::Size size) {
    // The node's own content size is the window. The overridden setContentSize below resizes the
    // container instead, so the base method is named here.
    viewSize_ = size;
    trellis::Layer::setContentSize(size);
}

void ZenScrollView::setContentSize(trellis::Size size) {
    if (!container_) return;
    container_->setContentSize(size);
    // The lower bound depends on the content size, so the insets are worked out again.
    updateInset();
}

trellis::Size ZenScrollView::getContentSize() const {
    return container_ ? container_->contentSize() : trellis::Size();
}

void ZenScrollView::setContainer(trellis::Node* node) {
    if (!node) return;
    trellis::RefPtr<trellis::Node> keep(node);  // it may be one of the children removed now
    removeAllChildren(true);
    container_ = node;
    container_->setAnchorPoint({0.f, 0.f});
    container_->setIgnoreAnchorPointForPosition(false);
    addContainer();
    setViewSize(viewSize_);
}

void ZenScrollView::setInsetRadio(float ratio) {
    // The margin stays above zero: a ratio of 0 or less becomes 0.0001, which is 0.02 points on a
    // window of 200.
    insetRatio_ = ratio <= 0.f ? kSmallestInsetRatio : ratio;
    updateInset();
}

void ZenScrollView::setZoomRange(float a, float b) {
    // The two limits may come in either order.
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    if (lo == 1.f && hi == 1.f) {
        zoomRangeMin_ = zoomRangeMax_ = minScale_ = maxScale_ = 1.f;
        return;
    }
    zoomRangeMin_ = lo;
    zoomRangeMax_ = hi;
    // A pinch may go somewhat beyond the range, and relocateContainer later brings the scale back
    // inside it. A range of exactly 1 to 1 gets no such slack.
    minScale_ = lo / kZoomOvershoot;
    maxScale_ = hi * kZoomOvershoot;
}

float ZenScrollView::getZoomScale() const {
    return container_ ? container_->scale() : 1.f;
}

trellis::Vec2 ZenScrollView::getContentOffset() const {
    return container_ ? container_->position() : trellis::Vec2();
}

trellis::Vec2 ZenScrollView::maxContainerOffset() const {
    return {0.f, 0.f};
}

trellis::Vec2 ZenScrollView::minContainerOffset() const {
    if (!container_) return {};
    const trellis::Size c = container_->contentSize();
    // The offset at which the content's right and top edges meet the window's. A window of 200
    // over content of 500 gives -300 at scale 1 and -800 at scale 2, so this must be asked again
    // after each scale change.
    return {viewSize_.width - c.width * container_->scaleX(),
            viewSize_.height - c.height * container_->scaleY()};
}

void ZenScrollView::updateInset() {
    // The range a drag may reach before settling. With a ratio of 0.2, a window of 200 and content
    // of 500, it runs from -340 to 40 instead of -300 to 0.
    const trellis::Vec2 margin(insetRatio_ * viewSize_.width, insetRatio_ * viewSize_.height);
    maxInset_ = maxContainerOffset() + margin;
    minInset_ = minContainerOffset() - margin;
}

void ZenScrollView::setContentOffset(trellis::Vec2 offset, bool animated) {
    if (animated || !container_) return;
    // With bouncing on, the offset is taken as given, and the touch code has already limited it to
    // the insets. With bouncing off, it is held to the plain bounds here.
    if (!bounceable_) offset = clampPoint(offset, minContainerOffset(), maxContainerOffset());
    container_->setPosition(offset);
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ZenScrollView::setContentOffsetInDuration(trellis::Vec2 offset, float scale, float duration) {
    if (!container_) return;
    // Scale and move are separate actions of equal length, so they run side by side and finish
    // together.
    ZEN_RUN_ACTION(container_, trellis::ScaleTo::create(duration, scale));
    // The callback is handed the container, not the view; stoppedAnimatedScroll finds the view as
    // its parent and does nothing if the container has been taken out meanwhile.
    auto* stopped =
        trellis::CallFunc::create([](trellis::Node* node) { stoppedAnimatedScroll(node); });
    ZEN_RUN_ACTION(container_,
                   trellis::Sequence::create({trellis::MoveTo::create(duration, offset), stopped}));
    // The move action sets the position directly, bypassing setContentOffset, so this tick is what
    // tells the delegate about the scrolling.
    schedule(&ZenScrollView::performedAnimatedScroll);
}

void ZenScrollView::stoppedAnimatedScroll(trellis::Node* container) {
    auto* view = container ? dynamic_cast<ZenScrollView*>(container->parent()) : nullptr;
    if (view) view->unschedule(&ZenScrollView::performedAnimatedScroll);
}

void ZenScrollView::performedAnimatedScroll(float) {
    // A drag reports its own movement through setContentOffset, so the tick ends here.
    if (dragging_) {
        unschedule(&ZenScrollView::performedAnimatedScroll);
        return;
    }
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

trellis::Vec2 ZenScrollView::heldMidpoint() const {
    // Needs two held touches; the callers check or have just added the second. The result is in
    // the view's own space, like touchPoint_.
    const trellis::Vec2 a = convertTouchToNodeSpace(touches_.at(0));
    const trellis::Vec2 b = convertTouchToNodeSpace(touches_.at(1));
    return (a + b) * 0.5f;
}

void ZenScrollView::setZoomScale(float scale) {
    if (!container_) return;
    updateInset();
    // The point that must stay still on screen: the window's centre when no pinch length is set,
    // otherwise the point between the fingers.
    const trellis::Vec2 centre =
        touchLength_ == 0.f ? convertToWorldSpace({viewSize_.width * 0.5f, viewSize_.height * 0.5f})
                            : convertToWorldSpace(touchPoint_);
    const trellis::Vec2 inContainer = container_->convertToNodeSpace(centre);
    container_->setScale(clampAxis(scale, minScale_, maxScale_));
    // Scaling moves the fixed point, and this brings it back. With the container at 0, going from
    // scale 1 to 2 about 100 moves the point to 200, so the offset is -100.
    trellis::Vec2 offset = centre - container_->convertToWorldSpace(inContainer);
    // The pan with the fingers needs both of them; an animated zoom has none.
    if (touches_.size() >= 2) {
        const trellis::Vec2 mid = heldMidpoint();
        offset += mid - touchPoint_;
        touchPoint_ = mid;
    }
    // The delegate hears of the zoom before the offset is corrected, then of the scroll from
    // setContentOffset.
    if (delegate_) delegate_->scrollViewDidZoom(this);
    setContentOffset(container_->position() + offset, false);
}

void ZenScrollView::setZoomScale(float scale, bool animated) {
    if (animated)
        setZoomScaleInDuration(scale, kAnimatedZoomSeconds);
    else
        setZoomScale(scale);
}

void ZenScrollView::setZoomScaleInDuration(float scale, float duration) {
    if (duration <= 0.f) {
        setZoomScale(scale);
        return;
    }
    const float current = getZoomScale();
    // Nothing to animate, so no tween is started.
    if (current == scale) return;
    // The tween runs on the view, not the container, and each step comes back through
    // updateTweenValue, so an animated zoom has the same limits and fixed point as a direct one.
    ZEN_RUN_ACTION(this, trellis::PropertyTween::create(duration, kZoomTweenKey, current, scale));
}

void ZenScrollView::updateTweenValue(float value, const std::string& key, float) {
    if (key == kZoomTweenKey) setZoomScale(value);
}

void ZenScrollView::relocateContainer(bool) {
    if (!container_) return;
    // The resting scale and position are found by trying them on the container, then the old
    // values are put back and the change is animated.
    const float oldScale = container_->scale();
    const trellis::Vec2 oldPosition = container_->position();
    const float targetScale = clampAxis(oldScale, zoomRangeMin_, zoomRangeMax_);

    // Keep the window's centre on the same point of the content while the scale changes.
    const trellis::Rect box = boundingBox();
    trellis::Vec2 centre(box.midX(), box.midY());
    if (parent()) centre = parent()->convertToWorldSpace(centre);
    const trellis::Vec2 before = container_->convertToNodeSpace(centre);
    container_->setScale(targetScale);
    const trellis::Vec2 after = container_->convertToNodeSpace(centre);
    // With the container at 0, going from scale 2 to 1 about 100, the centre reads 50 before and
    // 100 after, so the position becomes (100 - 50) * 1 = 50 and content point 50 is at 100 again.
    trellis::Vec2 position = oldPosition + (after - before) * targetScale;
    container_->setPosition(position);

    // Must be read while the target scale is still set, because the lower bound uses the
    // container's current scale.
    const trellis::Vec2 lo = minContainerOffset();
    const trellis::Vec2 hi = maxContainerOffset();
    // Only an axis that scrolls is limited; the other keeps the position found above.
    if (direction_ != ZenScrollViewDirectionVertical)
        position.x = clampAxis(position.x, lo.x, hi.x);
    if (direction_ != ZenScrollViewDirectionHorizontal)
        position.y = clampAxis(position.y, lo.y, hi.y);

    // Put back so that the animation starts from what is on screen.
    container_->setScale(oldScale);
    container_->setPosition(oldPosition);
    setContentOffsetInDuration(position, targetScale, kSettleSeconds);
}

bool ZenScrollView::isNodeVisible(trellis::Node* node) const {
    if (!node) return false;
    const trellis::Vec2 offset = getContentOffset();
    const float zoom = getZoomScale();
    // The window expressed in container units: an offset of -300 at zoom 2 starts at 150, and a
    // window of 200 spans 100. The node must be a direct child of the container, since its
    // bounding box is in its parent's space.
    const trellis::Rect visible(-offset.x / zoom, -offset.y / zoom, viewSize_.width / zoom,
                                viewSize_.height / zoom);
    return visible.intersects(node->boundingBox());
}

void ZenScrollView::pause(trellis::Ref*) {
    if (!container_) return;
    container_->pauseSchedulerAndActions();
    for (trellis::Node* child : container_->children()) child->pauseSchedulerAndActions();
}

void ZenScrollView::resume(trellis::Ref*) {
    if (!container_) return;
    for (trellis::Node* child : container_->children()) child->resumeSchedulerAndActions();
    container_->resumeSchedulerAndActions();
}

// ----- touches -----

void ZenScrollView::setTouchEnabled(bool enabled) {
    trellis::Layer::setTouchEnabled(enabled);
    if (enabled) return;
    // Held fingers are forgotten along with the flags, so a touch whose end never arrives cannot
    // count as the first finger of a later pinch.
    dragging_ = false;
    pinching_ = false;
    touches_.clear();
}

void ZenScrollView::claimTouch(trellis::Touch* touch) {
    if (touch) trellis::Director::instance().touchDispatcher().claimTouch(this, touch);
}

void ZenScrollView::cancelAndStoleTouch(trellis::Touch* touch, trellis::TouchEvent*) {
    __zen_cancel_and_steal_touch(this, touch, stealing_);
}

void ZenScrollView::registerWithTouchDispatcher() {
    trellis::Director::instance().touchDispatcher().addTargetedDelegate(this, kTouchPriority,
                                                                        false);
}

trellis::Rect ZenScrollView::worldViewRect(bool withAnchor) const {
    trellis::Vec2 origin = parent() ? parent()->convertToWorldSpace(position()) : position();
    if (withAnchor && !ignoresAnchorPointForPosition()) {
        // Moves from the anchor to the bottom-left corner: a view of 200 placed at 300 with an
        // anchor of 0.5 starts at 200.
        origin -=
            trellis::Vec2(viewSize_.width * anchorPoint().x, viewSize_.height * anchorPoint().y);
    }
    return {origin, viewSize_};
}

trellis::Vec2 ZenScrollView::touchInWorldThroughContainer(const trellis::Touch* touch) const {
    return container_->convertToWorldSpace(container_->convertTouchToNodeSpace(touch));
}

bool ZenScrollView::onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) {
    if (!isVisible() || !container_ || !touch) return false;
    const trellis::Rect frame = worldViewRect(true);
    // A third finger is refused, as the pinch code reads exactly two touches.
    if (touches_.size() >= 2) return false;
    if (!frame.contains(touchInWorldThroughContainer(touch))) return false;
    if (!touches_.contains(touch)) touches_.pushBack(touch);

    if (touches_.size() == 1) {
        touchPoint_ = convertTouchToNodeSpace(touch);
        // This also ends a glide in progress: deaccelerateScrolling stops itself at its next tick
        // when it finds dragging_ set.
        dragging_ = true;
        scrollDistance_ = {0.f, 0.f};
        touchLength_ = 0.f;
        pinching_ = false;
        return true;
    }
    // A second finger: the first one stops being a press on whatever button holds it.
    cancelAndStoleTouch(touches_.at(0), event);
    touchPoint_ = heldMidpoint();
    // Measured in container space, unlike touchPoint_; the pinch sum in onTouchMoved depends on
    // it.
    const trellis::Vec2 a = container_->convertTouchToNodeSpace(touches_.at(0));
    const trellis::Vec2 b = container_->convertTouchToNodeSpace(touches_.at(1));
    touchLength_ = a.distance(b);
    dragging_ = true;
    pinching_ = true;
    return true;
}

void ZenScrollView::onTouchMoved(trellis::Touch* touch, trellis::TouchEvent*) {
    if (!isVisible() || !container_ || !touches_.contains(touch)) return;
    if (touches_.size() == 1 && dragging_) {
        const trellis::Vec2 newPoint = convertTouchToNodeSpace(touch);
        trellis::Vec2 move = newPoint - touchPoint_;
        // Updated before the window check, so a finger that leaves the window and returns does not
        // make the content jump by the whole way it travelled outside.
        touchPoint_ = newPoint;
        if (!worldViewRect(false).contains(convertToWorldSpace(newPoint))) return;
        if (direction_ == ZenScrollViewDirectionHorizontal) move.y = 0.f;
        if (direction_ == ZenScrollViewDirectionVertical) move.x = 0.f;
        container_->setPosition(container_->position() + move);
        updateInset();
        const trellis::Vec2 unclamped = container_->position();
        const trellis::Vec2 clamped = clampPoint(unclamped, minInset_, maxInset_);
        // As long as the inset does not cut the move, this is simply the last move, which
        // deaccelerateScrolling goes on with once the finger lifts.
        scrollDistance_ = move - (clamped - unclamped);
        setContentOffset(clamped, false);
    } else if (touches_.size() == 2 && pinching_) {
        const trellis::Vec2 a = container_->convertTouchToNodeSpace(touches_.at(0));
        const trellis::Vec2 b = container_->convertTouchToNodeSpace(touches_.at(1));
        const float length = a.distance(b);
        // Fingers that came down on one point give no ratio to zoom by (it would be infinite
        // and jump to a limit): the pinch measures from where they first part.
        if (touchLength_ <= 0.f) {
            touchLength_ = length;
            return;
        }
        // The length shrinks as the container grows, so touchLength_ can stay fixed through the
        // pinch. Fingers 100 apart at scale 1 and then 150 apart give 1.5; at 200 apart the length
        // reads 133.3, and 1.5 * 133.3 / 100 gives 2.
        setZoomScale(getZoomScale() * length / touchLength_);
    }
}

void ZenScrollView::onTouchEnded(trellis::Touch* touch, trellis::TouchEvent*) {
    if (!touches_.contains(touch)) return;
    // A finger lifted while the view was hidden is still forgotten: kept, it would count as
    // held for ever and turn the next single finger into a pinch.
    if (!isVisible()) {
        touches_.eraseObject(touch);
        if (touches_.empty()) dragging_ = pinching_ = false;
        return;
    }
    // Checked before the touch is erased: one held touch means this is the last. The glide starts
    // even without speed, because its end is what settles an overshot position or zoom.
    if (touches_.size() == 1) schedule(&ZenScrollView::deaccelerateScrolling);
    touches_.eraseObject(touch);
    if (touches_.empty()) {
        dragging_ = false;
        pinching_ = false;
    } else if (touches_.size() == 1 && pinching_) {
        // The finger that remains goes on dragging from its own place; measured from the old
        // midpoint, its next move would make the content jump.
        touchPoint_ = convertTouchToNodeSpace(touches_.at(0));
        pinching_ = false;
    }
}

void ZenScrollView::onTouchCancelled(trellis::Touch* touch, trellis::TouchEvent* event) {
    // When a second finger lands, the view cancels the first finger's touch for all holders,
    // itself included. Treating that as an end would remove the finger from touches_ and leave the
    // pinch with one.
    if (stealing_) return;
    onTouchEnded(touch, event);
}

void ZenScrollView::deaccelerateScrolling(float) {
    if (dragging_ || !container_) {
        unschedule(&ZenScrollView::deaccelerateScrolling);
        return;
    }
    container_->setPosition(container_->position() + scrollDistance_);
    updateInset();
    const trellis::Vec2 lo = bounceable_ ? minInset_ : minContainerOffset();
    const trellis::Vec2 hi = bounceable_ ? maxInset_ : maxContainerOffset();
    const trellis::Vec2 unclamped = container_->position();
    const trellis::Vec2 clamped = clampPoint(unclamped, lo, hi);
    // The part cut off by the bound is taken out before slowing: a step of 30 that overshoots by
    // 10 leaves 20, then times kDeceleration.
    scrollDistance_ = (scrollDistance_ - (unclamped - clamped)) * kDeceleration;
    setContentOffset(clamped, false);

    const bool slow =
        std::fabs(scrollDistance_.x) <= kStopSpeed && std::fabs(scrollDistance_.y) <= kStopSpeed;
    // Exact comparison works because clampAxis returns the bound itself when it limits a value.
    // Reaching a bound on either axis ends the glide on both.
    const bool atBound =
        clamped.x == lo.x || clamped.x == hi.x || clamped.y == lo.y || clamped.y == hi.y;
    if (slow || atBound) {
        unschedule(&ZenScrollView::deaccelerateScrolling);
        relocateContainer(true);
    }
}

// ----- children and drawing -----

void ZenScrollView::addChild(trellis::Node* child) {
    // Added nodes go into the container so that they scroll and zoom with it; the container itself
    // goes to the base layer, as it cannot be its own child. The overloads with z and tag follow
    // the same rule.
    if (child && child != container_ && container_)
        container_->addChild(child);
    else
        trellis::Layer::addChild(child);
}

void ZenScrollView::addChild(trellis::Node* child, int z) {
    if (child && child != container_ && container_)
        container_->addChild(child, z);
    else
        trellis::Layer::addChild(child, z);
}

void ZenScrollView::addChild(trellis::Node* child, int z, int tag) {
    if (child && child != container_ && container_)
        container_->addChild(child, z, tag);
    else
        trellis::Layer::addChild(child, z, tag);
}

void ZenScrollView::visit(trellis::Renderer& renderer,
                          const trellis::AffineTransform& parentToDesign) {
    if (!isVisible()) return;
    // Children beyond the window are still drawn; the scissor rectangle hides them.
    ZenScissorStack* clip = clipping_ ? ZenScissorStack::shareZenScissorStack() : nullptr;
    if (clip) clip->push(this, 0.f, 0.f, viewSize_.width, viewSize_.height);
    trellis::Layer::visit(renderer, parentToDesign);
    // Tests the pointer taken before drawing, not clipping_, so each push gets its pop even if the
    // setting changes while children are drawn.
    if (clip) clip->pop();
}
