// Preview pictures for reviewers: a contact sheet of every frame, and each screen drawn with
// its pictures where the game puts them on a 720 x 1280 frame.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "generator.h"
#include "looks.h"
#include "text.h"

namespace assetgen {

namespace {

// The reference device: a 720 x 1280 frame showing the 768 x 1280 design from x = 24.
constexpr float kViewX = 24, kFrameW = 720, kFrameH = 1280;
// The content rectangle of the screen canvas, mapped onto the whole visible area.
constexpr float kContentX = 24, kContentY = 0, kContentW = 720, kContentH = 1024;

// Only pictures get an entry, under their item name, so a board or a text cannot serve as a
// reference. The position is stored after any map conversion, and a picture used twice replaces
// its earlier entry.
struct Placed {
    float x = 0, y = 0;  // design coordinates, y up: where the node stands
    float w = 0, h = 0;  // its content size
};

// The first match in sheet order wins. The pointer leads into the sheet set, which must stay
// unchanged while it is used.
const SheetFrame* findFrame(const SheetSet& sheets, const std::string& name) {
    for (const auto& [sheet, frames] : sheets) {
        for (const SheetFrame& f : frames) {
            if (f.name == name) return &f;
        }
    }
    return nullptr;
}

// The design position of a frame: the canvas centre moved by the trim offset.
void designPosition(const SheetFrame& f, float& x, float& y) {
    // A 768 x 1024 canvas with offset (100, -50) gives (484, 462).
    x = f.sourceWidth * 0.5f + f.offsetX;
    y = f.sourceHeight * 0.5f + f.offsetY;
}

Image tinted(const Image& src, const int tint[3]) {
    // A white tint changes nothing, so the pixel loop is skipped.
    if (tint[0] == 255 && tint[1] == 255 && tint[2] == 255) return src;
    Image out = src;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            uint8_t* p = out.at(x, y);
            // Only the three colour bytes are scaled and alpha stays as it is. The product is
            // computed as int before the division, so it cannot overflow a byte: 200 with tint 128
            // gives 25600 / 255 = 100.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * tint[c] / 255);
        }
    }
    return out;
}

// Map content coordinates to design coordinates of the view: the content offset of the map
// view, or, zoomed out, the whole map scaled and centred on the frame.
void mapToView(const Screen& screen, float& x, float& y) {
    // At zoom 0.5 the 1128 units of width take 564, leaving 78 on each side of the 720 frame, so x
    // = 564 lands at 24 + 78 + 282 = 384, the middle. The map offsets count only at zoom 1.
    if (screen.zoom != 1) {
        x = kViewX + (kFrameW - 1128 * screen.zoom) / 2 + x * screen.zoom;
        y = y * screen.zoom;
        return;
    }
    x += screen.mapDx + kViewX;
    y += screen.mapDy;
}

// Faces of the bitmap fonts by file name, opened once for all screens.
using FaceCache = std::map<std::string, std::unique_ptr<Font>>;

