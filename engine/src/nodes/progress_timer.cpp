#include "trellis/nodes/progress_timer.h"

#include <algorithm>

#include "trellis/base/log.h"

namespace trellis {

namespace {
// The shown interval of one axis, as fractions [start, start + length] of the full length.
void shownInterval(float midpoint, float rate, float alpha, float* start, float* length) {
    float shown = 1.f - rate * (1.f - alpha);
    *length = shown;
    *start = midpoint * (1.f - shown);
}
}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    if (!sprite) {
        logError("progress", "a progress bar needs a sprite");
        return nullptr;
    }
    auto* bar = new ProgressTimer();
    bar->autorelease();
    bar->sprite_ = RefPtr<Sprite>(sprite);
    bar->setContentSize(sprite->contentSize());
    bar->setAnchorPoint({0.5f, 0.5f});
    return bar;
}

void ProgressTimer::setPercentage(float percent) {
    // NaN goes to 0 as well: a bar never shows an undefined amount.
    percent_ = percent >= 0.f ? std::min(percent, 100.f) : 0.f;
}

void ProgressTimer::setMidpoint(Vec2 m) {
    midpoint_ = {std::clamp(m.x, 0.f, 1.f), std::clamp(m.y, 0.f, 1.f)};
}

void ProgressTimer::setBarChangeRate(Vec2 r) {
    rate_ = {std::clamp(r.x, 0.f, 1.f), std::clamp(r.y, 0.f, 1.f)};
}

Rect ProgressTimer::visibleRect() const {
    const Size full = contentSize();
    const float alpha = percent_ / 100.f;
    float sx, lx, sy, ly;
    shownInterval(midpoint_.x, rate_.x, alpha, &sx, &lx);
    shownInterval(midpoint_.y, rate_.y, alpha, &sy, &ly);
    return {sx * full.width, sy * full.height, lx * full.width, ly * full.height};
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& nodeToDesign) {
    SpriteFrame* frame = sprite_ ? sprite_->spriteFrame() : nullptr;
    if (!frame || !frame->texture() || percent_ <= 0.f) return;
    const Rect r = frame->rect();
    // The trimmed picture's place in node space, then the part of it that shows.
    const Rect quad = frame->trimmedRect();
    Rect shown = quad.intersection(visibleRect());
    if (shown.size.width <= 0.f || shown.size.height <= 0.f) return;

    // The same part in picture pixels (u right, v down from the picture's top).
    float u0 = shown.minX() - quad.minX(), u1 = shown.maxX() - quad.minX();
    float v0 = quad.maxY() - shown.maxY(), v1 = quad.maxY() - shown.minY();
    TexturedQuad q;
    q.texture = frame->texture();
    q.textureRotated = frame->isRotated();
    if (frame->isRotated()) {
        // Stored turned clockwise: picture (u, v) lies at stored (height - v, u).
        q.textureRect = Rect(r.origin.x + r.size.height - v1, r.origin.y + u0, u1 - u0, v1 - v0);
    } else {
        q.textureRect = Rect(r.origin.x + u0, r.origin.y + v0, u1 - u0, v1 - v0);
    }
    q.quad = shown;
    q.tint = sprite_->displayedColor();
    q.opacity = static_cast<uint8_t>(sprite_->displayedOpacity() * displayedOpacity() / 255);
    q.blend = sprite_->blendFunc();
    renderer.drawQuad(nodeToDesign, q);
}

}  // namespace trellis
