/*
 * Owns a grid of pixels, four bytes each in r, g, b, a order, and keeps a running total of the
 * bytes held by all live buffers. Whatever changes the size of the storage reports its size before
 * and after to that total, while a move hands over bytes already counted. Pixels can be read
 * singly, copied out with the rows flipped, or saved as a PNG.
 */
#include "trellis/render/frame_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "png_codec.h"
#include "trellis/base/log.h"
#include "trellis/base/memory.h"

namespace trellis {

namespace {

// Pixel bytes of the live frame buffers.
ByteCount frameBytes;

// Subtracts the smaller size from the larger because size_t would wrap below zero. Going from 640
// x 480 (1228800 bytes) to 320 x 240 (307200) removes 921600.
void countFrameBytes(size_t before, size_t after) {
    if (after >= before)
        frameBytes.add(after - before);
    else
        frameBytes.remove(before - after);
}

}  // namespace

FrameBuffer::FrameBuffer(int width, int height) {
    resize(width, height);
}

FrameBuffer::FrameBuffer(const FrameBuffer& other)
    : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {
    countFrameBytes(0, pixels_.size() * 4);
}

FrameBuffer& FrameBuffer::operator=(const FrameBuffer& other) {
    if (this == &other) return *this;
    // Must be read before pixels_ is overwritten, or the old size is lost to the total.
    const size_t before = pixels_.size() * 4;
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    countFrameBytes(before, pixels_.size() * 4);
    return *this;
}

// The total is left alone: the bytes only change owner, and the emptied source subtracts 0 when
// destroyed.
FrameBuffer::FrameBuffer(FrameBuffer&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::exchange(other.pixels_, {})) {}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& other) noexcept {
    // Without this, a self-move would take bytes off the total that the buffer still holds.
    if (this == &other) return *this;
    countFrameBytes(pixels_.size() * 4, 0);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pixels_ = std::exchange(other.pixels_, {});
    return *this;
}

FrameBuffer::~FrameBuffer() {
    countFrameBytes(pixels_.size() * 4, 0);
}

size_t FrameBuffer::liveBytes() {
    return frameBytes.now();
}

size_t FrameBuffer::peakLiveBytes() {
    return frameBytes.peak();
}

// Clears every pixel to zero, even when the size stays the same. Negative sides become 0, which
// gives an empty buffer.
void FrameBuffer::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    const size_t before = pixels_.size() * 4;
    pixels_.assign(static_cast<size_t>(width_) * height_, 0u);
    countFrameBytes(before, pixels_.size() * 4);
}

Color4B FrameBuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const uint8_t* p = data() + (static_cast<size_t>(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void FrameBuffer::fill(Color4B color) {
    uint32_t packed;
    const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
    // Copying the bytes keeps r first in memory on any byte order, as pixel() expects.
    std::memcpy(&packed, bytes, 4);
    std::fill(pixels_.begin(), pixels_.end(), packed);
}

// Returns the rows in reverse order: with a height of 3, stored row 0 lands in row 2 and row 2 in
// row 0.
std::vector<uint8_t> FrameBuffer::readPixels() const {
    std::vector<uint8_t> out(pixels_.size() * 4);
    if (out.empty()) return out;
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        std::memcpy(out.data() + static_cast<size_t>(height_ - 1 - y) * rowBytes,
                    data() + static_cast<size_t>(y) * rowBytes, rowBytes);
    }
    return out;
}

// Writes the rows in stored order, unlike readPixels(), and leaves alpha out of the file. An empty
// buffer fails, since the encoder refuses zero sizes.
bool FrameBuffer::savePng(const std::string& path) const {
    std::string error;
    if (!png::encodeFile(path, data(), width_, height_, static_cast<size_t>(width_) * 4, false,
                         error)) {
        logErrorf("framebuffer", "cannot save PNG \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace trellis
