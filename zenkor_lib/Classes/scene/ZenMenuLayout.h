// The touch-area overlay, a developer aid: outlines a button (a black frame with a blue one
// inside) and numbers the touch in its top-left corner for a second, then fades out over half
// a second and removes itself. The game never shows it.
#pragma once

#include <string>

#include "trellis/base/geometry.h"
#include "trellis/core/layer.h"
#include "trellis/touch/touch.h"

class ZenMenu;

/// The number of a touch for the overlay: a process-wide counter that goes up by one on every
/// call, as decimal text; after 99 it goes back to 10 (1, 2, ... 99, 10, 11, ...).
std::string zen_get_touch_counter(trellis::Touch* touch);

/// Builds the overlay on owner: back is added behind everything (with the frame bars), front in
/// front of everything (with the number); both take size (points), fade and remove themselves.
/// inner is the colour of the inner bars.
void __zen_show_touch_overlay(trellis::Node* owner, trellis::Layer* back, trellis::Layer* front,
                              trellis::Size size, trellis::Touch* touch, trellis::Color4B inner);

/// The back part of the overlay (the frame bars).
class ZenMenuLayoutBG : public trellis::Layer {
public:
    /// A new, autoreleased back layer.
    static ZenMenuLayoutBG* create();
    /// Shows the overlay on button for touch, with this layer behind the button's picture.
    void addLayout(ZenMenu* button, trellis::Touch* touch);

protected:
    ZenMenuLayoutBG() = default;
};

/// The front part of the overlay (the touch number).
class ZenMenuLayoutFG : public trellis::Layer {
public:
    /// A new, autoreleased front layer.
    static ZenMenuLayoutFG* create();

protected:
    ZenMenuLayoutFG() = default;
};

/// A transparent layer laid over a sprite, a developer aid: a touch inside it shows the
/// touch-area overlay (with cyan inner bars) on its parent, sized to this layer. It asks for
/// touches at priority -137, ahead of buttons, and never claims one. The overlay's back and front
/// are plain layers that remove themselves.
class MyZenSpriteLayerForNameBG : public trellis::Layer {
public:
    /// Priority of the layer's targeted touch registration.
    static constexpr int kTouchPriority = -137;

    /// A new, autoreleased layer of size points, taking touches one by one.
    static MyZenSpriteLayerForNameBG* create(trellis::Size size);
    /// Shows the overlay when the touch lies inside the layer; never claims it.
    bool onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) override;

protected:
    MyZenSpriteLayerForNameBG() = default;
};
