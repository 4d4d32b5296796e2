#include "layout/zen_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "layout/zen_layout.h"
#include "trellis/core/director.h"
#include "trellis/nodes/sprite.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/image.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace {

// The frame buffer read as the graphics library reads it (from (0, 0), the bottom row first),
// then flipped so that row 0 is the top of the screen. width x height are the frame size in
// whole pixels; rows or columns the drawn buffer does not have stay transparent black.
std::vector<uint8_t> readScreen(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    trellis::Renderer* renderer = trellis::Director::instance().renderer();
    if (!renderer || width <= 0 || height <= 0) return rgba;
    const trellis::FrameBuffer& target = renderer->target();
    std::vector<uint8_t> bottomUp = target.readPixels();
    const int rows = std::min(height, target.height());
    const size_t rowBytes = static_cast<size_t>(std::min(width, target.width())) * 4;
    const size_t sourceStride = static_cast<size_t>(target.width()) * 4;
    const size_t destStride = static_cast<size_t>(width) * 4;
    // Row r of the read (counted from the bottom) is row height - 1 - r of the picture.
    for (int r = 0; r < rows; ++r) {
        std::memcpy(rgba.data() + static_cast<size_t>(height - 1 - r) * destStride,
                    bottomUp.data() + static_cast<size_t>(r) * sourceStride, rowBytes);
    }
    return rgba;
}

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
    std::vector<uint8_t> rgba = readScreen(frame.width, frame.height);
    return trellis::Image::createFromRgba(rgba.data(), frame.width, frame.height);
}

trellis::Sprite* zen_screen_sprite() {
    FramePixels frame = framePixels();
    std::vector<uint8_t> rgba = readScreen(frame.width, frame.height);
    trellis::Texture* texture = trellis::Texture::createFromRgba(
        rgba.data(), frame.width, frame.height, trellis::PixelFormat::RGBA8888);
    if (!texture) return nullptr;
    trellis::Sprite* sprite = trellis::Sprite::createWithTexture(
        texture,
        trellis::Rect(0.f, 0.f, static_cast<float>(frame.width), static_cast<float>(frame.height)));
    if (!sprite) return nullptr;
    sprite->setPosition(zen_view_mm_relate(0, 0));
    sprite->setScale(zen_view_width() / zen_frame_size().width);
    return sprite;
}
