/*
 * Brackets a layer's drawing pass with a push and a pop on the shared scissor stack, so the clip
 * covers the layer and its children and ends before later siblings draw. The rectangle is stored
 * in local coordinates and handed over afresh at each visit, so a change made through
 * setVisibleRect shows at the next one.
 */
#include "layout/ZenLayerRect.h"

#include "layout/ZenScissorStack.h"
#include "layout/zen_layout.h"

namespace {

bool fillLayerEnabled = false;  // kept for callers that switch it; nothing draws with it

}  // namespace

ZenLayerRect::ZenLayerRect() {
    // The default rectangle starts at the layer's own origin, so it matches the canvas only while
    // the layer is neither moved nor scaled.
    trellis::Size design = zen_design_size();
    visibleRect_ = trellis::Rect(0.f, 0.f, design.width, design.height);
}

ZenLayerRect::~ZenLayerRect() = default;

ZenLayerRect* ZenLayerRect::create() {
    auto* layer = new ZenLayerRect();
    layer->autorelease();
    return layer;
}

ZenLayerRect* ZenLayerRect::create(float x, float y, float width, float height) {
    ZenLayerRect* layer = create();
    layer->setVisibleRect(x, y, width, height);
    return layer;
}

void ZenLayerRect::setVisibleRect(float x, float y, float width, float height) {
    visibleRect_ = trellis::Rect(x, y, width, height);
}

void ZenLayerRect::draw(trellis::Renderer& renderer, const trellis::AffineTransform& nodeToDesign) {
    trellis::Node::draw(renderer, nodeToDesign);
}

void ZenLayerRect::visit(trellis::Renderer& renderer,
                         const trellis::AffineTransform& parentToDesign) {
    ZenScissorStack* stack = ZenScissorStack::shareZenScissorStack();
    stack->push(this, visibleRect_.origin.x, visibleRect_.origin.y, visibleRect_.size.width,
                visibleRect_.size.height);
    trellis::Layer::visit(renderer, parentToDesign);
    // Must balance the push above, or this clip would stay in force for whatever is drawn next.
    stack->pop();
}

void zen_enable_fill_layer() {
    fillLayerEnabled = true;
}

void zen_disable_fill_layer() {
    fillLayerEnabled = false;
}

void zen_fill_layer_border(trellis::Layer* /*layer*/, trellis::Color4B /*color*/) {}

void zen_fill_layer_rect(trellis::Layer* /*layer*/, trellis::Color4B /*color*/) {}
