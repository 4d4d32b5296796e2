/*
 * Builds textures from raw RGBA, an image or a PNG, and keeps those loaded by path in a cache.
 * Each texture starts in allocate and is filled by setRow, which converts straight RGBA and clears
 * opaque_ when a row holds a translucent texel. 8888 texels are stored premultiplied; 4444 texels
 * are dithered, stored straight and premultiplied through a table when read. Storage is counted
 * across the live textures, while the cache counts its own bytes and holds one reference to each
 * entry.
 */
#include "trellis/render/texture.h"

#include <algorithm>
#include <cstring>

#include "pixel_math.h"
#include "png_codec.h"
#include "trellis/base/log.h"
#include "trellis/base/memory.h"
#include "trellis/render/image.h"

namespace trellis {

namespace {

constexpr const char* kTag = "texture";

// Returned by reference so that the getter and the setter share one variable. It is read when a
// texture is created, so existing textures keep their format after a change.
PixelFormat& defaultFormat() {
    static PixelFormat format = PixelFormat::RGBA8888;
    return format;
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Laid out as bytes so that red sits at the lowest address whatever the machine's byte order;
    // pixel() unpacks with the same copy.
    const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                              static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// The premultiplied value of every 4444 pixel, built on first use (256 KiB).
const std::vector<uint32_t>& expandTable() {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536);
        for (uint32_t p = 0; p < 65536; ++p) {
            // Multiplying by 17 spreads 0 to 15 exactly over 0 to 255. Pixel 0xF008 has red 15 *
            // 17 = 255 and alpha 8 * 17 = 136, and red is then scaled by that alpha.
            uint32_t a = (p & 15) * 17;
            t[p] = pack(mul255(((p >> 12) & 15) * 17, a), mul255(((p >> 8) & 15) * 17, a),
                        mul255(((p >> 4) & 15) * 17, a), a);
        }
        return t;
    }();
    return table;
}

// An 8-bit straight channel to 4 bits with ordered dithering: the 4 x 4 Bayer threshold of the
// pixel's position is added before the division, so that a flat colour between two levels is
// stored as a fine mix of both whose average is the colour (no bands in gradients), while 0,
// 255 and the exact levels (multiples of 17) stay exactly what they were.
inline uint32_t dither4(uint32_t v, uint32_t threshold) {
    // For v = 100, v * 15 is 1500: thresholds 7 and 23 give 5 and the other fourteen give 6, on
    // average 5.875 against an exact 5.88. The largest sum, 255 * 15 + 247 = 4072, still divides
    // to 15, so the result fits four bits.
    return (v * 15 + threshold) / 255;
}

// The thresholds (2k + 1) * 255 / 32 of the Bayer ranks k, indexed [y & 3][x & 3]: 7 to 247.
constexpr uint8_t kBayer4[4][4] = {
    {7, 135, 39, 167}, {199, 71, 231, 103}, {55, 183, 23, 151}, {247, 119, 215, 87}};

}  // namespace

uint32_t expand4444(uint16_t pixel) {
    return expandTable()[pixel];
}

PixelFormat Texture::defaultPixelFormat() {
    return defaultFormat();
}

void Texture::setDefaultPixelFormat(PixelFormat format) {
    defaultFormat() = format;
}

namespace {

// Pixel storage of the live textures.
ByteCount textureBytes;

}  // namespace

size_t Texture::liveBytes() {
    return textureBytes.now();
}

size_t Texture::peakLiveBytes() {
    return textureBytes.peak();
}

Texture::~Texture() {
    textureBytes.remove(memoryBytes());
}

namespace {

// Premultiplies one row of straight RGBA into 8888 texels; true when every pixel is opaque.
bool convertRow8888(const uint8_t* rgba, int width, uint32_t* out) {
    bool opaque = true;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = rgba + static_cast<size_t>(x) * 4;
        const uint32_t a = p[3];
        opaque &= a == 255;
        out[x] = pack(mul255(p[0], a), mul255(p[1], a), mul255(p[2], a), a);
    }
    return opaque;
}

