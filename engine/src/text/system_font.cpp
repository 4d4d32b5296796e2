#include "trellis/text/system_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"
#include "trellis/text/utf8.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";
constexpr float kMaxPixelSize = 1024.f;
// A label texture larger than this is a mistake (a runaway string or box), not a picture.
constexpr int64_t kMaxBitmapPixels = int64_t{8192} * 8192;

struct FontFile {
    std::string path;
    int index = 0;  // face index inside a collection (.ttc)
};

bool hasFontExtension(std::string_view name) {
    auto ends = [&](std::string_view ext) {
        if (name.size() < ext.size()) return false;
        auto tail = name.substr(name.size() - ext.size());
        return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    };
    return ends(".ttf") || ends(".otf") || ends(".ttc");
}

// Horizontal metrics of one glyph at the current size, 26.6 pixels from the pen position.
struct GlyphMetrics {
    FT_Pos advance = 0;
    FT_Pos inkLeft = 0;   // left edge of the glyph's ink
    FT_Pos inkRight = 0;  // right edge; equal to inkLeft for a glyph without ink
};

// One line of a laid-out block: its glyph indices, the pen's travel and the ink's extent
// (26.6 pixels from the line's start; the ink may stick out on either side of the travel).
struct Line {
    std::vector<FT_UInt> glyphs;
    FT_Pos width = 0;
    FT_Pos inkLeft = 0;
    FT_Pos inkRight = 0;
    // How far the line reaches to the right: its travel or its ink, whichever is longer.
    FT_Pos extent() const { return std::max(width, inkRight); }
};

// Where the lines of a block go, whole pixels.
struct BlockGeometry {
    int width = 0;       // the bitmap's width
    int leftPad = 0;     // room kept left of every line for ink left of the pen's start
    int alignWidth = 0;  // the width lines are aligned within, right of the pad
};

}  // namespace

uint8_t TextBitmap::alphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const size_t i = (static_cast<size_t>(y) * width + x) * bytesPerPixel();
    return pixels[i + (bytesPerPixel() - 1)];
}

struct SystemFontRenderer::Impl {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::unordered_map<std::string, FontFile> resolved;  // by the name asked for
    std::unordered_map<std::string, FT_Face> faces;      // by "path#index"
    // The font files' bytes, which FreeType reads from for as long as their faces live.
    std::unordered_map<std::string, Bytes> fileBytes;  // by path

    ~Impl() {
        for (auto& [key, face] : faces) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
        if (config) FcConfigDestroy(config);
    }

    FontFile matchFamily(const std::string& family);
    FontFile resolve(std::string_view fontName);
    FT_Face face(const FontFile& file);

    // The block of lines a text breaks into, glyph indices resolved; face sized already.
    std::vector<Line> breakLines(FT_Face face, std::string_view utf8, float boxWidth);
    // Pen travel and ink of one line, from its glyphs.
    void measureLine(FT_Face face, Line& line);
    const GlyphMetrics& metrics(FT_Face face, FT_UInt glyph);
    static FT_Pos kerning(FT_Face face, FT_UInt previous, FT_UInt glyph);

    // Metrics of the glyphs met in the current call, valid for one face at one size.
    std::unordered_map<FT_UInt, GlyphMetrics> metricsCache;
};

