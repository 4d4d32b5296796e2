/*
 * Keeps a node's touch and back-key settings in step with the director's dispatchers. The setters
 * store a value and call a dispatcher only when the node is running; otherwise onEnter applies the
 * stored values, and onExit withdraws the registrations. ColorLayer adds a filled rectangle whose
 * colour and alpha are kept in the node's ordinary colour and opacity, so both take part in
 * cascading.
 */
#include "trellis/core/layer.h"

#include "trellis/core/director.h"
#include "trellis/render/renderer.h"
#include "trellis/touch/back_key_dispatcher.h"
#include "trellis/touch/touch_dispatcher.h"

namespace trellis {

Layer::Layer() {
    setContentSize(Director::instance().designSize());
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorPointForPosition(true);
}

Layer::~Layer() {
    // A registered layer is retained by the touch dispatcher, so only the back key can still
    // refer to it here.
    if (Director::hasInstance()) Director::instance().backKeyDispatcher().remove(this);
}

Layer* Layer::create() {
    Layer* l = new Layer();
    l->autorelease();
    return l;
}

void Layer::registerWithTouchDispatcher() {
    TouchDispatcher& d = Director::instance().touchDispatcher();
    if (touchMode_ == TouchMode::OneByOne)
        d.addTargetedDelegate(this, touchPriority_, swallows_);
    else
        d.addStandardDelegate(this, 0);
}

// Mode and swallowing are handed over at registration, so changing them on a running layer takes a
// removal followed by a new add. Off stage nothing is needed, since onEnter reads the new values.
void Layer::reRegister() {
    if (!isRunning() || !touchEnabled_) return;
    Director::instance().touchDispatcher().removeDelegate(this);
    registerWithTouchDispatcher();
}

void Layer::setTouchEnabled(bool enabled) {
    if (touchEnabled_ == enabled) return;
    touchEnabled_ = enabled;
    if (!isRunning()) return;
    if (enabled)
        registerWithTouchDispatcher();
    else
        Director::instance().touchDispatcher().removeDelegate(this);
}

void Layer::setTouchMode(TouchMode mode) {
    if (touchMode_ == mode) return;
    touchMode_ = mode;
    reRegister();
}

// The value is stored even off stage, for the next registration. A registered layer is moved in
// place instead of being removed and added again.
void Layer::setTouchPriority(int priority) {
    if (touchPriority_ == priority) return;
    touchPriority_ = priority;
    if (!isRunning() || !touchEnabled_) return;
    TouchDispatcher& d = Director::instance().touchDispatcher();
    if (d.isRegistered(this)) d.setPriority(this, priority);
}

void Layer::setSwallowsTouches(bool swallows) {
    if (swallows_ == swallows) return;
    swallows_ = swallows;
    reRegister();
}

void Layer::setBackKeyEnabled(bool enabled) {
    if (backKeyEnabled_ == enabled) return;
    backKeyEnabled_ = enabled;
    if (!isRunning()) return;
    BackKeyDispatcher& d = Director::instance().backKeyDispatcher();
    if (enabled)
        d.add(this);
    else
        d.remove(this);
}

// Registration comes before Node::onEnter, so a layer reaches the dispatchers ahead of any layers
// among its children.
void Layer::onEnter() {
    if (touchEnabled_) registerWithTouchDispatcher();
    if (backKeyEnabled_) Director::instance().backKeyDispatcher().add(this);
    Node::onEnter();
}

void Layer::onExit() {
    Director& d = Director::instance();
    if (touchEnabled_) d.touchDispatcher().removeDelegate(this);
    if (backKeyEnabled_) d.backKeyDispatcher().remove(this);
    Node::onExit();
}

ColorLayer* ColorLayer::create(Color4B color) {
    Size s = Director::instance().designSize();
    return create(color, s.width, s.height);
}

ColorLayer* ColorLayer::create(Color4B color, float width, float height) {
    ColorLayer* l = new ColorLayer();
    l->setContentSize({width, height});
    l->setFillColor(color);
    l->autorelease();
    return l;
}

void ColorLayer::setFillColor(Color4B color) {
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
}

// Returns the colour as shown, which can differ from the one set. With alpha 200 under a parent
// that cascades an opacity of 128, the result has alpha 100.
Color4B ColorLayer::fillColor() const {
    Color3B c = displayedColor();
    return {c.r, c.g, c.b, displayedOpacity()};
}

void ColorLayer::draw(Renderer& renderer, const AffineTransform& nodeToDesign) {
    Color4B c = fillColor();
    if (c.a == 0) return;
    renderer.fillRect(nodeToDesign, Rect({0, 0}, contentSize()), c);
}

}  // namespace trellis
