#include "layout/zen_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "layout/zen_layout.h"
#include "trellis/core/director.h"
#include "trellis/nodes/sprite.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/image.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace {

// The frame buffer as the graphics library reads it (from (0, 0), the bottom row first), then
// flipped so that row 0 is the top of the screen, one row at a time: width x height are the
// frame size in whole pixels; rows or columns the drawn buffer does not have stay transparent
// black. The bottom rows line up, so picture row y is the buffer's row y + (its height - height).
class ScreenRows {
public:
    ScreenRows(int width, int height)
        : width_(std::max(width, 0)), height_(height), blank_(static_cast<size_t>(width_) * 4, 0) {
        trellis::Renderer* renderer = trellis::Director::instance().renderer();
        if (renderer && width > 0 && height > 0) target_ = &renderer->target();
    }

    // Row y of the picture, width * 4 bytes, valid until the next call.
    const uint8_t* operator()(int y) {
        if (!target_) return blank_.data();
        const int source = y + target_->height() - height_;
        if (source < 0 || source >= target_->height()) return blank_.data();
        const uint8_t* row = target_->data() + static_cast<size_t>(source) * target_->width() * 4;
        if (width_ <= target_->width()) return row;
        if (row_.empty()) row_.assign(blank_.size(), 0);  // the columns past the buffer stay 0
        std::memcpy(row_.data(), row, static_cast<size_t>(target_->width()) * 4);
        return row_.data();
    }

private:
    int width_;
    int height_;
    const trellis::FrameBuffer* target_ = nullptr;
    std::vector<uint8_t> blank_;
    std::vector<uint8_t> row_;
};

struct FramePixels {
    int width;
    int height;
};

FramePixels framePixels() {
    trellis::Size frame = zen_frame_size();
    return {static_cast<int>(frame.width), static_cast<int>(frame.height)};
}

}  // namespace

trellis::Image* zen_screen_image() {
    FramePixels frame = framePixels();
    ScreenRows rows(frame.width, frame.height);
    const size_t rowBytes = static_cast<size_t>(std::max(frame.width, 0)) * 4;
    std::vector<uint8_t> rgba(rowBytes * std::max(frame.height, 0));
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(rgba.data() + y * rowBytes, rows(y), rowBytes);
    return trellis::Image::createFromRgba(rgba.data(), frame.width, frame.height);
}

trellis::Sprite* zen_screen_sprite() {
    FramePixels frame = framePixels();
    // The screen is about to be frozen under a dialog: the renderer's resampled sprites of it
    // go before its texture is made, so that both do not count at once.
    if (trellis::Renderer* renderer = trellis::Director::instance().renderer())
        renderer->dropScaledPictures();
    // Straight from the frame buffer, row by row: no whole copy of the screen beside the texture.
    ScreenRows rows(frame.width, frame.height);
    trellis::Texture* texture = trellis::Texture::createFromRows(
        frame.width, frame.height, trellis::PixelFormat::RGBA8888, std::ref(rows));
    if (!texture) return nullptr;
    trellis::Sprite* sprite = trellis::Sprite::createWithTexture(
        texture,
        trellis::Rect(0.f, 0.f, static_cast<float>(frame.width), static_cast<float>(frame.height)));
    if (!sprite) return nullptr;
    sprite->setPosition(zen_view_mm_relate(0, 0));
    sprite->setScale(zen_view_width() / zen_frame_size().width);
    return sprite;
}