FontFile SystemFontRenderer::Impl::matchFamily(const std::string& family) {
    if (!config) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FontFile file;
    if (match) {
        FcChar8* path = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            file.path = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
                file.index = index;
            }
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

FontFile SystemFontRenderer::Impl::resolve(std::string_view fontName) {
    std::string key(fontName);
    if (auto it = resolved.find(key); it != resolved.end()) return it->second;
    FontFile file;
    std::error_code ec;
    if (hasFontExtension(fontName) && std::filesystem::is_regular_file(key, ec)) {
        file.path = key;
    } else {
        // "Marker Felt.ttf" that is not a file here names the family "Marker Felt".
        std::string family = key;
        if (hasFontExtension(fontName)) {
            family = std::filesystem::path(key).stem().string();
        }
        file = matchFamily(family.empty() ? std::string("sans-serif") : family);
    }
    if (file.path.empty()) {
        logErrorf(kTag, "system font \"%s\": no font file found", key.c_str());
        return file;  // not cached, so a later call (fonts installed meanwhile) can succeed
    }
    resolved.emplace(key, file);
    return file;
}

FT_Face SystemFontRenderer::Impl::face(const FontFile& file) {
    if (!library || file.path.empty()) return nullptr;
    const std::string key = file.path + "#" + std::to_string(file.index);
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    // Read through the engine's one reader, so a pipe or device named as a font is refused
    // instead of blocking or reading without end.
    auto bytes = fileBytes.find(file.path);
    const bool fresh = bytes == fileBytes.end();
    if (fresh) {
        std::string error;
        auto read = FileUtils::readWholeFile(file.path, &error);
        if (!read) {
            logErrorf(kTag, "system font %s: %s", file.path.c_str(), error.c_str());
            return nullptr;
        }
        bytes = fileBytes.emplace(file.path, std::move(*read)).first;
    }
    FT_Face f = nullptr;
    if (FT_Error err =
            FT_New_Memory_Face(library, bytes->second.data(),
                               static_cast<FT_Long>(bytes->second.size()), file.index, &f);
        err || !f) {
        logErrorf(kTag, "system font %s: FreeType cannot open it (error %d)", file.path.c_str(),
                  static_cast<int>(err));
        if (fresh) fileBytes.erase(bytes);  // no face of that file uses them
        return nullptr;
    }
    if (!f->charmap) FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    faces.emplace(key, f);
    return f;
}

const GlyphMetrics& SystemFontRenderer::Impl::metrics(FT_Face f, FT_UInt glyph) {
    auto [it, fresh] = metricsCache.try_emplace(glyph);
    if (fresh && FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT) == 0) {
        // The same load flags as rendering (less the bitmap), so the travel measured here is
        // the travel drawn.
        const FT_Glyph_Metrics& m = f->glyph->metrics;
        it->second.advance = f->glyph->advance.x;
        it->second.inkLeft = m.horiBearingX;
        it->second.inkRight = m.horiBearingX + m.width;
    }
    return it->second;
}

FT_Pos SystemFontRenderer::Impl::kerning(FT_Face f, FT_UInt previous, FT_UInt glyph) {
    if (!previous || !FT_HAS_KERNING(f)) return 0;
    FT_Vector delta{};
    return FT_Get_Kerning(f, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0 ? delta.x : 0;
}

void SystemFontRenderer::Impl::measureLine(FT_Face f, Line& line) {
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    bool inked = false;
    line.inkLeft = line.inkRight = 0;
    for (FT_UInt g : line.glyphs) {
        pen += kerning(f, previous, g);
        const GlyphMetrics& m = metrics(f, g);
        if (m.inkRight > m.inkLeft) {
            line.inkLeft = inked ? std::min(line.inkLeft, pen + m.inkLeft) : pen + m.inkLeft;
            line.inkRight = inked ? std::max(line.inkRight, pen + m.inkRight) : pen + m.inkRight;
            inked = true;
        }
        pen += m.advance;
        previous = g;
    }
    line.width = pen;
}

std::vector<Line> SystemFontRenderer::Impl::breakLines(FT_Face f, std::string_view utf8,
                                                       float boxWidth) {
    metricsCache.clear();
    const FT_Pos box = boxWidth > 0.f ? static_cast<FT_Pos>(std::floor(boxWidth * 64.f)) : 0;
    std::vector<Line> lines(1);
    // The index of the current line's last space, where it can be broken (a plain index with a
    // sentinel: GCC 12 misreads std::optional here as maybe-uninitialised).
    constexpr size_t kNoBreak = static_cast<size_t>(-1);
    size_t breakAt = kNoBreak;
    for (char32_t cp : decodeUtf8(utf8)) {
        if (cp == U'\r') continue;
        if (cp == U'\n') {
            lines.emplace_back();
            breakAt = kNoBreak;
            continue;
        }
        const FT_UInt g = FT_Get_Char_Index(f, cp);
        auto travel = [&](const Line& line) {
            const FT_UInt previous = line.glyphs.empty() ? 0 : line.glyphs.back();
            return kerning(f, previous, g) + metrics(f, g).advance;
        };
        if (box > 0 && cp != U' ' && !lines.back().glyphs.empty() &&
            lines.back().width + travel(lines.back()) > box) {
            Line next;
            if (breakAt != kNoBreak) {
                // Move the word after the last space down; the space itself is dropped.
                Line& line = lines.back();
                next.glyphs.assign(line.glyphs.begin() + static_cast<long>(breakAt) + 1,
                                   line.glyphs.end());
                line.glyphs.resize(breakAt);
                measureLine(f, line);
                measureLine(f, next);
            }
            lines.push_back(std::move(next));
            breakAt = kNoBreak;
        }
        Line& line = lines.back();
        if (cp == U' ' && box > 0) breakAt = line.glyphs.size();
        line.width += travel(line);
        line.glyphs.push_back(g);
    }
    for (Line& line : lines) measureLine(f, line);
    return lines;
}

SystemFontRenderer::SystemFontRenderer() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        impl_->library = nullptr;
        logError(kTag, "system fonts: FreeType failed to start");
    }
    impl_->config = FcInitLoadConfigAndFonts();
    if (!impl_->config) logError(kTag, "system fonts: fontconfig failed to load its configuration");
}

