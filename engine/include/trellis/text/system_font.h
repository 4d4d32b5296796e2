// Text in the system's fonts: a family name ("Arial") resolved through fontconfig to a font
// file, rendered with FreeType into a bitmap of white text whose alpha is the glyph coverage,
// ready to become a texture for a label.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/text/text_align.h"

namespace trellis {

/// How TextBitmap stores a pixel.
enum class TextBitmapFormat : uint8_t {
    Alpha8,   ///< one byte: the coverage
    Rgba8888  ///< four bytes: 255, 255, 255, coverage (straight, not premultiplied, alpha)
};

/// A rendered block of text. Rows run top to bottom without padding, so pixels holds exactly
/// width × height × bytesPerPixel() bytes.
struct TextBitmap {
    int width = 0;   ///< pixels
    int height = 0;  ///< pixels
    TextBitmapFormat format = TextBitmapFormat::Alpha8;
    std::vector<uint8_t> pixels;

    /// Bytes per pixel of the format (1 or 4).
    int bytesPerPixel() const { return format == TextBitmapFormat::Alpha8 ? 1 : 4; }
    /// True when there is nothing to show (no pixels).
    bool empty() const { return pixels.empty(); }
    /// The coverage (alpha) of pixel (x, y), y counted from the top row; 0 outside.
    uint8_t alphaAt(int x, int y) const;
};

/// What to render and how.
struct SystemTextStyle {
    std::string fontName = "Arial";  ///< a family name, or the path of a font file
    float pixelSize = 12.f;          ///< the em size, pixels (0 < size ≤ 1024)
    /// 0: the block is as wide as its longest line. Otherwise the block's width in pixels:
    /// lines longer than it are broken at spaces (inside a word when one word is too long).
    float boxWidth = 0.f;
    TextAlign align = TextAlign::Left;  ///< where lines sit within the block
};

/// Resolves and renders system-font text. Holds the FreeType library, the fontconfig
/// configuration and every font face opened so far; engine thread only. Without a box, a
/// block is widened where ink sticks out past the pen's travel (the tail of a "j", say), so
/// nothing is cut off; with one, ink outside the box is cut.
class SystemFontRenderer {
public:
    SystemFontRenderer();
    ~SystemFontRenderer();
    SystemFontRenderer(const SystemFontRenderer&) = delete;
    SystemFontRenderer& operator=(const SystemFontRenderer&) = delete;

    /// The process-wide renderer that labels share, made on first use.
    static SystemFontRenderer& shared();

    /// The font file that a family name (or a font file path, returned as it is when the file
    /// exists) resolves to; fontconfig picks a metric-compatible or default family for names
    /// it does not have. Empty, with a log line, when nothing can be found.
    std::string resolveFont(std::string_view fontName);

    /// The size in pixels of the bitmap render() would give for this text (0 × 0 when the
    /// text is empty or the style cannot be rendered).
    Size measure(std::string_view utf8, const SystemTextStyle& style);

    /// Renders UTF-8 text, a new line at each "\n" ("\r" ignored). An empty text gives an
    /// empty bitmap; a font that cannot be loaded or a size out of range logs and gives an
    /// empty bitmap. Characters the font lacks show as the font's missing-glyph shape.
    TextBitmap render(std::string_view utf8, const SystemTextStyle& style,
                      TextBitmapFormat format = TextBitmapFormat::Alpha8);

private:
    struct Impl;
    struct Layout;
    // Breaks and places the text; false (logged where it is a fault) when nothing can show.
    bool layOut(std::string_view utf8, const SystemTextStyle& style, Layout& out);

    std::unique_ptr<Impl> impl_;
};

}  // namespace trellis
