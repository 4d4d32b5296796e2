// Layers: nodes of the design size that can receive touches (one at a time with a priority
// and a swallow flag, or all at once) and the back key while they are on the stage; and
// colour layers, which fill their rectangle with one colour.
#pragma once

#include "trellis/base/geometry.h"
#include "trellis/core/node.h"
#include "trellis/touch/back_key_dispatcher.h"
#include "trellis/touch/touch.h"

namespace trellis {

/// How a layer receives touches.
enum class TouchMode {
    OneByOne,  ///< targeted: one touch at a time, claimed at touch-down
    AllAtOnce  ///< standard: every unswallowed touch of an event together
};

class Layer : public Node, public TouchDelegate, public BackKeyDelegate {
public:
    /// A new, autoreleased layer of the design size.
    static Layer* create();
    ~Layer() override;

    /// Turns touch delivery on or off (effective at once while on the stage).
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    /// One-by-one (targeted) or all-at-once (standard) delivery.
    void setTouchMode(TouchMode mode);
    TouchMode touchMode() const { return touchMode_; }
    /// The targeted priority (lower is asked first).
    void setTouchPriority(int priority);
    int touchPriority() const { return touchPriority_; }
    /// Whether a claimed touch is kept from handlers asked later.
    void setSwallowsTouches(bool swallows);
    bool swallowsTouches() const { return swallows_; }
    /// Registers this layer with the touch dispatcher as its mode and settings say.
    virtual void registerWithTouchDispatcher();
    /// Turns back-key delivery on or off.
    void setBackKeyEnabled(bool enabled);
    bool isBackKeyEnabled() const { return backKeyEnabled_; }
    /// The back key was pressed (nothing by default).
    void onBackKey() override {}

    void onEnter() override;
    void onExit() override;

protected:
    Layer();

private:
    void reRegister();
    bool touchEnabled_ = false;
    bool swallows_ = false;
    bool backKeyEnabled_ = false;
    bool registered_ = false;
    TouchMode touchMode_ = TouchMode::AllAtOnce;
    int touchPriority_ = 0;
};

class ColorLayer : public Layer {
public:
    /// A new, autoreleased layer of the design size filled with color.
    static ColorLayer* create(Color4B color);
    /// A new, autoreleased layer of width x height points filled with color.
    static ColorLayer* create(Color4B color, float width, float height);

    /// Sets the fill colour; its alpha becomes the layer's opacity.
    void setFillColor(Color4B color);
    /// The fill colour with the layer's current opacity as alpha.
    Color4B fillColor() const;
    void draw(Renderer& renderer, const AffineTransform& nodeToDesign) override;

protected:
    ColorLayer() = default;
};

}  // namespace trellis
