/*
 * Holds a picture as tightly packed RGBA bytes, made from a PNG file, PNG bytes in memory or raw
 * pixels. The factories decode or check their input first, and on failure log the reason and
 * return null. What they return is autoreleased, so a caller that keeps an image must take a
 * reference.
 */
#include "trellis/render/image.h"

#include "png_codec.h"
#include "trellis/base/log.h"

namespace trellis {

namespace {
constexpr const char* kTag = "image";
}

// Checks nothing itself: rgba must hold width * height * 4 bytes.
Image::Image(int width, int height, std::vector<uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {}

Image* Image::createFromPng(const std::string& path) {
    png::Decoded decoded;
    std::string error;
    if (!png::decodeFile(path, decoded, error)) {
        logErrorf(kTag, "cannot load PNG \"%s\": %s", path.c_str(), error.c_str());
        return nullptr;
    }
    Image* image = new Image(decoded.width, decoded.height, std::move(decoded.rgba));
    image->autorelease();
    return image;
}

// The name serves only to identify the data in the log.
Image* Image::createFromPngData(const uint8_t* bytes, size_t size, const std::string& name) {
    png::Decoded decoded;
    std::string error;
    if (!png::decodeMemory(bytes, size, decoded, error)) {
        logErrorf(kTag, "cannot decode PNG \"%s\": %s", name.c_str(), error.c_str());
        return nullptr;
    }
    Image* image = new Image(decoded.width, decoded.height, std::move(decoded.rgba));
    image->autorelease();
    return image;
}

Image* Image::createFromRgba(const uint8_t* rgba, int width, int height) {
    // Checked before the byte count is worked out, so no negative or oversized side reaches the
    // multiplication.
    if (!rgba || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        logErrorf(kTag, "bad RGBA image: data %s, size %d x %d", rgba ? "given" : "null", width,
                  height);
        return nullptr;
    }
    // The pixels are copied, so the caller's buffer may go afterwards. A 2 x 3 image reads 24
    // bytes from it.
    std::vector<uint8_t> copy(rgba, rgba + static_cast<size_t>(width) * height * 4);
    Image* image = new Image(width, height, std::move(copy));
    image->autorelease();
    return image;
}

bool Image::hasTransparency() const {
    // Alpha is every fourth byte, starting at index 3. The first value below 255 ends the scan, so
    // a fully opaque image costs a full pass.
    for (size_t i = 3; i < rgba_.size(); i += 4) {
        if (rgba_[i] != 255) return true;
    }
    return false;
}

bool Image::savePng(const std::string& path, bool withAlpha) const {
    std::string error;
    if (!png::encodeFile(path, rgba_.data(), width_, height_, static_cast<size_t>(width_) * 4,
                         withAlpha, error)) {
        logErrorf(kTag, "cannot save PNG \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace trellis
