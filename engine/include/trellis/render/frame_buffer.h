// The frame buffer the rasterizer draws into: RGBA8888, stored top row first (y down).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trellis/base/geometry.h"

namespace trellis {

/// A width x height grid of RGBA8888 pixels, 4 bytes each in the order R, G, B, A, row 0 at
/// the top. Drawing composites with premultiplied alpha, so an opaque frame holds plain colours.
class FrameBuffer {
public:
    /// A frame of width x height pixels filled with transparent black; negative sizes become 0.
    FrameBuffer(int width, int height);
    FrameBuffer(const FrameBuffer& other);
    FrameBuffer& operator=(const FrameBuffer& other);
    FrameBuffer(FrameBuffer&& other) noexcept;
    FrameBuffer& operator=(FrameBuffer&& other) noexcept;
    ~FrameBuffer();

    /// Width in pixels.
    int width() const { return width_; }
    /// Height in pixels.
    int height() const { return height_; }
    /// Changes the size and clears every pixel to transparent black; negative sizes become 0.
    void resize(int width, int height);

    /// The pixels, top row first; width() * 4 bytes a row.
    uint8_t* data() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
    /// The pixels, top row first; width() * 4 bytes a row.
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
    /// Row y (0 = top) as packed pixels (R in the lowest byte in memory order).
    uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
    /// Row y (0 = top) as packed pixels.
    const uint32_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }

    /// The pixel at column x, row y counted from the top; transparent black outside the frame.
    Color4B pixel(int x, int y) const;
    /// Fills every pixel with one colour (stored as given).
    void fill(Color4B color);

    /// Reads the whole frame as a graphics library does: width * height * 4 bytes, the bottom
    /// row first, so a caller that flips the rows gets the picture upright.
    std::vector<uint8_t> readPixels() const;
    /// Writes the frame to a PNG file as shown on screen (RGB, alpha dropped); false and a log
    /// line on failure.
    bool savePng(const std::string& path) const;

    /// The pixel bytes of every frame buffer alive in the process now.
    static size_t liveBytes();
    /// The most liveBytes() has been since the process started.
    static size_t peakLiveBytes();

private:

    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

}  // namespace trellis
