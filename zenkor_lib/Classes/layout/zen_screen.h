// Snapshots of the screen: the frame buffer as an image or as a sprite that covers the visible
// area (the dialogs' frozen backdrop).
#pragma once

namespace trellis {
class Image;
class Sprite;
}  // namespace trellis

/// An autoreleased image of the current frame buffer (frame size, straight RGBA8888, top row
/// first); transparent black when nothing is drawn yet.
trellis::Image* zen_screen_image();
/// An autoreleased sprite showing the current frame buffer as an RGBA8888 texture (whatever the
/// default texture format), centred on the visible area and scaled to cover it exactly.
trellis::Sprite* zen_screen_sprite();
