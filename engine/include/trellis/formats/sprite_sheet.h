// Sprite-sheet property lists as sheet packers write them (formats 0 to 3): every frame's
// place in the texture, its trim and its untrimmed size, and the texture's file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/base/geometry.h"

namespace trellis {

class PlistValue;

/// One picture of a sheet. Lengths are texture pixels.
struct SpriteSheetFrame {
    std::string name;  ///< the frame name as the sheet lists it (key of "frames")
    /// The stored area's top-left corner (origin at the texture's top-left) and the picture's
    /// upright, trimmed size; a rotated picture's stored area is this size turned.
    Rect textureRect;
    bool rotated = false;  ///< stored turned 90° clockwise in the texture
    /// How far the trimmed rectangle's centre lies from the untrimmed picture's centre (y up).
    Vec2 offset;
    Size originalSize;  ///< the untrimmed picture's size (never negative)
    /// Where the trimmed rectangle lies in the untrimmed picture (origin top-left) when the
    /// sheet says so ("sourceColorRect", "spriteColorRect"); zero size otherwise. A size-only
    /// text is read as a rectangle at (0, 0).
    Rect colorRect;
    std::vector<std::string> aliases;  ///< other names of the same picture (format 3)
};

/// What a sheet file holds.
struct SpriteSheetData {
    int format = 0;  ///< metadata "format"; 0 when there is no metadata
    /// The texture's file name relative to the sheet: metadata "textureFileName", else
    /// "realTextureFileName", else the sheet's own file name with its extension made ".png"
    /// (empty when neither is known).
    std::string textureFileName;
    Size textureSize;  ///< the texture's size when the file states it (metadata "size"), else 0 × 0
    std::vector<SpriteSheetFrame> frames;  ///< in the file's order; every frame usable

    /// The frame with this name or alias, or null.
    const SpriteSheetFrame* find(std::string_view name) const;
};

/// Reads a sheet's property-list tree; sheetPath (may be empty) names the sheet in log lines
/// and supplies the default texture name. Gives nothing, with a log line, when "frames" is
/// missing or the format is not 0 to 3; a frame whose entry is unusable (a missing or
/// malformed key, a negative size) is left out with a log line naming it.
std::optional<SpriteSheetData> parseSpriteSheet(const PlistValue& root, std::string_view sheetPath);

/// Reads a sheet file by path (see parseSpriteSheet); an unreadable file logs and gives nothing.
std::optional<SpriteSheetData> loadSpriteSheetFile(const std::string& path);

/// The texture's path: the sheet's folder joined with data.textureFileName.
std::string spriteSheetTexturePath(const SpriteSheetData& data, std::string_view sheetPath);

}  // namespace trellis