SystemFontRenderer::~SystemFontRenderer() = default;

SystemFontRenderer& SystemFontRenderer::shared() {
    static SystemFontRenderer renderer;
    return renderer;
}

std::string SystemFontRenderer::resolveFont(std::string_view fontName) {
    return impl_->resolve(fontName).path;
}

namespace {

// Font-wide vertical metrics at the current size, whole pixels.
struct VerticalMetrics {
    int ascender = 0;
    int lineHeight = 0;
};

VerticalMetrics verticalMetrics(FT_Face f) {
    const FT_Size_Metrics& m = f->size->metrics;
    VerticalMetrics v;
    v.ascender = static_cast<int>(std::ceil(m.ascender / 64.0));
    const int descender = static_cast<int>(std::floor(m.descender / 64.0));
    v.lineHeight = std::max(static_cast<int>(std::ceil(m.height / 64.0)), v.ascender - descender);
    return v;
}

bool validStyle(const SystemTextStyle& style) {
    if (!(style.pixelSize > 0.f && style.pixelSize <= kMaxPixelSize)) {
        logErrorf(kTag, "system font \"%s\": size %g is out of range (0, %g]",
                  style.fontName.c_str(), static_cast<double>(style.pixelSize),
                  static_cast<double>(kMaxPixelSize));
        return false;
    }
    if (!(style.boxWidth >= 0.f && style.boxWidth <= 65536.f)) {
        logErrorf(kTag, "system font \"%s\": box width %g is out of range", style.fontName.c_str(),
                  static_cast<double>(style.boxWidth));
        return false;
    }
    return true;
}

}  // namespace

// A text broken into lines and placed in its block.
struct SystemFontRenderer::Layout {
    FT_Face face = nullptr;
    std::vector<Line> lines;
    VerticalMetrics vertical;
    BlockGeometry block;
    int height = 0;
};

bool SystemFontRenderer::layOut(std::string_view utf8, const SystemTextStyle& style, Layout& out) {
    if (utf8.empty() || !validStyle(style)) return false;
    out.face = impl_->face(impl_->resolve(style.fontName));
    if (!out.face) return false;
    FT_Set_Char_Size(out.face, 0, static_cast<FT_F26Dot6>(std::lround(style.pixelSize * 64.f)), 72,
                     72);
    out.lines = impl_->breakLines(out.face, utf8, style.boxWidth);
    out.vertical = verticalMetrics(out.face);
    // In 64 bits: a block of millions of lines would overflow int before any size check.
    const int64_t height =
        int64_t{out.vertical.lineHeight} * static_cast<int64_t>(out.lines.size());
    if (height > kMaxBitmapPixels) {
        logErrorf(kTag, "system font \"%s\": text of %zu lines is too tall", style.fontName.c_str(),
                  out.lines.size());
        return false;
    }
    out.height = static_cast<int>(height);
    if (style.boxWidth > 0.f) {
        // A box is the block: ink outside it is cut off.
        out.block.width = out.block.alignWidth = static_cast<int>(std::ceil(style.boxWidth));
        return true;
    }
    FT_Pos extent = 0, overhangLeft = 0;
    for (const Line& l : out.lines) {
        extent = std::max(extent, l.extent());
        overhangLeft = std::max(overhangLeft, -l.inkLeft);
    }
    out.block.leftPad = static_cast<int>((overhangLeft + 63) / 64);
    out.block.alignWidth = static_cast<int>((extent + 63) / 64);
    out.block.width = out.block.leftPad + out.block.alignWidth;
    return true;
}

