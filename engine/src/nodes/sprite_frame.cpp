#include "trellis/nodes/sprite_frame.h"

#include "trellis/base/log.h"
#include "trellis/formats/sprite_sheet.h"
#include "trellis/services/file_utils.h"

namespace trellis {

namespace {
constexpr const char* kTag = "sprite";
}

SpriteFrame* SpriteFrame::create(Texture* texture, Rect rect) {
    return create(texture, rect, false, {}, rect.size);
}

SpriteFrame* SpriteFrame::create(Texture* texture, Rect rect, bool rotated, Vec2 offset,
                                 Size originalSize) {
    if (!texture) {
        logError(kTag, "a sprite frame needs a texture");
        return nullptr;
    }
    auto* frame = new SpriteFrame();
    frame->texture_ = RefPtr<Texture>(texture);
    frame->rect_ = rect;
    frame->rotated_ = rotated;
    frame->offset_ = offset;
    frame->originalSize_ = originalSize;
    frame->autorelease();
    return frame;
}

SpriteFrameCache& SpriteFrameCache::shared() {
    static SpriteFrameCache cache;
    return cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheet) {
    return addSpriteFramesWithFile(sheet, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheet, Texture* texture) {
    if (isSheetLoaded(sheet)) return true;
    std::string path = FileUtils::shared().fullPathFor(sheet);
    if (path.empty()) {
        logErrorf(kTag, "sprite sheet \"%s\" not found", sheet.c_str());
        return false;
    }
    auto data = loadSpriteSheetFile(path);
    if (!data) return false;
    if (!texture) {
        std::string texturePath = spriteSheetTexturePath(*data, path);
        texture = TextureCache::shared().addImage(texturePath);
        if (!texture) {
            logErrorf(kTag, "sprite sheet \"%s\": its texture \"%s\" cannot be loaded",
                      sheet.c_str(), texturePath.c_str());
            return false;
        }
    }
    std::vector<std::string>& names = sheets_[sheet];
    for (const SpriteSheetFrame& f : data->frames) {
        SpriteFrame* frame =
            SpriteFrame::create(texture, f.textureRect, f.rotated, f.offset, f.originalSize);
        addSpriteFrame(frame, f.name);
        names.push_back(f.name);
        for (const std::string& alias : f.aliases) {
            addSpriteFrame(frame, alias);
            names.push_back(alias);
        }
    }
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, std::string_view name) {
    if (!frame) {
        logErrorf(kTag, "null sprite frame for \"%.*s\"", static_cast<int>(name.size()),
                  name.data());
        return;
    }
    frames_.insert_or_assign(std::string(name), RefPtr<SpriteFrame>(frame));
}

SpriteFrame* SpriteFrameCache::spriteFrameByName(std::string_view name, bool quiet) const {
    auto it = frames_.find(name);
    if (it != frames_.end()) return it->second.get();
    if (!quiet)
        logErrorf(kTag, "sprite frame \"%.*s\" not found", static_cast<int>(name.size()),
                  name.data());
    return nullptr;
}

size_t SpriteFrameCache::removeUnusedSpriteFrames() {
    size_t dropped = 0;
    for (auto it = frames_.begin(); it != frames_.end();) {
        // Only the cache holds it: one reference (an aliased frame held twice counts as used
        // by its other name and goes when that name goes).
        if (it->second->referenceCount() == 1) {
            it = frames_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    if (dropped) {
        // A sheet whose frames are gone is loaded again when asked for.
        for (auto it = sheets_.begin(); it != sheets_.end();) {
            bool any = false;
            for (const std::string& n : it->second) any |= frames_.count(n) != 0;
            it = any ? std::next(it) : sheets_.erase(it);
        }
    }
    return dropped;
}

void SpriteFrameCache::removeSpriteFrameByName(std::string_view name) {
    auto it = frames_.find(name);
    if (it != frames_.end()) frames_.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& sheet) {
    auto it = sheets_.find(sheet);
    if (it == sheets_.end()) return;
    for (const std::string& n : it->second) removeSpriteFrameByName(n);
    sheets_.erase(it);
}

void SpriteFrameCache::removeAll() {
    frames_.clear();
    sheets_.clear();
}

bool SpriteFrameCache::isSheetLoaded(const std::string& sheet) const {
    return sheets_.count(sheet) != 0;
}

}  // namespace trellis
