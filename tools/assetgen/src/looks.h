// The drawing routines behind every picture of the sheets: one flat cartoon style with dark
// outlines, soft gradients and FreeType captions.
#pragma once

#include <string>

#include "image.h"
#include "layout.h"
#include "text.h"

namespace assetgen {

/// What the drawing routines share: the caption fonts and the whole layout (the map pictures
/// draw the path through the level buttons).
struct LookContext {
    const Font& bold;       ///< captions and banners
    const Font& condensed;  ///< small print
    const Layout& layout;
};

/// Draws a picture at its own size (width x height of the layout line); empty image and an
/// error text for an unknown look.
Image drawPicture(const Picture& pic, const LookContext& ctx, std::string& error);

/// Draws text centred at (cx, cy) (image pixels, y down); align -1 puts its left edge at cx,
/// +1 its right edge.
void drawText(Image& img, const Font& font, const std::string& text, const TextStyle& style,
              float cx, float cy, int align = 0, int maxWidth = 0);

}  // namespace assetgen
