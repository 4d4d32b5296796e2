// A layer that clips everything it and its children draw to its visible rectangle, given in
// its own coordinates: the rectangle moves and scales with the layer. The clip goes through the
// shared scissor stack, so it intersects with every clip in force around it. Also the fill-layer
// switch and its drawing calls, which draw nothing on this platform.
#pragma once

#include "trellis/base/geometry.h"
#include "trellis/core/layer.h"

class ZenLayerRect : public trellis::Layer {
public:
    /// A new, autoreleased layer clipping to the whole design canvas.
    static ZenLayerRect* create();
    /// A new, autoreleased layer clipping to (x, y, width, height) in its own coordinates.
    static ZenLayerRect* create(float x, float y, float width, float height);
    ~ZenLayerRect() override;

    /// Sets the clip rectangle, in the layer's own coordinates (design points).
    void setVisibleRect(float x, float y, float width, float height);
    /// The clip rectangle, in the layer's own coordinates.
    trellis::Rect getVisibleRect() const { return visibleRect_; }

    /// Draws nothing of its own (the children draw).
    void draw(trellis::Renderer& renderer, const trellis::AffineTransform& nodeToDesign) override;
    /// Visits the layer and its children inside the clip rectangle.
    void visit(trellis::Renderer& renderer,
               const trellis::AffineTransform& parentToDesign) override;

protected:
    ZenLayerRect();

private:
    trellis::Rect visibleRect_;
};

/// Turns the fill-layer switch on (nothing on this platform reads it).
void zen_enable_fill_layer();
/// Turns the fill-layer switch off (the initial state).
void zen_disable_fill_layer();
/// Would outline layer in colour; draws nothing on this platform.
void zen_fill_layer_border(trellis::Layer* layer, trellis::Color4B color);
/// Would fill layer with colour; draws nothing on this platform.
void zen_fill_layer_rect(trellis::Layer* layer, trellis::Color4B color);
