// Text nodes: labels in a bitmap font (an AngelCode ".fnt" file and its page pictures) and
// labels in a system font (rendered by FreeType into a texture of white text with alpha).
// Both draw with the node's displayed tint and opacity, and both default to the anchor
// point (0.5, 0.5), so a label's position is the middle of its text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/core/node.h"
#include "trellis/render/texture.h"
#include "trellis/text/bmfont.h"
#include "trellis/text/system_font.h"
#include "trellis/text/text_align.h"

namespace trellis {

/// A line or block of text drawn glyph by glyph from a bitmap font's page textures. The font
/// file is parsed once per path and shared by every label that uses it; the pages come from
/// the texture cache. Content size is the laid-out block, in points (one font pixel each).
class LabelBMFont : public Node {
public:
    /// A label showing UTF-8 text in the ".fnt" resource fntFile (resolved through
    /// FileUtils::shared()); null and a log line when the font cannot be found or read.
    /// A page whose picture is missing is logged once and its glyphs are not drawn.
    static LabelBMFont* create(std::string_view text, std::string_view fntFile,
                               TextAlign align = TextAlign::Left);

    /// Replaces the text; the content size follows the new layout.
    void setString(std::string_view text);
    /// The UTF-8 text shown.
    const std::string& string() const { return text_; }
    /// Where each line sits within the widest one; the layout is redone.
    void setAlignment(TextAlign align);
    TextAlign alignment() const { return align_; }

    /// The parsed font (shared, never null on a created label).
    const BMFontData& font() const { return *font_; }
    /// The full path of the ".fnt" file.
    const std::string& fontPath() const { return fontPath_; }
    /// The current layout: one quad per drawn glyph, in label space (points, y up).
    const BMFontLayout& layout() const { return layout_; }
    /// The texture of font page i, or null when the page's picture could not be loaded.
    Texture* pageTexture(int page) const;

    /// Draws one quad per glyph with the displayed tint and opacity.
    void draw(Renderer& renderer, const AffineTransform& nodeToDesign) override;

    /// Forgets every parsed font (labels already made keep theirs).
    static void purgeFontCache();

protected:
    LabelBMFont();

private:
    void relayout();

    std::shared_ptr<const BMFontData> font_;
    std::string fontPath_;
    std::vector<RefPtr<Texture>> pages_;  // by page id; null where the picture is missing
    std::string text_;
    TextAlign align_ = TextAlign::Left;
    BMFontLayout layout_;
};

/// A block of text in a system font ("Arial" or a font file), rendered into its own texture
/// of white glyphs whose alpha is the coverage, so the tint gives the text its colour. The
/// texture is rendered again whenever the text, font, size, box width or alignment change;
/// the old texture stays valid for whoever still holds it. Text is rendered at its size in
/// points, one pixel a point (the design-to-pixel scale of the default frame).
class LabelSystem : public Node {
public:
    /// A label showing UTF-8 text in fontName at fontSize points, as wide as its longest line.
    /// Never null: a size outside (0, 1024] or a font that cannot be rendered leaves it empty
    /// (no texture, zero size), with a log line.
    static LabelSystem* create(std::string_view text, std::string_view fontName, float fontSize);
    /// The same with a box boxWidth points wide (0: no box) whose lines are broken at spaces
    /// and aligned within it.
    static LabelSystem* create(std::string_view text, std::string_view fontName, float fontSize,
                               float boxWidth, TextAlign align);

    /// Replaces the text and renders it again.
    void setString(std::string_view text);
    /// The UTF-8 text shown.
    const std::string& string() const { return text_; }
    /// Changes the font family (or font file path) and renders again.
    void setFontName(std::string_view fontName);
    const std::string& fontName() const { return style_.fontName; }
    /// Changes the size in points and renders again.
    void setFontSize(float points);
    float fontSize() const { return style_.pixelSize; }
    /// Changes the box width in points (0: no box) and renders again.
    void setBoxWidth(float points);
    float boxWidth() const { return style_.boxWidth; }
    /// Changes the alignment of lines within the block and renders again.
    void setAlignment(TextAlign align);
    TextAlign alignment() const { return style_.align; }

    /// The rendered text, or null when there is nothing to show (empty text).
    Texture* texture() const { return texture_.get(); }
    /// The part of texture() that holds the text: all of it, top-left origin, pixels.
    Rect textureRect() const { return textureRect_; }

    /// Draws the texture over the content size with the displayed tint and opacity.
    void draw(Renderer& renderer, const AffineTransform& nodeToDesign) override;

protected:
    LabelSystem();

private:
    void render();

    std::string text_;
    SystemTextStyle style_;
    RefPtr<Texture> texture_;
    Rect textureRect_;
};

}  // namespace trellis
