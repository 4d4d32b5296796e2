// Images in memory: straight (non-premultiplied) RGBA8888 pixels loaded from or saved to PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trellis/base/ref.h"

namespace trellis {

/// A width x height picture of straight RGBA8888 pixels, top row first.
class Image : public Ref {
public:
    /// Loads a PNG file (any colour type, converted to RGBA8888); null and a log line when the
    /// file is missing, truncated or not a PNG. Autoreleased.
    static Image* createFromPng(const std::string& path);
    /// Decodes a PNG held in memory; `name` only labels log lines. Autoreleased, null on failure.
    static Image* createFromPngData(const uint8_t* bytes, size_t size, const std::string& name);
    /// Copies width * height * 4 bytes of straight RGBA (top row first). Autoreleased, null and a
    /// log line when the pointer is null or the size is out of range.
    static Image* createFromRgba(const uint8_t* rgba, int width, int height);

    /// Width in pixels.
    int width() const { return width_; }
    /// Height in pixels.
    int height() const { return height_; }
    /// The pixels, width * height * 4 bytes, top row first.
    const std::vector<uint8_t>& data() const { return rgba_; }
    /// True when some pixel is not fully opaque.
    bool hasTransparency() const;

    /// Writes the image to a PNG file, as RGBA when withAlpha is true and as RGB otherwise;
    /// false and a log line on failure.
    bool savePng(const std::string& path, bool withAlpha) const;

    /// The largest width or height accepted for images and textures, in pixels (the largest
    /// texture the phones the game targets can hold; it also bounds what a bad header can make
    /// the decoder allocate).
    static constexpr int kMaxSide = 8192;

private:
    Image(int width, int height, std::vector<uint8_t> rgba);

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> rgba_;
};

}  // namespace trellis
