// AngelCode BMFont text files (".fnt"): the glyph table of a bitmap font, and the layout of a
// string into textured glyph quads that a label draws from the font's page textures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/text/text_align.h"

namespace trellis {

/// One glyph of a bitmap font; all lengths in page-texture pixels.
struct BMFontChar {
    char32_t id = 0;       ///< Unicode code point
    Rect rect;             ///< where the glyph lies in its page, origin at the page's top-left
    float xOffset = 0.f;   ///< from the pen position to the glyph's left edge
    float yOffset = 0.f;   ///< from the line's top down to the glyph's top edge
    float xAdvance = 0.f;  ///< how far the pen moves after this glyph
    int page = 0;          ///< index into BMFontData::pages; always a declared page
};

/// Everything a ".fnt" text file says that drawing needs.
struct BMFontData {
    std::string face;        ///< the source font's name ("info face"), may be empty
    float size = 0.f;        ///< "info size" as written (negative: matched to the cell height)
    float lineHeight = 0.f;  ///< distance between two lines, pixels
    float base = 0.f;        ///< from a line's top down to its baseline, pixels
    int scaleW = 0;          ///< page texture width, pixels (0 when the file leaves it out)
    int scaleH = 0;          ///< page texture height, pixels (0 when the file leaves it out)
    /// Page texture file names by page id, relative to the ".fnt" file; an id the file skipped
    /// holds an empty name.
    std::vector<std::string> pages;
    std::unordered_map<char32_t, BMFontChar>
        chars;  ///< by code point; a repeated id keeps the last line
    std::unordered_map<uint64_t, float> kernings;  ///< by kerningKey(first, second), pixels

    /// The glyph for a code point, or null when the font has none.
    const BMFontChar* findChar(char32_t id) const;
    /// The extra pen movement between two consecutive code points (0 when no pair is listed).
    float kerning(char32_t first, char32_t second) const;
    /// The key of a kerning pair in `kernings`.
    static constexpr uint64_t kerningKey(char32_t first, char32_t second) {
        return (static_cast<uint64_t>(first) << 32) | static_cast<uint64_t>(second);
    }
};

/// Parses the text of a ".fnt" file; sourceName only labels log lines. Malformed or truncated
/// input logs one line saying what and where, and gives nothing. The "count" lines are not
/// trusted: every line up to the end is read.
std::optional<BMFontData> parseBMFont(std::string_view text, std::string_view sourceName = {});

/// Reads and parses a ".fnt" file (see parseBMFont); a missing file logs and gives nothing.
std::optional<BMFontData> loadBMFontFile(const std::string& path);

/// The path of a page texture: the ".fnt" file's folder joined with the page's file name
/// (empty for a page the font does not declare).
std::string bmfontPagePath(const BMFontData& font, int page, std::string_view fntPath);

/// One glyph placed by layoutBMFontText.
struct BMFontGlyphQuad {
    char32_t codePoint = 0;
    int page = 0;      ///< which page texture to draw from
    Rect textureRect;  ///< in that page's pixels, origin at its top-left
    Rect quad;         ///< where it lands in the label's space: origin bottom-left, y up, pixels
    int line = 0;      ///< 0 for the first (top) line
};

/// A laid-out string: glyph quads and the block they fill.
struct BMFontLayout {
    std::vector<BMFontGlyphQuad> glyphs;  ///< in text order; glyphs of zero size are left out
    Size size;                            ///< widest line × (lines × lineHeight), pixels
    int lineCount = 0;                    ///< 0 for empty text, else number of "\n" + 1
    int missingGlyphs = 0;                ///< code points the font has no glyph for (skipped)
};

/// Lays out UTF-8 text in the font: kerning between neighbours, a new line at each "\n"
/// (a "\r" is ignored), lines aligned within the widest one.
BMFontLayout layoutBMFontText(const BMFontData& font, std::string_view utf8,
                              TextAlign align = TextAlign::Left);

}  // namespace trellis
