// Sprites: nodes that draw one picture (a sprite frame) with their tint, opacity and blend.
#pragma once

#include <string>
#include <string_view>

#include "trellis/core/node.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/render/renderer.h"

namespace trellis {

class Sprite : public Node {
public:
    /// An empty sprite (draws nothing until it gets a frame). Autoreleased.
    static Sprite* create();
    /// A sprite showing frame; null (and a log line) for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    /// A sprite showing the cached frame called name; null when there is none.
    static Sprite* createWithSpriteFrameName(std::string_view name);
    /// A sprite showing the whole texture.
    static Sprite* createWithTexture(Texture* texture);
    /// A sprite showing rect (top-left origin, pixels) of texture.
    static Sprite* createWithTexture(Texture* texture, Rect rect);
    /// A sprite showing a PNG file (through the texture cache).
    static Sprite* createWithFile(const std::string& path);

    /// Shows another frame; the content size becomes its untrimmed size.
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* spriteFrame() const { return frame_.get(); }
    /// Shows the cached frame called name; false when there is none.
    bool setSpriteFrameName(std::string_view name);
    /// True when the sprite shows frame (same texture and rectangle).
    bool isFrameDisplayed(const SpriteFrame* frame) const;
    Texture* texture() const { return frame_ ? frame_->texture() : nullptr; }

    /// Mirrors the picture left to right.
    void setFlipX(bool flip) { flipX_ = flip; }
    bool isFlipX() const { return flipX_; }
    /// Mirrors the picture top to bottom.
    void setFlipY(bool flip) { flipY_ = flip; }
    bool isFlipY() const { return flipY_; }
    void setBlendFunc(BlendFunc blend) { blend_ = blend; }
    BlendFunc blendFunc() const { return blend_; }

    void draw(Renderer& renderer, const AffineTransform& nodeToDesign) override;

protected:
    Sprite();

private:
    RefPtr<SpriteFrame> frame_;
    bool flipX_ = false;
    bool flipY_ = false;
    BlendFunc blend_ = BlendFunc::Normal;
};

}  // namespace trellis
