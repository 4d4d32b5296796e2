// Pictures of quads drawn at the frame's fixed scale, resampled once and then copied: a sprite
// whose only transform is the design-to-frame scale and a translation samples the same texels
// with the same weights in every frame, so the bilinear samples are kept, keyed by everything
// that decides them, and later frames composite them like an unscaled sprite. Internal to the
// renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "row_kernels.h"
#include "trellis/render/renderer.h"

namespace trellis::raster {

/// What decides every pixel of a resampled picture: the texture, the texels it may read, and
/// where the centres of its pixels fall, in the 16.16 texel coordinates of the sampling loops
/// (less half a texel: the first pixel's position and the step a pixel).
struct ScaledKey {
    uint64_t texture = 0;                ///< Texture::serial()
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  ///< texel bounds read
    int64_t startX = 0, stepX = 0, startY = 0, stepY = 0;
    int width = 0, height = 0;  ///< pixels
    bool operator==(const ScaledKey&) const = default;
};

/// One resampled picture: premultiplied pixels, top row first.
struct ScaledPicture {
    int width = 0, height = 0;
    bool opaque = false;  ///< every pixel has alpha 255
    std::vector<uint32_t> pixels;
    uint64_t lastUse = 0;    // order of use, for dropping the least recently used
    uint64_t lastFrame = 0;  // the frame it was last used in
};

/// Resampled pictures within a budget of bytes, the least recently used dropped first. Only
/// pictures that stay put are worth keeping: a key is kept from its second request on (a sprite
/// that moves asks for a new key every frame and is sampled directly instead), and a picture not
/// used for kKeepFrames frames is dropped, so that the pictures of a page gone from the screen
/// do not stay until the budget pushes them out.
class ScaledPictureCache {
public:
    /// Frames a picture (or a first request) is kept without being used.
    static constexpr uint64_t kKeepFrames = Renderer::kScaledPictureFrames;

    /// The picture stored under key, marked as just used; null when there is none.
    ScaledPicture* find(const ScaledKey& key);
    /// True when key was requested before and should now be stored; false (noting the request)
    /// on its first request, when the caller samples directly instead.
    bool admit(const ScaledKey& key);
    /// A new frame begins: pictures and first requests older than kKeepFrames frames go.
    void nextFrame();
    /// A picture of key's size stored under key (pixels to be filled by the caller); others
    /// are dropped, least recently used first, until the budget holds it.
    ScaledPicture& insert(const ScaledKey& key);
    /// The most bytes of pixels kept; 0 keeps none. Drops pictures to fit.
    void setBudget(size_t bytes);
    /// Drops every picture and first request, keeping the budget.
    void clear();
    /// The budget in bytes.
    size_t budget() const { return budget_; }
    /// The bytes of pixels kept now.
    size_t bytes() const { return bytes_; }
    /// The most bytes() has been.
    size_t peakBytes() const { return peakBytes_; }
    /// The number of pictures kept.
    size_t size() const { return pictures_.size(); }

private:
    struct Hash {
        size_t operator()(const ScaledKey& k) const;
    };
    void shrinkTo(size_t bytes);

    std::unordered_map<ScaledKey, ScaledPicture, Hash> pictures_;
    std::unordered_map<ScaledKey, uint64_t, Hash> requested_;  // first requests: key -> frame
    size_t budget_ = 0;
    size_t bytes_ = 0;
    size_t peakBytes_ = 0;
    uint64_t clock_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace trellis::raster
