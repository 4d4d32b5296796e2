/*
 * Cuts textures into named frames and keeps them in one shared cache that is filled from sprite
 * sheets. Loading runs from a sheet's name to its path, to its parsed data, to one frame per
 * entry, stored in frames_ under its name and its aliases. sheets_ records which names each sheet
 * brought and whether they are still present. The removing methods keep the two maps in step, so a
 * sheet that lost frames counts as not loaded and can be added again.
 */
#include "trellis/nodes/sprite_frame.h"

#include <set>

#include "trellis/base/log.h"
#include "trellis/formats/sprite_sheet.h"
#include "trellis/services/file_utils.h"

namespace trellis {

namespace {
constexpr const char* kTag = "sprite";
}

// An untrimmed frame: the original size equals the rect's size and the offset is zero, so
// trimmedRect() starts at (0, 0).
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
    // The caller gets an autoreleased frame and must take a reference to keep it.
    frame->autorelease();
    return frame;
}

// Centres the trimmed rect in the original size, then shifts it by the offset. With an original
// size of 100 x 80, a rect of 60 x 40 and an offset of (5, -10), the result starts at (20 + 5, 20
// - 10) = (25, 10) and stays 60 x 40.
Rect SpriteFrame::trimmedRect() const {
    return {(originalSize_.width - rect_.size.width) * 0.5f + offset_.x,
            (originalSize_.height - rect_.size.height) * 0.5f + offset_.y, rect_.size.width,
            rect_.size.height};
}

SpriteFrameCache& SpriteFrameCache::shared() {
    static SpriteFrameCache cache;
    return cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheet) {
    return addSpriteFramesWithFile(sheet, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheet, Texture* texture) {
    // Asked before any file access, so repeating a load is cheap. A texture passed for a sheet
    // that is already complete is ignored.
    if (isSheetLoaded(sheet)) return true;
    std::string path = FileUtils::shared().fullPathFor(sheet);
    if (path.empty()) {
        logErrorf(kTag, "sprite sheet \"%s\" not found", sheet.c_str());
        return false;
    }
    auto data = loadSpriteSheetFile(path);
    if (!data) return false;
    return addSpriteFrames(sheet, *data, path, texture);
}

bool SpriteFrameCache::addSpriteFrames(const std::string& sheet, const SpriteSheetData& data,
                                       const std::string& sheetPath, Texture* texture) {
    // Repeated here for callers that bring their own parsed data and skip the file overloads.
    if (isSheetLoaded(sheet)) return true;
    // A given texture takes the place of the one the sheet names. This is settled before either
    // map is touched, so a failed load leaves the cache as it was.
    if (!texture) {
        std::string texturePath = spriteSheetTexturePath(data, sheetPath);
        texture = TextureCache::shared().addImage(texturePath);
        if (!texture) {
            logErrorf(kTag, "sprite sheet \"%s\": its texture \"%s\" cannot be loaded",
                      sheet.c_str(), texturePath.c_str());
            return false;
        }
    }
    // A sheet loaded before and partly dropped since: the frames it still has are in use and
    // stay as they are; only the missing ones are made again.
    std::set<std::string, std::less<>> kept;
    // A sheet with no record keeps nothing, so its names replace equal names already in the cache.
    if (auto old = sheets_.find(sheet); old != sheets_.end())
        for (const std::string& n : old->second.names)
            if (frames_.count(n)) kept.insert(n);
    SheetRecord record;
    for (const SpriteSheetFrame& f : data.frames) {
        std::vector<std::string_view> names{f.name};
        names.insert(names.end(), f.aliases.begin(), f.aliases.end());
        SpriteFrame* frame = nullptr;
        // If any name of this entry survived, its frame serves the missing names too. With "a"
        // dropped and its alias "b" kept, "a" is bound to b's frame again, so both still share one
        // object.
        for (std::string_view n : names)
            if (kept.count(n)) {
                frame = frames_.find(n)->second.get();
                break;
            }
        if (!frame)
            frame =
                SpriteFrame::create(texture, f.textureRect, f.rotated, f.offset, f.originalSize);
        for (std::string_view n : names) {
            if (!kept.count(n)) addSpriteFrame(frame, n);
            record.names.emplace_back(n);
        }
    }
    sheets_.insert_or_assign(sheet, std::move(record));
    return true;
}

// Stores the frame under one name, replacing what was there. No sheet record is written, so
// removing a sheet leaves the name alone unless that sheet lists it too.
void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, std::string_view name) {
    if (!frame) {
        logErrorf(kTag, "null sprite frame for \"%.*s\"", static_cast<int>(name.size()),
                  name.data());
        return;
    }
    frames_.insert_or_assign(std::string(name), RefPtr<SpriteFrame>(frame));
}

