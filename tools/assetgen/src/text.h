// Text drawn with FreeType: glyph coverage for the bitmap fonts and captions for pictures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image.h"

namespace assetgen {

/// Coverage of one glyph at one pixel size; left and top place it relative to the pen on
/// the baseline (top counts upwards).
struct Glyph {
    int width = 0, height = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> coverage;  ///< width * height bytes, rows top to bottom
};

/// One font face; owns its FreeType library and face. Not copyable.
class Font {
public:
    /// Opens a font file; ok() tells whether it worked.
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool ok() const { return face_ != nullptr; }
    /// Renders one character at a pixel size (em size in pixels); a width below 1 narrows the
    /// glyph and its advance to that share of their natural width.
    Glyph glyph(char32_t ch, int pixelSize, float width = 1.0f) const;
    /// Ascender and descender (positive, below the baseline) at a pixel size, in pixels.
    void metrics(int pixelSize, int& ascender, int& descender) const;

private:
    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
};

/// Look of a caption: body colours (top to bottom), outline colour and width in pixels.
struct TextStyle {
    int size = 32;
    Color top = rgb(0xffffff);
    Color bottom = rgb(0xffffff);
    Color outline = rgb(0x3a2410);
    float outlineWidth = 3;
    float shadow = 0;  ///< drop shadow distance downwards in pixels, 0 for none
    float width = 1;   ///< share of the glyphs' natural width they are drawn at
};

/// Renders a line of text (ASCII) into a tight image including its outline and shadow.
Image renderText(const Font& font, const std::string& text, const TextStyle& style);
/// Renders text scaled down as needed so that it fits within maxWidth pixels.
Image renderTextFit(const Font& font, const std::string& text, TextStyle style, int maxWidth);

}  // namespace assetgen
