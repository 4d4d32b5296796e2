/*
 * Turns one font face into a bitmap font: a page picture holding the printable ASCII characters
 * and the text description that locates them on it. Each glyph is first drawn into its own small
 * cell with a dark rim around a white body, then the cells are packed in rows, drawn onto the page
 * and listed in the description. The packing must be settled before either output is made, since
 * both take their positions and the page size from it. The padding added for the rim is taken off
 * again in the offsets, so text lines up as it would without a rim.
 */
#include <algorithm>
#include <cmath>

#include "outputs.h"

namespace assetgen {

BitmapFont makeBitmapFont(const Font& font, const FontSpec& spec, const std::string& pageName) {
    // Without an "outline" parameter the rim is a sixteenth of the size but at least one pixel:
    // size 32 gives 2, size 10 gives 1.
    const float rim = paramNum(spec.params, "outline", std::max(1.0f, spec.size / 16.0f));
    // The soft edge of the rim reaches half a pixel past its width, so one pixel more than the
    // rounded-up rim is kept free: a rim of 2 gives a pad of 3.
    const int pad = static_cast<int>(std::ceil(rim)) + 1;
    // "width" narrows every glyph (and its advance) and keeps the height and line metrics.
    const float narrow = std::clamp(paramNum(spec.params, "width", 1.0f), 0.25f, 1.0f);
    int asc = 0, desc = 0;
    font.metrics(spec.size, asc, desc);
    struct Cell {
        int id;
        Glyph g;
        Image pic;
        int x = 0, y = 0;
    };
    std::vector<Cell> cells;
    for (int ch = 32; ch < 127; ++ch) {
        Cell c{ch, font.glyph(static_cast<char32_t>(ch), spec.size, narrow), {}};
        int w = c.g.width + 2 * pad, h = c.g.height + 2 * pad;
        if (c.g.width == 0 || c.g.height == 0) {
            // A glyph without pixels, such as the space, still gets a one-pixel transparent cell
            // so that packing treats it like the others; it is listed with zero size and keeps its
            // advance.
            c.pic = Image(1, 1);
        } else {
            // White body with a dark rim; tinting a label colours the body and keeps the rim dark.
            std::vector<float> cov(static_cast<size_t>(w) * h, 0.0f);
            for (int y = 0; y < c.g.height; ++y)
                for (int x = 0; x < c.g.width; ++x)
                    cov[static_cast<size_t>(y + pad) * w + x + pad] =
                        c.g.coverage[static_cast<size_t>(y) * c.g.width + x] / 255.0f;
            c.pic = Image(w, h);
            int r = pad;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Widens the glyph by the rim: the strongest nearby coverage wins, weighted by
                    // distance. With a rim of 2, a full pixel 2 away gives 0.5 and one 2.5 or more
                    // away gives nothing.
                    float best = 0;
                    for (int dy = -r; dy <= r; ++dy) {
                        for (int dx = -r; dx <= r; ++dx) {
                            int px = x + dx, py = y + dy;
                            if (px < 0 || py < 0 || px >= w || py >= h) continue;
                            float d = std::hypot(static_cast<float>(dx), static_cast<float>(dy));
                            best = std::max(best, std::clamp(rim + 0.5f - d, 0.0f, 1.0f) *
                                                      cov[static_cast<size_t>(py) * w + px]);
                        }
                    }
                    // The rim goes down first, also under the body, so the soft edge of the white
                    // blends into dark instead of into transparency.
                    c.pic.blend(x, y, rgb(0x2a1a10, 0.9f), best);
                    c.pic.blend(x, y, rgb(0xffffff), cov[static_cast<size_t>(y) * w + x]);
                }
            }
        }
        cells.push_back(std::move(c));
    }
    // Shelf packing into a power-of-two page.
    int pageW = spec.size <= 40 ? 256 : 512, x = 1, y = 1, shelf = 0;
    // Each pass packs from scratch, as a wider page changes where every row breaks. The width
    // doubles until the rows also fit in a height equal to it.
    for (int tries = 0; tries < 4; ++tries) {
        x = y = 1;
        shelf = 0;
        for (Cell& c : cells) {
            if (x + c.pic.width() + 1 > pageW) {
                x = 1;
                y += shelf + 1;
                shelf = 0;
            }
            // Cells keep one empty pixel between them and at the page edge, so filtering does not
            // pick up a neighbour.
            c.x = x;
            c.y = y;
            x += c.pic.width() + 1;
            shelf = std::max(shelf, c.pic.height());
        }
        if (y + shelf + 1 <= pageW) break;
        pageW *= 2;
    }
    int pageH = 1;
    while (pageH < y + shelf + 1) pageH *= 2;
    BitmapFont out;
    out.page = Image(pageW, pageH);
    for (const Cell& c : cells) out.page.draw(c.pic, c.x, c.y);
    std::string face = spec.name.substr(0, spec.name.rfind('.'));
    std::string& f = out.fnt;
    f += "info face=\"" + face + "\" size=" + std::to_string(spec.size) +
         " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 "
         "spacing=1,1\n";
    f += "common lineHeight=" + std::to_string(asc + desc) + " base=" + std::to_string(asc) +
         " scaleW=" + std::to_string(pageW) + " scaleH=" + std::to_string(pageH) +
         " pages=1 packed=0\n";
    f += "page id=0 file=\"" + pageName + "\"\n";
    f += "chars count=" + std::to_string(cells.size()) + "\n";
    for (const Cell& c : cells) {
        bool blank = c.g.width == 0 || c.g.height == 0;
        int w = blank ? 0 : c.pic.width(), h = blank ? 0 : c.pic.height();
        // Both offsets step back by the pad so the body, not the rim, lands on the glyph's place.
        // With an ascent of 30, a top of 22 and a pad of 3, yoffset is 5.
        int xoff = blank ? 0 : c.g.left - pad;
        int yoff = blank ? 0 : asc - c.g.top - pad;
        f += "char id=" + std::to_string(c.id) + " x=" + std::to_string(c.x) +
             " y=" + std::to_string(c.y) + " width=" + std::to_string(w) +
             " height=" + std::to_string(h) + " xoffset=" + std::to_string(xoff) +
             " yoffset=" + std::to_string(yoff) + " xadvance=" + std::to_string(c.g.advance + 1) +
             " page=0 chnl=15\n";
    }
    f += "kernings count=0\n";
    return out;
}

}  // namespace assetgen