// Draws the items in list order, so later ones cover earlier ones and a reference must come before
// the item that uses it. On failure it returns false with error set, and the frame holds whatever
// was drawn up to then.
bool drawScreen(const Layout& layout, const SheetSet& sheets, const Screen& screen,
                const std::string& fontDir, FaceCache& faces, Image& frame, std::string& error) {
    frame = Image(static_cast<int>(kFrameW), static_cast<int>(kFrameH));
    frame.fill(rgb(0x202020));
    std::map<std::string, Placed> placed;
    // Turns y-up design coordinates into y-down frame pixels: (24, 1280) becomes the top left
    // corner and (384, 640) the middle (360, 640).
    auto toFrame = [](float x, float y, float& fx, float& fy) {
        fx = x - kViewX;
        fy = kFrameH - y;
    };
    // Added to the height of map pictures whose reference is "upper"; a canvas 2000 high gives
    // 1999. It stays 0 when the layout has no "map" canvas.
    float upperBase = 0;
    if (const Canvas* c = layout.canvas("map")) upperBase = 3999.0f - static_cast<float>(c->height);
    for (const ScreenItem& it : screen.items) {
        // Returns false so that a caller can set the message and leave drawScreen in one
        // statement.
        auto fail = [&](const std::string& why) {
            error = "screen " + screen.name + ", line " + std::to_string(it.line) + ": " + why;
            return false;
        };
        float x = 0, y = 0;
        bool mapItem = false;
        if (it.kind == ScreenItem::Board) {
            const SheetFrame* cell = findFrame(sheets, "p7-01.png");
            if (!cell) return fail("no cell picture p7-01.png");
            float w = static_cast<float>(cell->pixels.width()),
                  h = static_cast<float>(cell->pixels.height());
            int n = it.boardSize;
            // Centres the grid on (384, 569), starting at the top left cell. With n = 9 and
            // 70-pixel cells, x0 is 384 - 280 = 104 and the last column stands at 664. Rows
            // subtract from y because y points up.
            float x0 = 384 - (n - 1) * w / 2, y0 = 569 + (n - 1) * h / 2;
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    float fx, fy;
                    toFrame(x0 + c * w, y0 - r * h, fx, fy);
                    frame.drawScaled(cell->pixels, fx, fy, 1);
                    // A fixed sample board: fruits of six kinds, a few specials, props and ice.
                    int kind = (r * 5 + c * 3 + (r * c) % 4) % 7;
                    // The remainder is 0 to 6, so one digit is enough: names run from p7-02 to
                    // p7-08. Row 1, column 2 gives (5 + 6 + 2) % 7 = 6, hence p7-08.
                    std::string name = "p7-0" + std::to_string(kind + 2) + ".png";
                    // Counted row by row. A small board just lacks the later specials: with n = 5
                    // the last number is 24, so only 10 and 20 are replaced.
                    int cellNo = r * n + c;
                    if (cellNo == 10) name = "p30-0" + std::to_string(kind + 1) + ".png";
                    if (cellNo == 20) name = "p31-0" + std::to_string(kind + 1) + ".png";
                    if (cellNo == 30) name = "p32-0" + std::to_string(kind + 1) + ".png";
                    if (cellNo == 40) name = "p33-0" + std::to_string(kind + 1) + ".png";
                    if (cellNo == 50) name = "p8-06.png";
                    if (cellNo == 60) name = "p8-04.png";
                    // A missing piece or ice picture is skipped, while a missing cell picture
                    // fails the screen, since the grid spacing comes from its size.
                    if (const SheetFrame* f = findFrame(sheets, name))
                        frame.drawScaled(f->pixels, fx, fy, 1);
                    // Picks cells 5, 18, 31 and so on, and 3, 20, 37 and so on. Odd numbers take
                    // p7-14 and even ones p7-15.
                    if (cellNo % 13 == 5 || cellNo % 17 == 3) {
                        const SheetFrame* ice =
                            findFrame(sheets, cellNo % 2 ? "p7-14.png" : "p7-15.png");
                        if (ice) frame.drawScaled(ice->pixels, fx, fy, 1);
                    }
                }
            }
            continue;
        }
        Placed ref;
        // Resolved before the kinds part, so texts and pictures share it. An unknown reference
        // fails even if the item also has an explicit position.
        if (it.hasNear) {
            auto r = placed.find(it.nearRef);
            if (r == placed.end()) return fail("'" + it.nearRef + "' is not on this screen yet");
            ref = r->second;
        }
        if (it.kind == ScreenItem::Text) {
            if (it.hasAt) {
                x = it.x;
                y = it.y;
                // Explicit positions on a map screen are content coordinates and still need
                // mapToView. Positions taken from a reference were converted when it was placed,
                // and converting them again would shift them twice.
                mapItem = screen.map;
            } else if (it.hasNear) {
                // The fractions count from where the reference stands: at x = 384 with width 200,
                // fx = 0.5 gives 484 before dx is added.
                x = ref.x + it.fx * ref.w + it.dx;
                y = ref.y + it.fy * ref.h + it.dy;
            } else {
                return fail("text needs at or near");
            }
            if (mapItem) mapToView(screen, x, y);
            const FontSpec* fs = nullptr;
            // The loop does not stop at a match, so the last font of that name wins.
            for (const FontSpec& f : layout.fonts) fs = f.name == it.name ? &f : fs;
            if (!fs) return fail("unknown font " + it.name);
            // A reference to the cache slot: the first use of a face fills it, and later texts and
            // screens reuse the opened font.
            std::unique_ptr<Font>& face = faces[fs->face];
            if (!face) face = std::make_unique<Font>(fontDir + "/" + fs->face);
            if (!face->ok()) return fail("cannot open the font face " + fs->face);
            TextStyle st;
            // The fraction is cut off: size 24 at scale 0.8 gives 19.
            st.size = static_cast<int>(fs->size * it.scale);
            st.width = std::clamp(paramNum(fs->params, "width", 1.0f), 0.25f, 1.0f);
            // Packs the tint as 0xRRGGBB, so 255, 128, 0 becomes 0xff8000. Equal top and bottom
            // colours give a plain fill.
            st.top = st.bottom =
                rgb(static_cast<uint32_t>((it.tint[0] << 16) | (it.tint[1] << 8) | it.tint[2]));
            st.outline = rgb(0x2a1a10, 0.9f);
            st.outlineWidth =
                paramNum(fs->params, "outline", std::max(1.0f, st.size / 16.0f)) * it.scale;
            Image t = renderText(*face, it.text, st);
            float fx, fy;
            toFrame(x, y, fx, fy);
            // Drawn at scale 1 because the item's scale already went into the font size.
            frame.drawScaled(t, fx, fy, 1, it.alpha);
            continue;
        }
        const Picture* pic = layout.picture(it.name);
        const SheetFrame* f = findFrame(sheets, it.name);
        // Both are needed: the layout entry says how to place the picture, the frame holds its
        // pixels and trim offset.
        if (!pic || !f) return fail("no frame " + it.name);
        float dx = 0, dy = 0;
        designPosition(*f, dx, dy);
        bool untrimmedDraw = false;
        if (it.hasAt) {
            x = it.x;
            y = it.y;
            mapItem = screen.map;
        } else if (it.hasNear) {
            x = ref.x + it.fx * ref.w + it.dx;
            y = ref.y + it.fy * ref.h + it.dy;
        } else {
            switch (pic->placement) {
                case Placement::Pos:
                    // Stretches the content rectangle over the visible area. The widths are equal,
                    // so x comes out as dx, while y grows by 1280 / 1024: a design height of 512
                    // lands at 640.
                    x = kViewX + kFrameW * (dx - kContentX) / kContentW;
                    y = kFrameH * (dy - kContentY) / kContentH;
                    break;
                case Placement::Rel: {
                    auto r = placed.find(pic->ref);
                    const SheetFrame* rf = findFrame(sheets, pic->ref);
                    if (r == placed.end() || !rf)
                        return fail("'" + pic->ref + "' is not on this screen before " + it.name);
                    float rx, ry;
                    designPosition(*rf, rx, ry);
                    // Keeps the distance the two pictures have in the design. If the reference was
                    // designed at 300 but stands at 324, a picture designed at 350 goes to 374.
                    x = r->second.x + dx - rx;
                    y = r->second.y + dy - ry;
                    break;
                }
                case Placement::Centre:
                    x = 384;
                    y = 640;
                    // Here x and y are the centre of the whole canvas, so the trim offset must be
                    // added when drawing. The other placements taken from the design already
                    // include it.
                    untrimmedDraw = true;
                    break;
                case Placement::Map:
                    x = dx;
                    y = dy + (pic->ref == "upper" ? upperBase : 0);
                    // Design positions on the map are content coordinates, so they are converted
                    // whatever screen.map says.
                    mapItem = true;
                    break;
                case Placement::Code:
                    return fail(it.name + " is placed by the game: give at or near");
            }
        }
        float drawScale = it.scale;
        if (mapItem) {
            // Must come before the entry in placed, so that items placed near this one get view
            // coordinates.
            mapToView(screen, x, y);
            drawScale *= screen.zoom;
        }
        // A centred picture records its full canvas size, the others their trimmed size.
        float w = static_cast<float>(untrimmedDraw ? f->sourceWidth : f->pixels.width());
        float h = static_cast<float>(untrimmedDraw ? f->sourceHeight : f->pixels.height());
        placed[it.name] = {x, y, w, h};
        // The node turns about its centre, and the trimmed picture's offset with it (y up).
        const float a = it.rotation * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
        const float ox = untrimmedDraw ? f->offsetX : 0, oy = untrimmedDraw ? f->offsetY : 0;
        // Positive angles turn clockwise with y up: at 90 degrees an offset of (10, 0) becomes (0,
        // -10). The turn is done before toFrame flips y.
        float cx = x + ox * c + oy * s, cy = y - ox * s + oy * c;
        float fx, fy;
        toFrame(cx, cy, fx, fy);
        frame.drawScaled(tinted(f->pixels, it.tint), fx, fy, drawScale, it.alpha, it.rotation);
    }
    return true;
}

