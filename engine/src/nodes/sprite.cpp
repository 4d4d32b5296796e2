/*
 * Draws one sprite frame as a single quad, with the node's tint and opacity and optional
 * mirroring. The create functions for a texture, a file or a frame name end in setSpriteFrame(),
 * which stores the frame and takes its untrimmed size as the content size. draw() then places the
 * trimmed picture inside that size.
 */
#include "trellis/nodes/sprite.h"

#include "trellis/base/log.h"

namespace trellis {

namespace {
constexpr const char* kTag = "sprite";

// The frame is checked before the sprite is touched, so callers can pass two nulls just to log and
// get null.
Sprite* withFrame(Sprite* sprite, SpriteFrame* frame) {
    if (!frame) {
        logError(kTag, "a sprite was asked for with no picture");
        return nullptr;
    }
    sprite->setSpriteFrame(frame);
    return sprite;
}
}  // namespace

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

Sprite* Sprite::create() {
    auto* sprite = new Sprite();
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return withFrame(nullptr, nullptr);
    return withFrame(create(), frame);
}

Sprite* Sprite::createWithSpriteFrameName(std::string_view name) {
    // Looked up before a sprite is made, so an unknown name gives null without creating one.
    SpriteFrame* frame = SpriteFrameCache::shared().spriteFrameByName(name);
    return frame ? withFrame(create(), frame) : nullptr;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    if (!texture) return withFrame(nullptr, nullptr);
    return createWithTexture(texture, Rect({0, 0}, texture->contentSize()));
}

Sprite* Sprite::createWithTexture(Texture* texture, Rect rect) {
    if (!texture) return withFrame(nullptr, nullptr);
    return withFrame(create(), SpriteFrame::create(texture, rect));
}

Sprite* Sprite::createWithFile(const std::string& path) {
    Texture* texture = TextureCache::shared().addImage(path);
    return texture ? createWithTexture(texture) : nullptr;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    // On null the old picture and size stay.
    if (!frame) {
        logError(kTag, "setSpriteFrame: null frame");
        return;
    }
    frame_ = RefPtr<SpriteFrame>(frame);
    setContentSize(frame->originalSize());
}

bool Sprite::setSpriteFrameName(std::string_view name) {
    SpriteFrame* frame = SpriteFrameCache::shared().spriteFrameByName(name);
    if (!frame) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    if (!frame || !frame_) return false;
    // Two frame objects can name the same picture, so equal texture and rectangle count as a match
    // as well.
    return frame == frame_.get() ||
           (frame->texture() == frame_->texture() && frame->rect() == frame_->rect());
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToDesign) {
    if (!frame_ || !frame_->texture()) return;
    const Size full = contentSize();
    const Rect r = frame_->rect();
    // The trimmed picture sits inside the untrimmed one; mirroring moves it to the mirrored
    // place too.
    const Rect trimmed = frame_->trimmedRect();
    float x = trimmed.origin.x;
    float y = trimmed.origin.y;
    // With a full width of 100, a trimmed picture at 10 that is 60 wide moves to 30, so its
    // margins of 10 and 30 swap sides.
    if (flipX_) x = full.width - x - r.size.width;
    if (flipY_) y = full.height - y - r.size.height;

    TexturedQuad quad;
    quad.texture = frame_->texture();
    quad.textureRect = r;
    quad.textureRotated = frame_->isRotated();
    quad.quad = Rect(x, y, r.size.width, r.size.height);
    quad.flipX = flipX_;
    quad.flipY = flipY_;
    quad.tint = displayedColor();
    quad.opacity = displayedOpacity();
    quad.blend = blend_;
    renderer.drawQuad(nodeToDesign, quad);
}

}  // namespace trellis
