#include "trellis/text/system_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "trellis/base/log.h"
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
        return std::equal(tail.begin(), tail.end(), ext.begin(),
                          [](char a, char b) { return std::tolower(a) == b; });
    };
    return ends(".ttf") || ends(".otf") || ends(".ttc");
}

// One line of a laid-out block: its glyph indices and its width in 26.6 pixels.
struct Line {
    std::vector<FT_UInt> glyphs;
    FT_Pos width = 0;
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
    FT_Pos advance(FT_Face face, FT_UInt previous, FT_UInt glyph);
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
    FT_Face f = nullptr;
    if (FT_Error err = FT_New_Face(library, file.path.c_str(), file.index, &f); err || !f) {
        logErrorf(kTag, "system font %s: FreeType cannot open it (error %d)", file.path.c_str(),
                  static_cast<int>(err));
        return nullptr;
    }
    if (!f->charmap) FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    faces.emplace(key, f);
    return f;
}

FT_Pos SystemFontRenderer::Impl::advance(FT_Face f, FT_UInt previous, FT_UInt glyph) {
    FT_Pos a = 0;
    if (FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT) == 0) a = f->glyph->advance.x;
    if (previous && FT_HAS_KERNING(f)) {
        FT_Vector delta{};
        if (FT_Get_Kerning(f, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0) a += delta.x;
    }
    return a;
}

std::vector<Line> SystemFontRenderer::Impl::breakLines(FT_Face f, std::string_view utf8,
                                                       float boxWidth) {
    const FT_Pos box = boxWidth > 0.f ? static_cast<FT_Pos>(std::floor(boxWidth * 64.f)) : 0;
    std::vector<Line> lines(1);
    // The last space of the current line, where it can be broken: glyph count before it and
    // the line's width up to it.
    size_t breakAt = 0;
    FT_Pos widthAtBreak = 0;
    bool hasBreak = false;
    FT_UInt previous = 0;
    std::unordered_map<FT_UInt, FT_Pos> plainAdvances;
    auto plainAdvance = [&](FT_UInt g) {
        auto [it, fresh] = plainAdvances.try_emplace(g, 0);
        if (fresh) it->second = advance(f, 0, g);
        return it->second;
    };

    for (char32_t cp : decodeUtf8(utf8)) {
        if (cp == U'\r') continue;
        if (cp == U'\n') {
            lines.emplace_back();
            hasBreak = false;
            previous = 0;
            continue;
        }
        const FT_UInt g = FT_Get_Char_Index(f, cp);
        FT_Pos a = plainAdvance(g);
        if (previous && FT_HAS_KERNING(f)) {
            FT_Vector delta{};
            if (FT_Get_Kerning(f, previous, g, FT_KERNING_DEFAULT, &delta) == 0) a += delta.x;
        }
        Line* line = &lines.back();
        if (box > 0 && cp != U' ' && !line->glyphs.empty() && line->width + a > box) {
            Line next;
            if (hasBreak) {
                // Move the word after the last space down; the space itself is dropped.
                next.glyphs.assign(line->glyphs.begin() + static_cast<long>(breakAt) + 1,
                                   line->glyphs.end());
                line->glyphs.resize(breakAt);
                line->width = widthAtBreak;
                FT_UInt prev = 0;
                for (FT_UInt moved : next.glyphs) {
                    next.width += prev ? advance(f, prev, moved) : plainAdvance(moved);
                    prev = moved;
                }
            }
            lines.push_back(std::move(next));
            line = &lines.back();
            hasBreak = false;
            a = line->glyphs.empty() ? plainAdvance(g) : a;
        }
        if (cp == U' ' && box > 0) {
            breakAt = line->glyphs.size();
            widthAtBreak = line->width;
            hasBreak = true;
        }
        line->glyphs.push_back(g);
        line->width += a;
        previous = g;
    }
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

Size SystemFontRenderer::measure(std::string_view utf8, const SystemTextStyle& style) {
    if (utf8.empty() || !validStyle(style)) return {};
    FT_Face f = impl_->face(impl_->resolve(style.fontName));
    if (!f) return {};
    FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(style.pixelSize * 64.f)), 72, 72);
    const auto lines = impl_->breakLines(f, utf8, style.boxWidth);
    FT_Pos widest = 0;
    for (const auto& l : lines) widest = std::max(widest, l.width);
    const float width =
        style.boxWidth > 0.f ? std::ceil(style.boxWidth) : static_cast<float>((widest + 63) / 64);
    const float height = static_cast<float>(verticalMetrics(f).lineHeight * lines.size());
    return {width, height};
}

