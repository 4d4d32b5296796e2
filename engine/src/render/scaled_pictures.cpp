/*
 * Keeps resampled pictures in a hash map under a byte budget, with a second map noting keys
 * requested once. A key is stored only after admit has returned true for it, if the caller follows
 * with insert and fills the pixels. find and insert stamp a picture with a rising clock, which
 * decides what shrinkTo drops, and with the current frame, which decides what nextFrame drops.
 */
#include "scaled_pictures.h"

#include <algorithm>
#include <functional>

namespace trellis::raster {

size_t ScaledPictureCache::Hash::operator()(const ScaledKey& k) const {
    size_t h = std::hash<uint64_t>()(k.texture);
    auto mix = [&h](uint64_t v) {
        h ^= std::hash<uint64_t>()(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    };
    // The low half goes through uint32_t so that a negative y0 does not sign-extend over x0's
    // bits.
    mix(static_cast<uint64_t>(k.x0) << 32 | static_cast<uint32_t>(k.y0));
    mix(static_cast<uint64_t>(k.x1) << 32 | static_cast<uint32_t>(k.y1));
    mix(static_cast<uint64_t>(k.startX));
    mix(static_cast<uint64_t>(k.stepX));
    mix(static_cast<uint64_t>(k.startY));
    mix(static_cast<uint64_t>(k.stepY));
    mix(static_cast<uint64_t>(k.width) << 32 | static_cast<uint32_t>(k.height));
    return h;
}

ScaledPicture* ScaledPictureCache::find(const ScaledKey& key) {
    auto it = pictures_.find(key);
    if (it == pictures_.end()) return nullptr;
    it->second.lastUse = ++clock_;
    it->second.lastFrame = frame_;
    return &it->second;
}

bool ScaledPictureCache::admit(const ScaledKey& key) {
    if (budget_ == 0) return false;
    // Bounds the notes when a frame requests an unusual number of keys.
    constexpr size_t kMostRequests = 4096;
    if (auto it = requested_.find(key); it != requested_.end()) {
        // The note is used up here, so a key that is not then inserted has to be requested twice
        // again.
        requested_.erase(it);
        return true;
    }
    if (requested_.size() >= kMostRequests) requested_.clear();
    requested_.emplace(key, frame_);
    return false;
}

void ScaledPictureCache::nextFrame() {
    ++frame_;
    // Until then the unsigned subtraction below would wrap or give 0.
    if (frame_ <= kKeepFrames) return;
    const uint64_t oldest = frame_ - kKeepFrames;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        // With a kKeepFrames of 3, say, frame 10 keeps pictures last used in frame 7 and drops
        // those of frame 6.
        if (it->second.lastFrame < oldest) {
            bytes_ -= it->second.pixels.size() * 4;
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(requested_, [oldest](const auto& entry) { return entry.second < oldest; });
}

ScaledPicture& ScaledPictureCache::insert(const ScaledKey& key) {
    const size_t need = static_cast<size_t>(key.width) * key.height * 4;
    if (auto it = pictures_.find(key); it != pictures_.end()) {
        // The old picture's bytes come off first, or replacing it would count them twice.
        bytes_ -= it->second.pixels.size() * 4;
        pictures_.erase(it);
    }
    // Room is made before the new entry exists, so it cannot be picked for dropping itself.
    shrinkTo(budget_ > need ? budget_ - need : 0);
    ScaledPicture& p = pictures_[key];
    p.width = key.width;
    p.height = key.height;
    p.pixels.resize(static_cast<size_t>(key.width) * key.height);
    p.lastUse = ++clock_;
    p.lastFrame = frame_;
    bytes_ += need;
    peakBytes_ = std::max(peakBytes_, bytes_);
    return p;
}

void ScaledPictureCache::setBudget(size_t bytes) {
    budget_ = bytes;
    shrinkTo(bytes);
}

void ScaledPictureCache::clear() {
    pictures_.clear();
    requested_.clear();
    bytes_ = 0;
}

void ScaledPictureCache::shrinkTo(size_t bytes) {
    while (bytes_ > bytes && !pictures_.empty()) {
        auto oldest = pictures_.begin();
        for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        bytes_ -= oldest->second.pixels.size() * 4;
        pictures_.erase(oldest);
    }
}

}  // namespace trellis::raster