// Lists the frames in the layout's sheet order. The vectors all and sheetOf run in parallel: the
// same index gives a frame and the name of its sheet.
Image contactSheet(const Layout& layout, const SheetSet& sheets, const Font& font) {
    const int cell = 150, label = 34, cols = 12;
    std::vector<const SheetFrame*> all;
    std::vector<std::string> sheetOf;
    for (const std::string& s : layout.sheets) {
        for (const SheetFrame& f : sheets.at(s)) {
            all.push_back(&f);
            sheetOf.push_back(s);
        }
    }
    // Rounds up so that a partly filled last row gets its space: 25 frames give 36 / 12 = 3 rows.
    int rows = static_cast<int>((all.size() + cols - 1) / cols);
    Image img(cols * cell, rows * (cell + label));
    img.fill(rgb(0x3b3f4a));
    TextStyle st;
    st.size = 12;
    st.outlineWidth = 0;
    st.top = st.bottom = rgb(0xffffff);
    TextStyle small = st;
    small.size = 10;
    small.top = small.bottom = rgb(0xb8c0d0);
    for (size_t i = 0; i < all.size(); ++i) {
        // Frame 14 goes to column 2 of row 1, with its corner at (300, 184).
        int cx = static_cast<int>(i % cols) * cell,
            cy = static_cast<int>(i / cols) * (cell + label);
        // A checker board shows transparency.
        for (int y = 0; y < cell - 8; ++y) {
            for (int x = 0; x < cell - 8; ++x) {
                bool dark = ((x / 10) + (y / 10)) % 2;
                img.blend(cx + 4 + x, cy + 4 + y, dark ? rgb(0x6a6f7a) : rgb(0x8a8f9a), 1);
            }
        }
        const Image& p = all[i]->pixels;
        // Only shrinks: a longest side of 276 gives 138 / 276 = 0.5, while small pictures keep
        // their own size.
        float s = std::min(1.0f, static_cast<float>(cell - 12) /
                                     static_cast<float>(std::max(p.width(), p.height())));
        img.drawScaled(p, cx + cell / 2.0f, cy + cell / 2.0f - 2, s);
        drawText(img, font, all[i]->name, st, cx + cell / 2.0f, cy + cell + 6.0f, 0, cell - 6);
        drawText(img, font,
                 sheetOf[i] + "  " + std::to_string(p.width()) + "x" + std::to_string(p.height()),
                 small, cx + cell / 2.0f, cy + cell + 22.0f, 0, cell - 6);
    }
    return img;
}

}  // namespace

// Writes the contact sheet first, then one picture per screen, and stops at the first failure.
// Pictures written before that stay on disk.
bool writePreviews(const Layout& layout, const SheetSet& sheets, const std::string& fontDir,
                   const std::string& dir, std::string& error) {
    Font font(fontDir + "/DejaVuSans-Bold.ttf");
    if (!font.ok()) {
        error = "cannot open the preview font";
        return false;
    }
    if (!writePng(contactSheet(layout, sheets, font), dir + "/contact_sheet.png")) {
        error = "cannot write the contact sheet";
        return false;
    }
    // Lives outside the loop so that a font face used on several screens is opened once.
    FaceCache faces;
    for (const Screen& s : layout.screens) {
        Image frame;
        // drawScreen has already set the message, with the screen and line.
        if (!drawScreen(layout, sheets, s, fontDir, faces, frame, error)) return false;
        if (!writePng(frame, dir + "/screen_" + s.name + ".png")) {
            error = "cannot write the picture of screen " + s.name;
            return false;
        }
    }
    return true;
}

}  // namespace assetgen
