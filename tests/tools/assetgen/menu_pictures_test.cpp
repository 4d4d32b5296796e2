// Checks on the drawn pictures of the title, help and shop pages: button captions keep the one
// size of their kind of button and stay clear of the button's edges and icon, and the help page's
// first picture keeps its drawing in the part of it that the page shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "image.h"
#include "layout.h"
#include "looks.h"
#include "test_support.h"

using namespace assetgen;
using namespace assetgen_test;

namespace {

/// Pixel box [x0, x1) x [y0, y1), image rows top to bottom.
struct Box {
    int x0, y0, x1, y1;
};

/// The box of the pixels where two pictures of one size differ; nullopt when they are equal.
std::optional<Box> changed(const Image& a, const Image& b) {
    std::optional<Box> box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (std::equal(a.at(x, y), a.at(x, y) + 4, b.at(x, y))) continue;
            if (!box) box = Box{x, y, x + 1, y + 1};
            box->x0 = std::min(box->x0, x);
            box->y0 = std::min(box->y0, y);
            box->x1 = std::max(box->x1, x + 1);
            box->y1 = std::max(box->y1, y + 1);
        }
    }
    return box;
}

// The layout description and the caption fonts, to draw its pictures as the generator does.
struct Drawing {
    Drawing() {
        std::string err;
        layout = loadLayout(layoutFile(), err);
        EXPECT_TRUE(layout) << err;
        EXPECT_TRUE(bold.ok() && condensed.ok()) << "no caption fonts in " << fontDir();
    }
    bool ready() const { return layout && bold.ok() && condensed.ok(); }
    Image draw(const Picture& p) const {
        LookContext ctx{bold, condensed, *layout};
        std::string err;
        Image img = drawPicture(p, ctx, err);
        EXPECT_TRUE(err.empty()) << p.name << ": " << err;
        return img;
    }
    std::optional<Layout> layout;
    Font bold{fontDir() + "/DejaVuSans-Bold.ttf"};
    Font condensed{fontDir() + "/DejaVuSansCondensed-Bold.ttf"};
};

// One kind of button: its caption size and its buttons.
struct ButtonKind {
    const char* kind;
    int size;
    std::vector<const char*> buttons;
};

const ButtonKind kKinds[] = {
    {"the start button", 56, {"p1-03.png"}},
    {"the buttons with an icon", 40, {"p1-04.png", "p1-05.png", "p34-04.png"}},
    {"the shop's item buttons",
     28,
     {"p19-02.png", "p19-03.png", "p19-04.png", "p19-05.png", "p19-06.png", "p19-07.png",
      "p19-08.png"}},
};

TEST(MenuPictures, ButtonCaptionsKeepTheSizeOfTheirKindClearOfEdgesAndIcon) {
    Drawing d;
    ASSERT_TRUE(d.ready());
    for (const ButtonKind& kind : kKinds) {
        for (const char* name : kind.buttons) {
            SCOPED_TRACE(std::string(name) + ", " + kind.kind);
            const Picture* p = d.layout->picture(name);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->look, "button");
            EXPECT_EQ(paramNum(p->params, "size", 0), kind.size);

            // The caption is what the text adds to the picture, the icon what it adds to the
            // bare button. A blank caption (one space) draws nothing but keeps the places of
            // the icon and the caption as they are with text.
            Picture noText = *p;
            noText.params["text"] = " ";
            Picture bare = noText;
            bare.params["icon"] = "";
            std::optional<Box> caption = changed(d.draw(*p), d.draw(noText));
            std::optional<Box> icon = changed(d.draw(noText), d.draw(bare));
            ASSERT_TRUE(caption);

            // Drawn at its size: as wide as on a button with room to spare (nothing shrunk it).
            Picture roomy = *p;
            roomy.width = p->width * 3;
            Picture roomyNoText = roomy;
            roomyNoText.params["text"] = " ";
            std::optional<Box> free = changed(d.draw(roomy), d.draw(roomyNoText));
            ASSERT_TRUE(free);
            EXPECT_NEAR(caption->x1 - caption->x0, free->x1 - free->x0, 1);
            EXPECT_NEAR(caption->y1 - caption->y0, free->y1 - free->y0, 1);

            // Clear of the ends by 0.3 of the height and of the top and bottom by 0.15; the
            // icon, when there is one, stays 0.15 of the height away.
            const float h = static_cast<float>(p->height);
            EXPECT_GE(caption->x0, 0.3f * h);
            EXPECT_LE(caption->x1, p->width - 0.3f * h);
            EXPECT_GE(caption->y0, 0.15f * h);
            EXPECT_LE(caption->y1, h - 0.15f * h);
            if (!paramStr(p->params, "icon", "").empty()) {
                ASSERT_TRUE(icon);
                EXPECT_GE(caption->x0 - icon->x1, 0.15f * h);
            }
        }
    }
}

TEST(MenuPictures, FirstHelpPictureDrawsOnlyWhereTheHelpPageShowsIt) {
    Drawing d;
    ASSERT_TRUE(d.ready());
    // The help page centres this picture on the view's height in a 1400-point column whose
    // top shows first; the view is at most the design height (1280) high, so the picture's
    // rows above 1400 - (1280 - height / 2) never show. The drawing starts under them, close
    // enough that the panel begins at the top of the screen.
    const Picture* p = d.layout->picture("p34-02.png");
    ASSERT_NE(p, nullptr);
    const int hidden = p->height / 2 + 1280 - 1400;
    EXPECT_EQ(paramNum(p->params, "top", 0), hidden);
    Image img = d.draw(*p);
    int bx = 0, by = 0, bw = 0, bh = 0;
    img.opaqueBounds(bx, by, bw, bh);
    ASSERT_GT(bh, 0);
    EXPECT_GE(by, hidden);
    EXPECT_LE(by, hidden + 24);
    EXPECT_GE(by + bh, p->height - 2);
}

}  // namespace
