// Sprite sheets: packing drawn pictures into one texture and writing the property list in the
// format sheet-packing tools write (format 2: frame, offset, rotated, sourceSize).
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace assetgen {

/// A drawn picture ready for a sheet: its trimmed pixels and where they sat on the canvas.
struct SheetFrame {
    std::string name;
    Image pixels;                           ///< the trimmed picture
    float offsetX = 0, offsetY = 0;         ///< trimmed centre minus canvas centre, y up
    int sourceWidth = 0, sourceHeight = 0;  ///< the untrimmed size: the whole canvas
    int texX = 0, texY = 0;  ///< filled in by packSheet: top-left corner in the texture
};

/// Trims a picture drawn at (left, bottom) of a canvas of size cw x ch (y up) into a frame.
SheetFrame trimOnCanvas(const std::string& name, const Image& drawn, int left, int bottom, int cw,
                        int ch);
/// A frame that is its own canvas: no trim, no offset.
SheetFrame untrimmed(const std::string& name, const Image& drawn);

/// Places every frame in a texture (2 pixels apart) and returns the texture; empty image when
/// the frames do not fit in 4096 x 4096.
Image packSheet(std::vector<SheetFrame>& frames);
/// The property-list text of a sheet whose texture file is textureName.
std::string sheetPlist(const std::vector<SheetFrame>& frames, const std::string& textureName,
                       int textureWidth, int textureHeight);
/// A number as the sheet writes it: integers without a point, others with up to 3 decimals.
std::string formatNumber(float v);

}  // namespace assetgen