// Dithers row y of straight RGBA into 4444 texels; true when every texel is opaque.
bool convertRow4444(const uint8_t* rgba, int width, int y, uint16_t* out) {
    const uint8_t* thresholds = kBayer4[y & 3];
    bool opaque = true;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = rgba + static_cast<size_t>(x) * 4;
        // One threshold serves all four channels of a pixel, so equal channels stay equal and a
        // grey stays grey.
        const uint32_t t = thresholds[x & 3];
        const uint32_t a = dither4(p[3], t);
        // Judged on the stored alpha, not the source: alpha 250 becomes 15 at threshold 87 but 14
        // at threshold 7.
        opaque &= a == 15;
        out[x] = static_cast<uint16_t>(dither4(p[0], t) << 12 | dither4(p[1], t) << 8 |
                                       dither4(p[2], t) << 4 | a);
    }
    return opaque;
}

}  // namespace

// The caller owns the first reference and must release or autorelease it. Width and height must
// already be known to be positive.
Texture* Texture::allocate(int width, int height, PixelFormat format, std::string path) {
    auto* texture = new Texture();
    texture->width_ = width;
    texture->height_ = height;
    texture->format_ = format;
    static uint64_t lastSerial = 0;
    texture->serial_ = ++lastSerial;
    texture->path_ = std::move(path);
    texture->opaque_ = true;  // until a row says otherwise
    const size_t count = static_cast<size_t>(width) * height;
    if (format == PixelFormat::RGBA8888)
        texture->pixels8888_.resize(count);
    else
        texture->pixels4444_.resize(count);
    // Counted from the allocation on, so the destructor's subtraction always matches.
    textureBytes.add(texture->memoryBytes());
    return texture;
}

// Rows may come in any order, since y alone fixes both the offset and the dither thresholds.
// opaque_ can only turn false here: rewriting a translucent row with opaque pixels does not
// restore it.
void Texture::setRow(int y, const uint8_t* rgba) {
    const size_t at = static_cast<size_t>(y) * width_;
    const bool opaque = format_ == PixelFormat::RGBA8888
                            ? convertRow8888(rgba, width_, pixels8888_.data() + at)
                            : convertRow4444(rgba, width_, y, pixels4444_.data() + at);
    opaque_ = opaque_ && opaque;
}