Size SystemFontRenderer::measure(std::string_view utf8, const SystemTextStyle& style) {
    Layout layout;
    if (!layOut(utf8, style, layout) || layout.block.width <= 0) return {};
    return {static_cast<float>(layout.block.width), static_cast<float>(layout.height)};
}

namespace {

// Draws one rendered glyph's coverage into the block at (x0, y0), its top-left pixel, keeping
// the larger coverage where glyphs overlap and cutting off what falls outside.
void blitGlyph(const FT_Bitmap& gb, int x0, int y0, TextBitmap& bitmap) {
    const bool mono = gb.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!gb.buffer || !(mono || gb.pixel_mode == FT_PIXEL_MODE_GRAY)) return;
    const int pitch = gb.pitch < 0 ? -gb.pitch : gb.pitch;
    for (unsigned row = 0; row < gb.rows; ++row) {
        const int y = y0 + static_cast<int>(row);
        if (y < 0 || y >= bitmap.height) continue;
        const unsigned srcRow = gb.pitch < 0 ? gb.rows - 1 - row : row;
        const uint8_t* src = gb.buffer + static_cast<size_t>(srcRow) * pitch;
        for (unsigned col = 0; col < gb.width; ++col) {
            const int x = x0 + static_cast<int>(col);
            if (x < 0 || x >= bitmap.width) continue;
            const uint8_t a = mono ? ((src[col >> 3] >> (7 - (col & 7))) & 1) * 255 : src[col];
            uint8_t& dst = bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x];
            dst = std::max(dst, a);
        }
    }
}

}  // namespace

TextBitmap SystemFontRenderer::render(std::string_view utf8, const SystemTextStyle& style,
                                      TextBitmapFormat format) {
    TextBitmap bitmap;
    Layout layout;
    if (!layOut(utf8, style, layout) || layout.block.width <= 0 || layout.height <= 0) {
        bitmap.format = format;
        return bitmap;
    }
    if (int64_t{layout.block.width} * layout.height > kMaxBitmapPixels) {
        logErrorf(kTag, "system font \"%s\": text bitmap %d x %d is too large",
                  style.fontName.c_str(), layout.block.width, layout.height);
        bitmap.format = format;
        return bitmap;
    }
    // Coverage first (one byte a pixel), widened to RGBA at the end when asked.
    bitmap.format = TextBitmapFormat::Alpha8;
    bitmap.width = layout.block.width;
    bitmap.height = layout.height;
    bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 0);

    FT_Face f = layout.face;
    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const Line& line = layout.lines[li];
        const FT_Pos slack = FT_Pos{layout.block.alignWidth} * 64 - line.extent();
        FT_Pos pen = style.align == TextAlign::Center  ? slack / 2
                     : style.align == TextAlign::Right ? slack
                                                       : 0;
        pen = std::max<FT_Pos>(pen, 0) + FT_Pos{layout.block.leftPad} * 64;
        const int baseline =
            static_cast<int>(li) * layout.vertical.lineHeight + layout.vertical.ascender;
        FT_UInt previous = 0;
        for (FT_UInt g : line.glyphs) {
            pen += Impl::kerning(f, previous, g);
            previous = g;
            if (FT_Load_Glyph(f, g, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = f->glyph;
            blitGlyph(slot->bitmap, static_cast<int>((pen + 32) >> 6) + slot->bitmap_left,
                      baseline - slot->bitmap_top, bitmap);
            pen += slot->advance.x;
        }
    }

    if (format == TextBitmapFormat::Rgba8888) {
        std::vector<uint8_t> rgba(bitmap.pixels.size() * 4);
        for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
            rgba[i * 4 + 0] = 255;
            rgba[i * 4 + 1] = 255;
            rgba[i * 4 + 2] = 255;
            rgba[i * 4 + 3] = bitmap.pixels[i];
        }
        bitmap.pixels = std::move(rgba);
        bitmap.format = format;
    }
    return bitmap;
}

}  // namespace trellis
