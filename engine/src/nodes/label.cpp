/*
 * Draws text as nodes in two ways: one quad per glyph from the pages of a bitmap font, or one quad
 * with a picture of the whole text made by the system font renderer. Both do the costly work when
 * a property changes and keep the result, so draw() just hands stored rectangles to the renderer
 * with the current tint and opacity. Parsed bitmap fonts are shared through a cache keyed by full
 * path, while each label holds its own layout and page references. The setters return early on an
 * equal value and otherwise rebuild the result and the content size.
 */
#include "trellis/nodes/label.h"

#include <cmath>
#include <unordered_map>

#include "trellis/base/log.h"
#include "trellis/render/renderer.h"
#include "trellis/services/file_utils.h"

namespace trellis {

namespace {
constexpr const char* kTag = "label";

// Parsed fonts by full path. A game makes a label for every score popup, so the ".fnt" text
// (up to a few hundred kilobytes with its kerning table) is parsed once, not per label.
std::unordered_map<std::string, std::shared_ptr<const BMFontData>>& fontCache() {
    static std::unordered_map<std::string, std::shared_ptr<const BMFontData>> cache;
    return cache;
}

// The sizes the system-font renderer accepts, in points.
bool sizeIsValid(float points) {
    // Both comparisons are false for NaN, so it is refused along with infinity; 1024 itself passes
    // and 0 does not.
    return points > 0.f && points <= 1024.f;
}

std::shared_ptr<const BMFontData> cachedFont(const std::string& path) {
    auto& cache = fontCache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::optional<BMFontData> parsed = loadBMFontFile(path);
    // A failed read is not stored, so the next label with this path tries the file again.
    if (!parsed) return nullptr;
    auto font = std::make_shared<const BMFontData>(std::move(*parsed));
    cache.emplace(path, font);
    return font;
}
}  // namespace

// ----- LabelBMFont -----

LabelBMFont::LabelBMFont() {
    setAnchorPoint({0.5f, 0.5f});
}

// The path is resolved first because it is both the cache key and the base for finding the page
// pictures. A missing or unreadable font gives null, whereas a missing page picture still gives a
// label.
LabelBMFont* LabelBMFont::create(std::string_view text, std::string_view fntFile, TextAlign align) {
    std::string path = FileUtils::shared().fullPathFor(fntFile);
    if (path.empty()) {
        logErrorf(kTag, "bitmap font \"%.*s\" not found", static_cast<int>(fntFile.size()),
                  fntFile.data());
        return nullptr;
    }
    std::shared_ptr<const BMFontData> font = cachedFont(path);
    if (!font) {
        logErrorf(kTag, "bitmap font \"%s\" could not be read", path.c_str());
        return nullptr;
    }

    auto* label = new LabelBMFont();
    label->autorelease();
    label->font_ = std::move(font);
    label->fontPath_ = std::move(path);
    // One slot per page of the font keeps glyph page numbers usable as indexes. A page that is
    // skipped or fails to load leaves its slot null, so with pages 0, 1 and 2 and page 1 missing,
    // page 2 is still at index 2.
    label->pages_.resize(label->font_->pages.size());
    for (size_t i = 0; i < label->pages_.size(); ++i) {
        std::string pagePath = bmfontPagePath(*label->font_, static_cast<int>(i), label->fontPath_);
        if (pagePath.empty()) continue;  // an id the file skipped: no glyph can use it
        Texture* page = TextureCache::shared().addImage(pagePath);
        if (!page) {
            logErrorf(kTag,
                      "bitmap font \"%s\": page %zu (\"%s\") missing; its glyphs are not drawn",
                      label->fontPath_.c_str(), i, pagePath.c_str());
            continue;
        }
        label->pages_[i] = RefPtr<Texture>(page);
    }
    label->text_ = std::string(text);
    label->align_ = align;
    // Needs font_, text_ and align_ in place, since it dereferences font_ and reads the other two.
    label->relayout();
    return label;
}

// Labels already made keep their font through their own shared pointer; a later create() parses
// the file anew.
void LabelBMFont::purgeFontCache() {
    fontCache().clear();
}

Texture* LabelBMFont::pageTexture(int page) const {
    if (page < 0 || static_cast<size_t>(page) >= pages_.size()) return nullptr;
    return pages_[static_cast<size_t>(page)].get();
}

void LabelBMFont::setString(std::string_view text) {
    if (text == text_) return;
    // The temporary string is built before the old text is released, so a view into text_ itself
    // is still readable here.
    text_ = std::string(text);
    relayout();
}

void LabelBMFont::setAlignment(TextAlign align) {
    if (align == align_) return;
    align_ = align;
    relayout();
}

void LabelBMFont::relayout() {
    // The layout does not depend on the page textures, so glyphs of a missing page keep their
    // space.
    layout_ = layoutBMFontText(*font_, text_, align_);
    setContentSize(layout_.size);
}

void LabelBMFont::draw(Renderer& renderer, const AffineTransform& nodeToDesign) {
    const Color3B tint = displayedColor();
    const uint8_t opacity = displayedOpacity();
    if (opacity == 0) return;
    for (const BMFontGlyphQuad& glyph : layout_.glyphs) {
        const Texture* page = pageTexture(glyph.page);
        if (!page) continue;
        TexturedQuad quad;
        quad.texture = page;
        quad.textureRect = glyph.textureRect;
        quad.quad = glyph.quad;
        quad.tint = tint;
        quad.opacity = opacity;
        quad.blend = BlendFunc::Normal;
        renderer.drawQuad(nodeToDesign, quad);
    }
}

// ----- LabelSystem -----

LabelSystem::LabelSystem() {
    setAnchorPoint({0.5f, 0.5f});
}

LabelSystem* LabelSystem::create(std::string_view text, std::string_view fontName, float fontSize) {
    return create(text, fontName, fontSize, 0.f, TextAlign::Left);
}

// An invalid size is stored as given; render() then stops before making a picture, and a later
// setFontSize() with a valid size brings the label to life.
LabelSystem* LabelSystem::create(std::string_view text, std::string_view fontName, float fontSize,
                                 float boxWidth, TextAlign align) {
    if (!sizeIsValid(fontSize)) {
        // An empty label rather than null: callers place and add it without checking.
        logErrorf(kTag, "system-font label: size %g out of range (0, 1024]; the label stays empty",
                  static_cast<double>(fontSize));
    }
    auto* label = new LabelSystem();
    label->autorelease();
    label->text_ = std::string(text);
    label->style_.fontName = std::string(fontName);
    label->style_.pixelSize = fontSize;
    label->style_.boxWidth = std::isfinite(boxWidth) && boxWidth > 0.f ? boxWidth : 0.f;
    label->style_.align = align;
    label->render();
    return label;
}

void LabelSystem::setString(std::string_view text) {
    if (text == text_) return;
    text_ = std::string(text);
    render();
}

void LabelSystem::setFontName(std::string_view fontName) {
    if (fontName == style_.fontName) return;
    style_.fontName = std::string(fontName);
    render();
}

void LabelSystem::setFontSize(float points) {
    if (!sizeIsValid(points)) {
        logErrorf(kTag, "system-font label: size %g out of range (0, 1024]; kept %g",
                  static_cast<double>(points), static_cast<double>(style_.pixelSize));
        return;
    }
    if (points == style_.pixelSize) return;
    style_.pixelSize = points;
    render();
}

void LabelSystem::setBoxWidth(float points) {
    // Normalised before comparing: with the width at 0, passing -5, NaN or infinity gives 0 again
    // and no new render.
    float width = std::isfinite(points) && points > 0.f ? points : 0.f;
    if (width == style_.boxWidth) return;
    style_.boxWidth = width;
    render();
}

void LabelSystem::setAlignment(TextAlign align) {
    if (align == style_.align) return;
    style_.align = align;
    render();
}

void LabelSystem::render() {
    // A fresh texture every time: sprites made from the previous one keep showing it.
    texture_ = nullptr;
    // Cleared up front so that an invalid size or an empty bitmap leaves a label of zero size, not
    // the old text's size.
    textureRect_ = Rect();
    setContentSize(Size());
    if (!sizeIsValid(style_.pixelSize)) return;  // logged when the size was given
    TextBitmap bitmap =
        SystemFontRenderer::shared().render(text_, style_, TextBitmapFormat::Rgba8888);
    if (!bitmap.empty()) {
        texture_ = RefPtr<Texture>(
            Texture::createFromRgba(bitmap.pixels.data(), bitmap.width, bitmap.height));
    }
    if (texture_) textureRect_ = Rect({0, 0}, texture_->contentSize());
    // One pixel a point.
    setContentSize(texture_ ? texture_->contentSize() : Size());
}

void LabelSystem::draw(Renderer& renderer, const AffineTransform& nodeToDesign) {
    if (!texture_) return;
    const uint8_t opacity = displayedOpacity();
    if (opacity == 0) return;
    TexturedQuad quad;
    quad.texture = texture_.get();
    quad.textureRect = textureRect_;
    quad.quad = Rect({0, 0}, textureRect_.size);
    quad.tint = displayedColor();
    quad.opacity = opacity;
    quad.blend = BlendFunc::Normal;
    renderer.drawQuad(nodeToDesign, quad);
}

}  // namespace trellis