Texture* Texture::build(const uint8_t* rgba, int width, int height, PixelFormat format,
                        std::string path) {
    if (!rgba) {
        logErrorf(kTag, "bad RGBA texture: data null, size %d x %d", width, height);
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    return fromRows(width, height, format, std::move(path),
                    [rgba, rowBytes](int y) { return rgba + y * rowBytes; });
}

Texture* Texture::fromRows(int width, int height, PixelFormat format, std::string path,
                           const std::function<const uint8_t*(int)>& rowAt) {
    if (width <= 0 || height <= 0 || width > Image::kMaxSide || height > Image::kMaxSide) {
        logErrorf(kTag, "bad RGBA texture: data given, size %d x %d", width, height);
        return nullptr;
    }
    Texture* texture = allocate(width, height, format, std::move(path));
    // Each row is converted before the next is requested, so rowAt may return the same buffer
    // every time.
    for (int y = 0; y < height; ++y) texture->setRow(y, rowAt(y));
    texture->autorelease();
    return texture;
}

Texture* Texture::createFromRows(int width, int height, PixelFormat format,
                                 const std::function<const uint8_t*(int y)>& rowAt) {
    return fromRows(width, height, format, {}, rowAt);
}

// Builds a texture from decoded rows as they arrive, so that a sheet never exists whole as
// RGBA8888 beside its texture.
class Texture::Rows : public png::RowSink {
public:
    Rows(PixelFormat format, std::string path) : format_(format), path_(std::move(path)) {}
    ~Rows() override {
        if (texture_) texture_->release();  // a decoding that failed part-way
    }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    bool start(int width, int height) override {
        // A second start is refused: it would lose the first texture and find path_ already moved
        // from.
        if (texture_ || width <= 0 || height <= 0) return false;
        texture_ = allocate(width, height, format_, std::move(path_));
        return true;
    }
    void row(int y, const uint8_t* rgba) override { texture_->setRow(y, rgba); }
    /// The finished texture, autoreleased; the sink lets go of it.
    Texture* take() {
        // Needs a start that succeeded, as the pointer is used without a test. Clearing texture_
        // keeps the destructor from releasing a reference that autorelease has taken over.
        Texture* t = texture_;
        texture_ = nullptr;
        t->autorelease();
        return t;
    }

private:
    PixelFormat format_;
    std::string path_;
    Texture* texture_ = nullptr;
};

Texture* Texture::createFromRgba(const uint8_t* rgba, int width, int height) {
    return build(rgba, width, height, defaultFormat(), {});
}

Texture* Texture::createFromRgba(const uint8_t* rgba, int width, int height, PixelFormat format) {
    return build(rgba, width, height, format, {});
}

Texture* Texture::createFromPng(const std::string& path) {
    Rows rows(defaultFormat(), path);
    std::string error;
    if (!png::decodeFileRows(path, rows, error)) {
        logErrorf(kTag, "cannot load PNG \"%s\": %s", path.c_str(), error.c_str());
        return nullptr;
    }
    return rows.take();
}

Texture* Texture::createFromPngData(const uint8_t* bytes, size_t size, const std::string& name) {
    Rows rows(defaultFormat(), {});
    std::string error;
    if (!png::decodeMemoryRows(bytes, size, rows, error)) {
        logErrorf(kTag, "cannot decode PNG \"%s\": %s", name.c_str(), error.c_str());
        return nullptr;
    }
    return rows.take();
}

Texture* Texture::createFromImage(const Image* image) {
    if (!image) {
        logError(kTag, "cannot make a texture from a null image");
        return nullptr;
    }
    return build(image->data().data(), image->width(), image->height(), defaultFormat(), {});
}

Color4B Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const size_t i = static_cast<size_t>(y) * width_ + x;
    // Both branches yield premultiplied colour, so callers see the same kind of value whichever
    // format is stored.
    uint32_t v = format_ == PixelFormat::RGBA8888 ? pixels8888_[i] : expand4444(pixels4444_[i]);
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

TextureCache::~TextureCache() {
    purge();
}

TextureCache& TextureCache::shared() {
    static TextureCache cache;
    return cache;
}

Texture* TextureCache::addImage(const std::string& path) {
    if (path.empty()) {
        logError(kTag, "texture cache: empty path");
        return nullptr;
    }
    // The key is the path as written, so two spellings of one file load two textures. A failed
    // load is not remembered, and the next call tries again.
    if (auto it = textures_.find(path); it != textures_.end()) return it->second;
    Texture* texture = Texture::createFromPng(path);
    if (!texture) return nullptr;
    // The texture arrives autoreleased; this retain is the cache's own reference, given back in
    // dropped().
    texture->retain();
    textures_.emplace(path, texture);
    bytes_ += texture->memoryBytes();
    peakBytes_ = std::max(peakBytes_, bytes_);
    return texture;
}

Texture* TextureCache::textureForPath(const std::string& path) const {
    auto it = textures_.find(path);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::remove(const Texture* texture) {
    // The map is keyed by path, so finding a pointer takes a walk. Each entry was loaded
    // separately, so the first match is the only one.
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second == texture) {
            Texture* t = it->second;
            textures_.erase(it);
            dropped(t);
            return;
        }
    }
}

void TextureCache::removeForPath(const std::string& path) {
    auto it = textures_.find(path);
    if (it == textures_.end()) return;
    Texture* t = it->second;
    textures_.erase(it);
    dropped(t);
}

void TextureCache::removeUnused() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 means that only the cache's reference is left.
        if (it->second->referenceCount() == 1) {
            Texture* t = it->second;
            it = textures_.erase(it);
            dropped(t);
        } else {
            ++it;
        }
    }
}

void TextureCache::purge() {
    // Moved out first, so the cache is already empty when the first texture is released.
    auto textures = std::move(textures_);
    textures_.clear();
    for (auto& [path, texture] : textures) dropped(texture);
}

void TextureCache::dropped(Texture* texture) {
    // The size has to be read before release(), which may destroy the texture.
    bytes_ -= texture->memoryBytes();
    texture->release();
}

}  // namespace trellis