TextBitmap SystemFontRenderer::render(std::string_view utf8, const SystemTextStyle& style,
                                      TextBitmapFormat format) {
    TextBitmap bitmap;
    bitmap.format = format;
    const Size size = measure(utf8, style);
    if (size.width <= 0.f || size.height <= 0.f) return bitmap;
    if (static_cast<int64_t>(size.width) * static_cast<int64_t>(size.height) > kMaxBitmapPixels) {
        logErrorf(kTag, "system font \"%s\": text bitmap %g x %g is too large",
                  style.fontName.c_str(), static_cast<double>(size.width),
                  static_cast<double>(size.height));
        return bitmap;
    }
    FT_Face f = impl_->face(impl_->resolve(style.fontName));  // sized by measure
    const VerticalMetrics vm = verticalMetrics(f);
    const auto lines = impl_->breakLines(f, utf8, style.boxWidth);
    bitmap.width = static_cast<int>(size.width);
    bitmap.height = static_cast<int>(size.height);
    std::vector<uint8_t> coverage(static_cast<size_t>(bitmap.width) * bitmap.height, 0);

    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        const FT_Pos slack = static_cast<FT_Pos>(bitmap.width) * 64 - line.width;
        FT_Pos pen = style.align == TextAlign::Center  ? slack / 2
                     : style.align == TextAlign::Right ? slack
                                                       : 0;
        pen = std::max<FT_Pos>(pen, 0);
        const int baseline = static_cast<int>(li) * vm.lineHeight + vm.ascender;
        FT_UInt previous = 0;
        for (FT_UInt g : line.glyphs) {
            if (previous && FT_HAS_KERNING(f)) {
                FT_Vector delta{};
                if (FT_Get_Kerning(f, previous, g, FT_KERNING_DEFAULT, &delta) == 0) {
                    pen += delta.x;
                }
            }
            previous = g;
            if (FT_Load_Glyph(f, g, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = f->glyph;
            const FT_Bitmap& gb = slot->bitmap;
            const int x0 = static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
            const int y0 = baseline - slot->bitmap_top;
            const bool mono = gb.pixel_mode == FT_PIXEL_MODE_MONO;
            if (gb.buffer && (mono || gb.pixel_mode == FT_PIXEL_MODE_GRAY)) {
                const int pitch = gb.pitch < 0 ? -gb.pitch : gb.pitch;
                for (unsigned row = 0; row < gb.rows; ++row) {
                    const int y = y0 + static_cast<int>(row);
                    if (y < 0 || y >= bitmap.height) continue;
                    const unsigned srcRow = gb.pitch < 0 ? gb.rows - 1 - row : row;
                    const uint8_t* src = gb.buffer + static_cast<size_t>(srcRow) * pitch;
                    for (unsigned col = 0; col < gb.width; ++col) {
                        const int x = x0 + static_cast<int>(col);
                        if (x < 0 || x >= bitmap.width) continue;
                        const uint8_t a =
                            mono ? ((src[col >> 3] >> (7 - (col & 7))) & 1) * 255 : src[col];
                        uint8_t& dst = coverage[static_cast<size_t>(y) * bitmap.width + x];
                        dst = std::max(dst, a);
                    }
                }
            }
            pen += slot->advance.x;
        }
    }

    if (format == TextBitmapFormat::Alpha8) {
        bitmap.pixels = std::move(coverage);
    } else {
        bitmap.pixels.resize(coverage.size() * 4);
        for (size_t i = 0; i < coverage.size(); ++i) {
            bitmap.pixels[i * 4 + 0] = 255;
            bitmap.pixels[i * 4 + 1] = 255;
            bitmap.pixels[i * 4 + 2] = 255;
            bitmap.pixels[i * 4 + 3] = coverage[i];
        }
    }
    return bitmap;
}

}  // namespace trellis
