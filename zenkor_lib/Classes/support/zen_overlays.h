// The two developer overlays: the key-tips band across the top of the visible area, and a grid
// of scan lines over the position area. Each page asks for them when it is built; a request adds
// the overlay once while it is switched on and removes it while it is off.
#pragma once

#include "trellis/core/layer.h"

namespace trellis {
class Node;
}

/// Tag of the key-tips band among a scene's children.
inline constexpr int kZenKeyTipsTag = 187855236;
/// Tag of the scan-line layer among a scene's children.
inline constexpr int kZenScanLineTag = 187855235;

/// Adds the key-tips band to scene while it shows (once), removes it while it does not.
void zen_key_tips_request(trellis::Node* scene);

/// Switches the scan lines on.
void __zen_scanline_show();
/// Switches the scan lines off (the initial state).
void __zen_scanline_hide();
/// True while the scan lines are switched on.
bool __zen_scanline_is_showing();
/// Adds the scan-line layer to scene while the lines show (once), removes it while they do not.
void zen_scanline_request(trellis::Node* scene);

/// The scan-line grid: it listens to single touches at priority -138 and never claims one.
class ZenScanLineLayer : public trellis::Layer {
public:
    /// A new, autoreleased grid over the position area.
    static ZenScanLineLayer* create();
    /// Never claims the touch, so every handler behind the grid still gets it.
    bool onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) override;

    /// The touch priority the grid listens at.
    static constexpr int kTouchPriority = -138;

protected:
    ZenScanLineLayer();
};
