/*
 * Turns drawn pictures into sheet frames, packs them into one texture and writes the property list
 * that describes it. Trimming records where the visible part sat on its canvas, as an offset
 * between centres with y up. Packing stores each frame's texture position in the frame itself, so
 * packSheet must run before sheetPlist, which prints those positions.
 */
#include "sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "trellis/services/xml_text.h"

namespace assetgen {

SheetFrame trimOnCanvas(const std::string& name, const Image& drawn, int left, int bottom, int cw,
                        int ch) {
    SheetFrame f;
    f.name = name;
    f.sourceWidth = cw;
    f.sourceHeight = ch;
    int bx, by, bw, bh;
    drawn.opaqueBounds(bx, by, bw, bh);
    // The single pixel gives an empty picture a real size, so it can be packed and listed like the
    // others.
    if (bw == 0) {  // nothing drawn: keep one transparent pixel at the centre
        bx = drawn.width() / 2;
        by = drawn.height() / 2;
        bw = bh = 1;
    }
    f.pixels = drawn.crop(bx, by, bw, bh);
    // Trimmed rectangle on the canvas, y up: x from left + bx, top edge at bottom + h - by.
    float centreX = static_cast<float>(left + bx) + bw * 0.5f;
    // Rows count downwards, canvas heights upwards. A 40 x 40 drawing at left 10, bottom 20 with
    // bounds (5, 5, 20, 10) has its centre at x = 15 + 10 = 25 and y = 55 - 5 = 50. On a 100 x 100
    // canvas the offset is (-25, 0).
    float centreY = static_cast<float>(bottom + drawn.height() - by) - bh * 0.5f;
    f.offsetX = centreX - cw * 0.5f;
    f.offsetY = centreY - ch * 0.5f;
    return f;
}

SheetFrame untrimmed(const std::string& name, const Image& drawn) {
    SheetFrame f;
    f.name = name;
    f.pixels = drawn;
    // The picture is its own canvas, so transparent borders stay in the texture.
    f.sourceWidth = drawn.width();
    f.sourceHeight = drawn.height();
    return f;
}

namespace {

// Shelf packing in the given width; returns the height used, or -1 if a frame is too wide.
int shelfPack(std::vector<SheetFrame*>& order, int width) {
    const int pad = 2;
    int x = pad, y = pad, shelf = 0;
    for (SheetFrame* f : order) {
        int w = f->pixels.width(), h = f->pixels.height();
        if (w + 2 * pad > width) return -1;
        // Starts a new shelf below the tallest frame of the current one. At width 128, two 60-wide
        // frames stand at x = 2 and 64; a third would start at 126 and wraps.
        if (x + w + pad > width) {
            x = pad;
            y += shelf + pad;
            shelf = 0;
        }
        // Each trial width overwrites these positions, so the last run must be the one packSheet
        // accepts.
        f->texX = x;
        f->texY = y;
        x += w + pad;
        shelf = std::max(shelf, h);
    }
    return y + shelf + pad;
}

}  // namespace

Image packSheet(std::vector<SheetFrame>& frames) {
    std::vector<SheetFrame*> order;
    for (SheetFrame& f : frames) order.push_back(&f);
    // Tall frames first, so shelves hold similar heights and waste less space. Sorting pointers
    // leaves the caller's frame order alone, and names break ties in height.
    std::stable_sort(order.begin(), order.end(), [](const SheetFrame* a, const SheetFrame* b) {
        if (a->pixels.height() != b->pixels.height())
            return a->pixels.height() > b->pixels.height();
        return a->name < b->name;
    });
    int width = 0, height = -1;
    for (int w = 128; w <= 4096; w *= 2) {
        height = shelfPack(order, w);
        // Takes the first width that is at least the height. 2048 is accepted even if the result
        // is taller, so 4096 is tried only when a frame is too wide for 2048.
        if (height > 0 && (height <= w || w == 2048)) {
            width = w;
            break;
        }
    }
    // An empty image tells the caller that the frames do not fit.
    if (width == 0 || height <= 0 || height > 4096) return {};
    // Rounds up to a multiple of 4, so 333 becomes 336. 4096 is itself a multiple, so the limit
    // still holds.
    height = (height + 3) / 4 * 4;
    Image tex(width, height);
    for (const SheetFrame& f : frames) {
        for (int y = 0; y < f.pixels.height(); ++y) {
            // Copies whole rows at four bytes a pixel, alpha included, without blending.
            std::copy_n(f.pixels.at(0, y), f.pixels.width() * 4, tex.at(f.texX, f.texY + y));
        }
    }
    return tex;
}

std::string formatNumber(float v) {
    char buf[64];
    // Nearly whole values print as integers, so 12.00004 gives "12" and a tiny negative gives "0".
    // Others lose their trailing zeros: -12.5 goes from "-12.500" to "-12.5".
    if (std::fabs(v - std::round(v)) < 1e-4f) {
        std::snprintf(buf, sizeof buf, "%ld", std::lround(v));
    } else {
        std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
        std::string s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        return s;
    }
    return buf;
}

std::string sheetPlist(const std::vector<SheetFrame>& frames, const std::string& textureName,
                       int textureWidth, int textureHeight) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>frames</key>\n\t<dict>\n";
    for (const SheetFrame& f : frames) {
        // Escaped so that a name with '&' or '<' still gives valid XML.
        s += "\t\t<key>" + trellis::xmlEscaped(f.name) + "</key>\n\t\t<dict>\n";
        s += "\t\t\t<key>frame</key>\n\t\t\t<string>{{" + std::to_string(f.texX) + "," +
             std::to_string(f.texY) + "},{" + std::to_string(f.pixels.width()) + "," +
             std::to_string(f.pixels.height()) + "}}</string>\n";
        s += "\t\t\t<key>offset</key>\n\t\t\t<string>{" + formatNumber(f.offsetX) + "," +
             formatNumber(f.offsetY) + "}</string>\n";
        // The packer places frames upright only.
        s += "\t\t\t<key>rotated</key>\n\t\t\t<false/>\n";
        // The trimmed rectangle's top left corner on the canvas, y down, hence the minus before
        // offsetY. A 20 x 10 frame with offset (-25, 0) on a 100 x 100 canvas gives (15, 45).
        s += "\t\t\t<key>sourceColorRect</key>\n\t\t\t<string>{{" +
             formatNumber(f.sourceWidth * 0.5f + f.offsetX - f.pixels.width() * 0.5f) + "," +
             formatNumber(f.sourceHeight * 0.5f - f.offsetY - f.pixels.height() * 0.5f) + "},{" +
             std::to_string(f.pixels.width()) + "," + std::to_string(f.pixels.height()) +
             "}}</string>\n";
        s += "\t\t\t<key>sourceSize</key>\n\t\t\t<string>{" + std::to_string(f.sourceWidth) + "," +
             std::to_string(f.sourceHeight) + "}</string>\n\t\t</dict>\n";
    }
    s += "\t</dict>\n\t<key>metadata</key>\n\t<dict>\n";
    s += "\t\t<key>format</key>\n\t\t<integer>2</integer>\n";
    s += "\t\t<key>realTextureFileName</key>\n\t\t<string>" + trellis::xmlEscaped(textureName) +
         "</string>\n";
    s += "\t\t<key>size</key>\n\t\t<string>{" + std::to_string(textureWidth) + "," +
         std::to_string(textureHeight) + "}</string>\n";
    s += "\t\t<key>textureFileName</key>\n\t\t<string>" + trellis::xmlEscaped(textureName) +
         "</string>\n\t</dict>\n</dict>\n</plist>\n";
    return s;
}

}  // namespace assetgen
