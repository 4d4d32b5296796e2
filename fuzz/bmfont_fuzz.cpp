// Bitmap fonts (".fnt" text) with their pages. The input is the font's text, then the PNG of
// its pages (from the first PNG signature on), which stands for every page named "page.png".
// Every glyph the reader keeps names a declared page and has a finite, non-negative rectangle;
// the layout of text in the font places only finite quads on declared pages; a label made
// from the font file draws with whatever pages loaded.
#include <cmath>

#include "fuzz_support.h"
#include "trellis/base/ref.h"
#include "trellis/nodes/label.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"
#include "trellis/text/bmfont.h"

namespace {

bool finiteRect(const trellis::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace trellis;
    pomaria::fuzz::quietLog();
    const auto [text, picture] = pomaria::fuzz::splitAtPng(data, size);
    const std::optional<BMFontData> font = parseBMFont(text, "fuzz.fnt");
    if (!font) return 0;
    std::string sample;
    for (const auto& [id, glyph] : font->chars) {
        FUZZ_CHECK(glyph.page >= 0 && static_cast<size_t>(glyph.page) < font->pages.size(),
                   "a glyph names a declared page");
        FUZZ_CHECK(
            finiteRect(glyph.rect) && glyph.rect.size.width >= 0 && glyph.rect.size.height >= 0,
            "a glyph's rectangle is finite and not negative");
        FUZZ_CHECK(std::isfinite(glyph.xOffset) && std::isfinite(glyph.yOffset) &&
                       std::isfinite(glyph.xAdvance),
                   "a glyph's metrics are finite");
        if (sample.size() < 24 && id < 0x80 && id >= 0x20) sample += static_cast<char>(id);
    }
    sample += "\nAB\xe4\xb8\xad";  // a second line and a glyph most fonts lack
    const BMFontLayout layout = layoutBMFontText(*font, sample, TextAlign::Center);
    for (const BMFontGlyphQuad& q : layout.glyphs) {
        FUZZ_CHECK(q.page >= 0 && static_cast<size_t>(q.page) < font->pages.size(),
                   "a laid-out glyph draws from a declared page");
        FUZZ_CHECK(finiteRect(q.quad) && finiteRect(q.textureRect), "a laid-out quad is finite");
    }

    // Pages are read by the names the font gives; only "page.png" (the input's picture) is
    // let through, so a mutated name cannot send the label to any file of the machine.
    for (const std::string& page : font->pages)
        if (!page.empty() && page != "page.png") return 0;
    const std::string folder = pomaria::fuzz::scratchFolder();
    pomaria::fuzz::writeFile(folder + "/fuzz.fnt", text);
    pomaria::fuzz::writeFile(folder + "/page.png", picture);
    AutoreleasePool pool;
    LabelBMFont::purgeFontCache();
    TextureCache::shared().purge();
    LabelBMFont* label = LabelBMFont::create(sample, folder + "/fuzz.fnt");
    FUZZ_CHECK(label != nullptr, "a font the reader accepts makes a label");
    FrameBuffer target(32, 16);
    Renderer renderer(target, Rect(0, 0, 32, 16));
    label->setPosition({16, 8});
    label->visit(renderer, AffineTransform::identity());
    LabelBMFont::purgeFontCache();
    TextureCache::shared().purge();
    return 0;
}