// The pointer is borrowed from the cache: a caller that keeps it needs its own reference, or a
// later removal may free the frame. Pass quiet when a missing name is expected.
SpriteFrame* SpriteFrameCache::spriteFrameByName(std::string_view name, bool quiet) const {
    auto it = frames_.find(name);
    if (it != frames_.end()) return it->second.get();
    if (!quiet)
        logErrorf(kTag, "sprite frame \"%.*s\" not found", static_cast<int>(name.size()),
                  name.data());
    return nullptr;
}

size_t SpriteFrameCache::removeUnusedSpriteFrames() {
    // A frame is unused when the cache's own references, one per name it is stored under
    // (a sheet's aliases share their frame), are all it has.
    std::map<const SpriteFrame*, uint32_t> cacheRefs;
    // A frame stored as "a" and "b" counts 2 here. With a reference count of 2 both names go; one
    // outside holder makes it 3 and both stay.
    for (const auto& [name, frame] : frames_) ++cacheRefs[frame.get()];
    // Decided for every name before any goes: each erased name drops a reference.
    std::vector<std::string> unused;
    for (const auto& [name, frame] : frames_)
        if (frame->referenceCount() == cacheRefs[frame.get()]) unused.push_back(name);
    for (const std::string& name : unused) frames_.erase(name);
    // Counts names, not frames: an unused frame with one alias adds 2.
    const size_t dropped = unused.size();
    if (dropped) markSheetsMissingFrames();
    return dropped;
}

void SpriteFrameCache::markSheetsMissingFrames() {
    // A sheet missing any frame is loaded again when asked for (bringing the missing ones
    // back); one with none left is forgotten.
    for (auto it = sheets_.begin(); it != sheets_.end();) {
        bool any = false;
        // Runs through all the names even after a hit, since a later missing one must still clear
        // the complete flag.
        for (const std::string& n : it->second.names) {
            if (frames_.count(n))
                any = true;
            else
                it->second.complete = false;
        }
        it = any ? std::next(it) : sheets_.erase(it);
    }
}

void SpriteFrameCache::removeSpriteFrameByName(std::string_view name) {
    auto it = frames_.find(name);
    if (it == frames_.end()) return;
    frames_.erase(it);
    markSheetsMissingFrames();
}

// Drops the cache's references only; frames held elsewhere live on.
void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& sheet) {
    auto it = sheets_.find(sheet);
    if (it == sheets_.end()) return;
    for (const std::string& n : it->second.names) frames_.erase(n);
    sheets_.erase(it);
    // Another sheet may list some of the same names, so the remaining records are checked as well.
    markSheetsMissingFrames();
}

void SpriteFrameCache::removeAll() {
    frames_.clear();
    sheets_.clear();
}

// A sheet that is known but lacks frames answers false, which is what lets the add methods run for
// it again.
bool SpriteFrameCache::isSheetLoaded(const std::string& sheet) const {
    auto it = sheets_.find(sheet);
    return it != sheets_.end() && it->second.complete;
}

}  // namespace trellis
