// The level map's fixed buttons (help, share, more apps) must leave every level's button, number
// and stars visible at the scroll offsets the map opens at, and a fresh game's map shows level 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "layout.h"
#include "test_support.h"

using namespace assetgen;
using namespace assetgen_test;

namespace {

struct Rect {
    float x0, y0, x1, y1;
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

Rect around(float cx, float cy, float w, float h) {
    return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

// Screen points of a 720 x 1280 view: a design position (x, y) stands at (x - 24, 1.25 y).
Rect fixedButton(const Picture& p) {
    return around(p.cx - 24.f, p.cy * 1.25f, float(p.width), float(p.height));
}

struct Offset {
    const char* name;
    float x, y;
};

// The reset offset and the bottom (the map scrolled to level 1, as after the first win).
const Offset kOffsets[] = {{"reset", -180.f, -200.f}, {"bottom", 0.f, 0.f}};

TEST(MapBar, FixedButtonsCoverNoLevelAtTheMapsOffsets) {
    std::string err;
    auto layout = parseLayout(readText(layoutFile()), err);
    ASSERT_TRUE(layout) << err;
    std::vector<std::pair<std::string, Rect>> fixed;
    for (const char* name : {"p4-01.png", "p4-03.png", "p4-07.png"}) {
        const Picture* p = layout->picture(name);
        ASSERT_NE(p, nullptr) << name;
        fixed.emplace_back(name, fixedButton(*p));
    }
    const Picture* stars = layout->picture("p3-08-04.png");
    ASSERT_NE(stars, nullptr);
    for (int n = 1; n <= 105; ++n) {
        char frame[32];
        std::snprintf(frame, sizeof frame, "p3-%02d-%02d.png", (n - 1) / 15 + 1, (n - 1) % 15 + 1);
        const Picture* b = layout->picture(frame);
        ASSERT_NE(b, nullptr) << frame;
        // The upper map picture covers the content from y = 1999.
        const float contentY = b->cy + (b->ref == "upper" ? 1999.f : 0.f);
        for (const Offset& o : kOffsets) {
            const float x = b->cx + o.x, y = contentY + o.y;
            const std::pair<const char*, Rect> parts[] = {
                {"button", around(x, y, 2.f * float(b->width), 2.f * float(b->height))},
                {"number", around(x, y, 0.6f * 32.f * 3.f, 0.6f * 32.f)},
                {"stars",
                 around(x, y - float(b->height), float(stars->width), float(stars->height))},
            };
            for (const auto& [fname, f] : fixed)
                for (const auto& [part, r] : parts)
                    EXPECT_FALSE(f.overlaps(r)) << fname << " covers the " << part << " of level "
                                                << n << " at the " << o.name << " offset";
        }
    }
}

TEST(MapBar, FirstRowShowsAtTheResetOffset) {
    // A fresh game opens the map at the reset offset: level 1 and the rest of the first row show
    // whole, buttons, numbers and stars, inside the view and clear of the fixed buttons' row.
    std::string err;
    auto layout = parseLayout(readText(layoutFile()), err);
    ASSERT_TRUE(layout) << err;
    const Picture* stars = layout->picture("p3-08-04.png");
    const Picture* help = layout->picture("p4-01.png");
    ASSERT_NE(stars, nullptr);
    ASSERT_NE(help, nullptr);
    const Rect view{0.f, fixedButton(*help).y1, 720.f, 1280.f};
    const Offset& reset = kOffsets[0];
    for (int n = 1; n <= 5; ++n) {
        char frame[32];
        std::snprintf(frame, sizeof frame, "p3-01-%02d.png", n);
        const Picture* b = layout->picture(frame);
        ASSERT_NE(b, nullptr) << frame;
        ASSERT_EQ(b->ref, "lower") << frame;
        const float x = b->cx + reset.x, y = b->cy + reset.y;
        const Rect button = around(x, y, 2.f * float(b->width), 2.f * float(b->height));
        const Rect star =
            around(x, y - float(b->height), float(stars->width), float(stars->height));
        for (const Rect& r : {button, star}) {
            EXPECT_GE(r.x0, view.x0) << "level " << n;
            EXPECT_LE(r.x1, view.x1) << "level " << n;
            EXPECT_GE(r.y0, view.y0) << "level " << n;
            EXPECT_LE(r.y1, view.y1) << "level " << n;
        }
    }
}

}  // namespace
