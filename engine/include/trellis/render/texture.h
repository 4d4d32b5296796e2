// Textures: pictures in the pixel format the rasterizer samples, and the cache of textures
// loaded from files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"

namespace trellis {

class Image;

/// How a texture stores its pixels.
enum class PixelFormat : uint8_t {
    RGBA8888,  ///< 32 bits a pixel
    RGBA4444,  ///< 16 bits a pixel, 4 bits a channel (ordered dithering from 8 bits; 0, 255 and
               ///< multiples of 17 are kept exactly)
};

/// A picture ready for drawing. RGBA8888 textures keep their pixels premultiplied by alpha
/// (converted once at creation); RGBA4444 textures keep the straight 4-bit channels and are
/// premultiplied as they are sampled.
class Texture : public Ref {
public:
    /// Loads a PNG file in the default pixel format; null and a log line on failure. Autoreleased.
    static Texture* createFromPng(const std::string& path);
    /// Decodes a PNG held in memory in the default pixel format; `name` only labels log lines.
    static Texture* createFromPngData(const uint8_t* bytes, size_t size, const std::string& name);
    /// A texture from width * height * 4 bytes of straight RGBA (top row first) in the default
    /// pixel format; null and a log line on bad input. Autoreleased.
    static Texture* createFromRgba(const uint8_t* rgba, int width, int height);
    /// The same in an explicit pixel format.
    static Texture* createFromRgba(const uint8_t* rgba, int width, int height, PixelFormat format);
    /// A texture whose row y (0 at the top) is width * 4 bytes of straight RGBA at rowAt(y), in
    /// an explicit format: for pictures that exist only row by row (a frame buffer), which are
    /// then never copied whole first. Null and a log line on a bad size. Autoreleased.
    static Texture* createFromRows(int width, int height, PixelFormat format,
                                   const std::function<const uint8_t*(int y)>& rowAt);
    /// A texture from an image in the default pixel format (null for a null image).
    static Texture* createFromImage(const Image* image);

    /// The format new textures get (RGBA8888 until changed); process-wide.
    static PixelFormat defaultPixelFormat();
    /// Changes the format new textures get.
    static void setDefaultPixelFormat(PixelFormat format);

    /// Width in pixels.
    int width() const { return width_; }
    /// Height in pixels.
    int height() const { return height_; }
    /// Size in pixels.
    Size contentSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    /// The storage format.
    PixelFormat pixelFormat() const { return format_; }
    /// Bytes per pixel of the storage format (4 or 2).
    int bytesPerPixel() const { return format_ == PixelFormat::RGBA8888 ? 4 : 2; }
    /// Bytes the pixel storage takes.
    size_t memoryBytes() const { return static_cast<size_t>(width_) * height_ * bytesPerPixel(); }
    /// True when every pixel is fully opaque (drawing may then copy instead of blend).
    bool isOpaque() const { return opaque_; }
    /// The path it was loaded from, or empty.
    const std::string& path() const { return path_; }
    /// A number no other texture of this process has had (pixels never change after creation,
    /// so it names the picture; caches key on it instead of the address, which can be reused).
    uint64_t serial() const { return serial_; }

    /// Bytes of pixel storage held by every texture alive now (cached or not).
    static size_t liveBytes();
    /// The most liveBytes() has been since the process started.
    static size_t peakLiveBytes();

    ~Texture() override;

    /// The pixel at (x, y), top row 0, as the rasterizer sees it: premultiplied RGBA, after
    /// any 4444 quantisation; transparent black outside the texture.
    Color4B pixel(int x, int y) const;

    /// Premultiplied pixels of an RGBA8888 texture (empty for RGBA4444), top row first.
    const std::vector<uint32_t>& pixels8888() const { return pixels8888_; }
    /// 4444 pixels (R in the top 4 bits, A in the low 4), top row first (empty for RGBA8888).
    const std::vector<uint16_t>& pixels4444() const { return pixels4444_; }

private:
    class Rows;  // fills a texture from decoded rows

    Texture() = default;
    static Texture* build(const uint8_t* rgba, int width, int height, PixelFormat format,
                          std::string path);
    static Texture* fromRows(int width, int height, PixelFormat format, std::string path,
                             const std::function<const uint8_t*(int)>& rowAt);
    // A texture of the size with its storage allocated and counted, pixels to be set row by
    // row; one reference, not autoreleased.
    static Texture* allocate(int width, int height, PixelFormat format, std::string path);
    // Converts row y of straight RGBA (width * 4 bytes) into the storage.
    void setRow(int y, const uint8_t* rgba);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::RGBA8888;
    bool opaque_ = false;
    uint64_t serial_ = 0;
    std::string path_;
    std::vector<uint32_t> pixels8888_;
    std::vector<uint16_t> pixels4444_;
};

/// The premultiplied RGBA8888 value a 4444 pixel samples as (channels widened by 17).
uint32_t expand4444(uint16_t pixel);

/// Textures loaded from files, one per path; the cache holds one reference to each.
class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// The process-wide cache the engine's sprites and labels use.
    static TextureCache& shared();

    /// The texture for a PNG path, loaded on first request; null and a log line on failure.
    /// The pointer stays valid while the cache (or another owner) holds the texture.
    Texture* addImage(const std::string& path);
    /// The cached texture for a path, or null; never loads.
    Texture* textureForPath(const std::string& path) const;
    /// Drops the cache's reference to a texture (no effect for one it does not hold).
    void remove(const Texture* texture);
    /// Drops the cache's reference to the texture of a path.
    void removeForPath(const std::string& path);
    /// Drops every texture that only the cache still holds.
    void removeUnused();
    /// Drops every reference the cache holds.
    void purge();
    /// Number of cached textures.
    size_t size() const { return textures_.size(); }
    /// Bytes of pixel storage of the cached textures.
    size_t bytes() const { return bytes_; }
    /// The most bytes() has been since the cache was made.
    size_t peakBytes() const { return peakBytes_; }

private:
    void dropped(Texture* texture);  // releases a texture taken out of textures_

    std::unordered_map<std::string, Texture*> textures_;
    size_t bytes_ = 0;
    size_t peakBytes_ = 0;
};

}  // namespace trellis
