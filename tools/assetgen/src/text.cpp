/*
 * Renders characters through FreeType and composes them into finished caption images. renderText
 * takes the line metrics and glyphs from the Font, merges the glyphs into one coverage buffer
 * along a moving pen, then derives the outline from that buffer. Shadow, outline and body are
 * blended in that order, and the result is cropped. renderTextFit repeats the whole process at
 * smaller sizes. The const methods of Font still change the pixel size and glyph slot of the
 * shared face, so one Font must not be used by two threads at once.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace assetgen {

Font::Font(const std::string& path) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return;
    // Stored before the face is opened, so that the destructor releases the library even when the
    // font file cannot be opened.
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) return;
    face_ = face;
}

Font::~Font() {
    // The face goes first: closing the library also destroys its faces, and a later FT_Done_Face
    // would touch freed memory.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

Glyph Font::glyph(char32_t ch, int pixelSize, float width) const {
    Glyph g;
    if (!face_) return g;
    auto face = static_cast<FT_Face>(face_);
    const auto em = static_cast<FT_UInt>(pixelSize);
    // Only the horizontal size is scaled, e.g. 40 pixels at width 0.5 gives 20 across and 40 high,
    // so the advance shrinks with the shape.
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(std::lround(pixelSize * width)), em);
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // The advance is in 64ths of a pixel; adding 32 rounds to the nearest, so 650 gives 10 and 672
    // (10.5 pixels) gives 11.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
        // Rows are copied one by one because pitch, the byte distance between rows, can exceed the
        // width. The copy is needed since the next load overwrites the slot.
        const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
        std::copy_n(row, g.width, &g.coverage[static_cast<size_t>(y) * g.width]);
    }
    return g;
}

void Font::metrics(int pixelSize, int& ascender, int& descender) const {
    ascender = pixelSize;
    descender = pixelSize / 4;
    if (!face_) return;
    auto face = static_cast<FT_Face>(face_);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    // FreeType's descender is negative below the baseline, so it is negated and then rounded up:
    // -450 becomes 513 >> 6 = 8 pixels.
    descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
}

Image renderText(const Font& font, const std::string& text, const TextStyle& style) {
    int asc = 0, desc = 0;
    font.metrics(style.size, asc, desc);
    // Room on every side for outline and shadow: widths 3 and 2 give a pad of 7.
    int pad = static_cast<int>(std::ceil(style.outlineWidth + style.shadow)) + 2;
    std::vector<Glyph> glyphs;
    int width = 0;
    for (char c : text) {
        // Each byte is one character; the cast keeps bytes above 127 from turning into huge code
        // points.
        glyphs.push_back(font.glyph(static_cast<unsigned char>(c), style.size, style.width));
        width += glyphs.back().advance;
    }
    int w = width + 2 * pad, h = asc + desc + 2 * pad;
    std::vector<float> cov(static_cast<size_t>(w) * h, 0.0f);
    int pen = pad;
    for (const Glyph& g : glyphs) {
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                // The baseline lies at row pad + asc, and top counts upwards from it, hence the
                // subtraction.
                int px = pen + g.left + x, py = pad + asc - g.top + y;
                if (px < 0 || py < 0 || px >= w || py >= h) continue;
                float& dst = cov[static_cast<size_t>(py) * w + px];
                // The maximum, not the sum, keeps coverage within 1 where neighbouring glyphs
                // overlap.
                dst = std::max(dst, g.coverage[static_cast<size_t>(y) * g.width + x] / 255.0f);
            }
        }
        pen += g.advance;
    }
    // The outline is the glyph coverage dilated by a disc of the outline width.
    std::vector<float> ring(cov.size(), 0.0f);
    int r = static_cast<int>(std::ceil(style.outlineWidth));
    if (style.outlineWidth > 0) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float c = cov[static_cast<size_t>(y) * w + x];
                if (c <= 0) continue;
                for (int dy = -r; dy <= r; ++dy) {
                    for (int dx = -r; dx <= r; ++dx) {
                        float d = std::hypot(static_cast<float>(dx), static_cast<float>(dy));
                        // Gives the disc a soft edge: for width 3, a distance of 2.5 has full
                        // weight, 3 has half and 3.5 has none.
                        float k = std::clamp(style.outlineWidth + 0.5f - d, 0.0f, 1.0f) * c;
                        int px = x + dx, py = y + dy;
                        if (k <= 0 || px < 0 || py < 0 || px >= w || py >= h) continue;
                        float& dst = ring[static_cast<size_t>(py) * w + px];
                        dst = std::max(dst, k);
                    }
                }
            }
        }
    }
    Image img(w, h);
    int sh = static_cast<int>(std::lround(style.shadow));
    if (sh > 0) {
        for (int y = 0; y + sh < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The glyph coverage is included because the ring stays empty when there is no
                // outline.
                float c = std::max(ring[static_cast<size_t>(y) * w + x],
                                   cov[static_cast<size_t>(y) * w + x]);
                img.blend(x, y + sh, rgb(0x000000, 0.35f), c);
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        // The gradient runs from the ascender line to the baseline; the clamp gives descenders the
        // plain bottom colour.
        float t = std::clamp(static_cast<float>(y - pad) / static_cast<float>(asc), 0.0f, 1.0f);
        Color body = mix(style.top, style.bottom, t);
        for (int x = 0; x < w; ++x) {
            size_t i = static_cast<size_t>(y) * w + x;
            if (ring[i] > 0) img.blend(x, y, style.outline, ring[i]);
            if (cov[i] > 0) img.blend(x, y, body, cov[i]);
        }
    }
    int bx, by, bw, bh;
    img.opaqueBounds(bx, by, bw, bh);
    if (bw == 0) return Image(1, 1);
    return img.crop(bx, by, bw, bh);
}

Image renderTextFit(const Font& font, const std::string& text, TextStyle style, int maxWidth) {
    Image img = renderText(font, text, style);
    while (img.width() > maxWidth && style.size > 8) {
        float k = static_cast<float>(maxWidth) / static_cast<float>(img.width());
        int next = static_cast<int>(std::floor(style.size * k));
        // Dropping at least one size per pass guarantees an end. Size 32 at 300 pixels wide with a
        // limit of 200 goes to 21; at size 8 the loop stops even if the text is still too wide.
        style.size = std::min(style.size - 1, std::max(8, next));
        style.outlineWidth = std::max(1.0f, style.outlineWidth * k);
        img = renderText(font, text, style);
    }
    return img;
}

}  // namespace assetgen
