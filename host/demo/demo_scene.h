// The engine demo: a scene of coloured balls (sprites) that move, scale, turn and fade, and
// that answer touches by bursting a new ball where the finger went down. The program shows it until
// the game's own pages take over.
#pragma once

#include "trellis/core/layer.h"
#include "trellis/core/scene.h"

namespace pomaria::host {

/// The demo's touch layer; taps() counts the touches it received.
class DemoLayer : public trellis::Layer {
public:
    /// A new, autoreleased demo layer of the design size.
    static DemoLayer* create();
    /// A new, autoreleased scene holding a demo layer (tag kDemoLayerTag).
    static trellis::Scene* createScene();

    static constexpr int kDemoLayerTag = 1;
    static constexpr int kTileTagBase = 100;

    void onEnter() override;
    bool onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) override;

    /// Touches received so far.
    int taps() const { return taps_; }

private:
    DemoLayer() = default;
    void addTiles();
    int taps_ = 0;
};

}  // namespace pomaria::host
