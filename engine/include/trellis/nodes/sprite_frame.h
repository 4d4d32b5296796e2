// Sprite frames: one picture of a texture (a sheet frame or a rectangle) with its trim, and
// the process-wide cache of named frames that sheets are loaded into.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/render/texture.h"

namespace trellis {

struct SpriteSheetData;

/// A picture inside a texture. Lengths are texture pixels; the frame keeps its texture alive.
class SpriteFrame : public Ref {
public:
    /// A frame showing rect (top-left origin, upright size) of texture, untrimmed; null for a
    /// null texture. Autoreleased.
    static SpriteFrame* create(Texture* texture, Rect rect);
    /// A trimmed frame: rect as stored (rotated: stored turned 90° clockwise), the trimmed
    /// rectangle's centre offset from the untrimmed centre (y up), and the untrimmed size.
    static SpriteFrame* create(Texture* texture, Rect rect, bool rotated, Vec2 offset,
                               Size originalSize);

    Texture* texture() const { return texture_.get(); }
    /// The stored area's top-left corner and the picture's upright trimmed size.
    Rect rect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    /// Centre of the trimmed picture relative to the untrimmed centre, y up.
    Vec2 offset() const { return offset_; }
    /// The untrimmed size: a sprite showing the frame has this content size.
    Size originalSize() const { return originalSize_; }
    /// Where the trimmed picture lies inside the untrimmed one (origin bottom-left, y up,
    /// upright size): centred, then moved by the trim offset.
    Rect trimmedRect() const;

private:
    SpriteFrame() = default;
    RefPtr<Texture> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

/// Named sprite frames, loaded from sheets. The cache holds one reference to each frame.
class SpriteFrameCache {
public:
    /// The process-wide cache.
    static SpriteFrameCache& shared();

    /// Loads every frame of a sheet file (a resource name or path) with the texture its
    /// metadata names; false and a log line when the sheet or its texture cannot be read.
    /// A sheet already loaded is not read again; one that lost frames gets them back, and
    /// the frames it kept stay as they are.
    bool addSpriteFramesWithFile(const std::string& sheet);
    /// The same with a texture the caller already has.
    bool addSpriteFramesWithFile(const std::string& sheet, Texture* texture);
    /// The same with the sheet file already read into data (the caller's texture; null loads
    /// the one data names, beside sheetPath, the file's full path): for a caller that has the
    /// file's tree at hand and would otherwise make the cache read and parse it again.
    bool addSpriteFrames(const std::string& sheet, const SpriteSheetData& data,
                         const std::string& sheetPath, Texture* texture);
    /// Adds (or replaces) one frame under name.
    void addSpriteFrame(SpriteFrame* frame, std::string_view name);
    /// The frame called name, or null (with a log line unless quiet).
    SpriteFrame* spriteFrameByName(std::string_view name, bool quiet = false) const;
    /// Drops the frames that nothing but the cache holds (under all their names); returns how
    /// many names were dropped. A sheet that lost frames counts as not loaded until added again.
    size_t removeUnusedSpriteFrames();
    /// Drops one frame.
    void removeSpriteFrameByName(std::string_view name);
    /// Drops the frames a sheet file added and forgets that it was loaded.
    void removeSpriteFramesFromFile(const std::string& sheet);
    /// Drops every frame.
    void removeAll();
    /// Number of named frames.
    size_t size() const { return frames_.size(); }
    /// True when a sheet file was loaded.
    bool isSheetLoaded(const std::string& sheet) const;

private:
    std::map<std::string, RefPtr<SpriteFrame>, std::less<>> frames_;
    /// Marks the sheets whose frames are not all here as not loaded; forgets those with none.
    void markSheetsMissingFrames();

    struct SheetRecord {
        std::vector<std::string> names;  // every name the sheet added, aliases included
        bool complete = true;            // false once any of its frames was dropped
    };
    std::map<std::string, SheetRecord> sheets_;
};

}  // namespace trellis
