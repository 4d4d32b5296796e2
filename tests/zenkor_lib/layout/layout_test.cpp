// Anchored positions, canvas-to-screen mapping and the layout settings on several screens.
#include <gtest/gtest.h>

#include <string>

#include "headless/headless_driver.h"
#include "layout/zen_layout.h"
#include "sheet_fixture.h"
#include "support/zen_init.h"
#include "trellis/core/node.h"
#include "trellis/render/texture.h"
#include "trellis/services/message_box.h"

namespace {

using pomaria::host::HeadlessDriver;

// Compares the layout functions with values worked out independently for several frames, design
// sizes and settings. A test creates a HeadlessDriver for its frame, applies settings and then
// queries; a new driver starts again from the defaults, which lets the loops reuse one test body.
// The message box and the default texture format outlive the drivers, so the fixture resets them
// around each test.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        trellis::headlessMessageBox().clear();
        trellis::headlessMessageBox().setEcho(false);
    }
    void TearDown() override {
        trellis::headlessMessageBox().setEcho(true);
        trellis::Texture::setDefaultPixelFormat(trellis::PixelFormat::RGBA8888);
    }
};

// One screen: its frame and the visible part of the 768 x 1280 no-border design it shows.
struct Screen {
    const char* name;
    trellis::Size frame;
    // The no-border scale is the larger of width / 768 and height / 1280, and the overflow is
    // cropped equally on both sides. For 1280 x 720 the scale is 5/3, so 720 / (5/3) = 432 points
    // of height remain, starting at (1280 - 432) / 2 = 424.
    trellis::Rect visible;  // design points
};

// 720 x 1280 and 1080 x 1920 crop the design's width to 720; the wide 1280 x 720 frame keeps
// the whole width (scale 5/3) and crops the height to 432.
const Screen kScreens[] = {
    {"720x1280", {720.f, 1280.f}, {24.f, 0.f, 720.f, 1280.f}},
    {"1080x1920", {1080.f, 1920.f}, {24.f, 0.f, 720.f, 1280.f}},
    {"1280x720", {1280.f, 720.f}, {0.f, 424.f, 768.f, 432.f}},
};

// One anchor with its functions. The two fractions give its place in an area: 0 is the left or
// bottom edge, 0.5 the middle and 1 the right or top edge.
struct Code {
    const char* name;
    double fx, fy;
    trellis::Vec2 (*pos)(double, double);
    trellis::Vec2 (*posRelate)(double, double);
    trellis::Vec2 (*viewRelate)(double, double);
    trellis::Vec2 (*layer)(trellis::Size, double, double, trellis::Vec2);
    void (*anchor)(trellis::Node*);
};

// Pastes the code into the five function names, so lt yields zen_pos_lt, zen_pos_lt_relate,
// zen_view_lt_relate, zen_layer_lt and zen_anchor_lt. The values fill Code by position, so their
// order must follow its fields.
#define ZEN_CODE(c, fx, fy)                                                                  \
    {                                                                                        \
#c, fx, fy, zen_pos_##c, zen_pos_##c##_relate, zen_view_##c##_relate, zen_layer_##c, \
            zen_anchor_##c                                                                   \
    }
const Code kCodes[] = {
    ZEN_CODE(lt, 0, 1),   ZEN_CODE(lm, 0, 0.5),   ZEN_CODE(lb, 0, 0),
    ZEN_CODE(mt, 0.5, 1), ZEN_CODE(mm, 0.5, 0.5), ZEN_CODE(mb, 0.5, 0),
    ZEN_CODE(rt, 1, 1),   ZEN_CODE(rm, 1, 0.5),   ZEN_CODE(rb, 1, 0),
};
#undef ZEN_CODE

TEST_F(LayoutTest, VisibleAreaAndPositionAreaOnEachScreen) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        HeadlessDriver driver(s.frame);
        // No zen_init() is needed here, because asking for the visible area runs it.
        EXPECT_EQ(zen_view_origin().x, s.visible.origin.x);
        EXPECT_EQ(zen_view_origin().y, s.visible.origin.y);
        EXPECT_EQ(zen_view_width(), s.visible.size.width);
        EXPECT_EQ(zen_view_height(), s.visible.size.height);
        // With no maximum size set, the position area is the same as the visible area.
        EXPECT_EQ(zen_pos_width(), s.visible.size.width);
        EXPECT_EQ(zen_pos_height(), s.visible.size.height);
        EXPECT_EQ(zen_pos_origin().x, s.visible.origin.x);
        EXPECT_EQ(zen_pos_origin().y, s.visible.origin.y);
        EXPECT_EQ(zen_design_size().width, 768.f);
        EXPECT_EQ(zen_design_mm().y, 640.f);
        // Orientation follows the frame and not the design, which is upright in all of these
        // cases.
        EXPECT_EQ(zen_is_landscape(), s.frame.width >= s.frame.height);
    }
}

TEST_F(LayoutTest, NineAnchorsOnEachScreen) {
    for (const Screen& s : kScreens) {
        HeadlessDriver driver(s.frame);
        const trellis::Rect& v = s.visible;
        for (const Code& c : kCodes) {
            SCOPED_TRACE(std::string(s.name) + " " + c.name);
            const float x = v.origin.x + static_cast<float>(c.fx) * v.size.width;
            const float y = v.origin.y + static_cast<float>(c.fy) * v.size.height;
            EXPECT_FLOAT_EQ(c.pos(0, 0).x, x);
            EXPECT_FLOAT_EQ(c.pos(0, 0).y, y);
            // A design offset stretches with the position area; a relate offset does not.
            EXPECT_FLOAT_EQ(c.pos(10, 20).x, x + 10.f * v.size.width / 768.f);
            // On the 1280 x 720 frame an offset of 20 shrinks to 20 * 432 / 1280 = 6.75 points,
            // while the relate form below still moves by 20.
            EXPECT_FLOAT_EQ(c.pos(10, 20).y, y + 20.f * v.size.height / 1280.f);
            EXPECT_FLOAT_EQ(c.posRelate(10, 20).x, x + 10.f);
            EXPECT_FLOAT_EQ(c.posRelate(10, 20).y, y + 20.f);
            EXPECT_FLOAT_EQ(c.viewRelate(-3, 4).x, x - 3.f);
            EXPECT_FLOAT_EQ(c.viewRelate(-3, 4).y, y + 4.f);
            // This form works inside a given size and origin and ignores the screen. The top right
            // anchor gives 5 + 100 + 1 = 106 and 6 + 50 + 2 = 58.
            trellis::Vec2 layer = c.layer({100.f, 50.f}, 1, 2, {5.f, 6.f});
            EXPECT_FLOAT_EQ(layer.x, 5.f + static_cast<float>(c.fx) * 100.f + 1.f);
            EXPECT_FLOAT_EQ(layer.y, 6.f + static_cast<float>(c.fy) * 50.f + 2.f);

            trellis::Node* node = trellis::Node::create();
            // Switched on first, so that the later check proves the anchor function switches it
            // off.
            node->setIgnoreAnchorPointForPosition(true);
            c.anchor(node);
            EXPECT_EQ(node->anchorPoint().x, static_cast<float>(c.fx));
            EXPECT_EQ(node->anchorPoint().y, static_cast<float>(c.fy));
            EXPECT_FALSE(node->ignoresAnchorPointForPosition());
        }
    }
}

TEST_F(LayoutTest, CanvasPointsMapThroughTheContentRectangle) {
    struct Case {
        double x, y;
    };
    // Two corners of the content rectangle, its centre, an inner point and one outside it. The
    // last shows that the mapping extends past the rectangle without clamping.
    const Case points[] = {{24, 0}, {744, 1024}, {384, 512}, {684, 842}, {0, 1280}};
    for (const Screen& s : kScreens) {
        HeadlessDriver driver(s.frame);
        const trellis::Rect& v = s.visible;
        for (const Case& p : points) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(p.x) + "," +
                         std::to_string(p.y));
            trellis::Vec2 screen = zen_pos(p.x, p.y);
            // The rectangle starts at x = 24 and is 720 x 1024. On the 720 x 1280 screen, (684,
            // 842) maps to 24 + 720 * 660 / 720 = 684 and 1280 * 842 / 1024 = 1052.5.
            EXPECT_NEAR(screen.x, v.origin.x + v.size.width * (p.x - 24) / 720, 1e-3);
            EXPECT_NEAR(screen.y, v.origin.y + v.size.height * p.y / 1024, 1e-3);
        }
        // The content rectangle's corners are the position area's corners.
        EXPECT_FLOAT_EQ(zen_pos(24, 0).x, zen_pos_lb(0, 0).x);
        EXPECT_FLOAT_EQ(zen_pos(744, 1024).y, zen_pos_rt(0, 0).y);
        EXPECT_FLOAT_EQ(zen_pos(trellis::Vec2(744.f, 1024.f)).x, zen_pos_rt(0, 0).x);
        // The _at functions take fractions of the area, not canvas points.
        EXPECT_FLOAT_EQ(zen_pos_at(0.25, 0.75).x, v.origin.x + 0.25f * v.size.width);
        EXPECT_FLOAT_EQ(zen_view_at(1, 0.5).y, v.origin.y + 0.5f * v.size.height);
    }
}

TEST_F(LayoutTest, DefaultContentRectangleByDesignSize) {
    struct Case {
        trellis::Size design;
        bool old;
        trellis::Rect content;
    };
    // Designs of 768 x 1280 either way up get a rectangle centred across the width, for example
    // (1280 - 1024) / 2 = 128, and the old setting only lowers its height. The 640 x 960 design
    // uses its full size, and there the old setting changes nothing.
    const Case cases[] = {
        {{768.f, 1280.f}, false, {24.f, 0.f, 720.f, 1024.f}},
        {{768.f, 1280.f}, true, {24.f, 0.f, 720.f, 934.f}},
        {{1280.f, 768.f}, false, {128.f, 0.f, 1024.f, 720.f}},
        {{1280.f, 768.f}, true, {128.f, 0.f, 1024.f, 620.f}},
        {{640.f, 960.f}, false, {0.f, 0.f, 640.f, 960.f}},
        {{640.f, 960.f}, true, {0.f, 0.f, 640.f, 960.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.design.width) + (c.old ? " old" : ""));
        HeadlessDriver driver;
        // The design size and the old setting must both be in place before zen_init(), which
        // derives the rectangle from them.
        driver.director().setDesignResolution(c.design, trellis::ResolutionPolicy::NoBorder);
        if (c.old) zen_use_old_pos_rect();
        zen_init();
        trellis::Rect k = zen_get_content_rect();
        EXPECT_EQ(k.origin.x, c.content.origin.x);
        EXPECT_EQ(k.origin.y, c.content.origin.y);
        EXPECT_EQ(k.size.width, c.content.size.width);
        EXPECT_EQ(k.size.height, c.content.size.height);
    }
}

TEST_F(LayoutTest, AContentRectangleSetBeforeInitialisationIsKept) {
    HeadlessDriver driver;
    // Only the height differs from the unset value of -1. That is enough to count as set, and the
    // other fields are then left at -1 and not filled in.
    zen_set_content_rect(-1.f, -1.f, -1.f, 500.f);
    zen_init();
    EXPECT_EQ(zen_get_content_rect().size.height, 500.f);
    EXPECT_EQ(zen_get_content_rect().size.width, -1.f);
}

TEST_F(LayoutTest, AMaximumPositionSizeCentresTheArea) {
    HeadlessDriver driver;  // visible area 720 x 1280 at (24, 0)
    zen_set_max_pos_size(600.f, 800.f);
    zen_init();
    EXPECT_EQ(zen_pos_width(), 600.f);
    EXPECT_EQ(zen_pos_height(), 800.f);
    // The spare width is split evenly, (720 - 600) / 2 = 60, and added to the visible origin of
    // 24. The height leaves (1280 - 800) / 2 = 240.
    EXPECT_EQ(zen_pos_origin().x, 24.f + 60.f);
    EXPECT_EQ(zen_pos_origin().y, 240.f);
    zen_set_auto_max_pos_size();  // the automatic maximum is off now
    // An explicit maximum wins, so the call above leaves the 600 alone.
    EXPECT_EQ(zen_pos_width(), 600.f);
    // A maximum equal to the visible size keeps the visible value.
    zen_set_max_pos_size(720.f, 1280.f);
    EXPECT_EQ(zen_pos_origin().x, 24.f);
    EXPECT_EQ(zen_pos_height(), 1280.f);
}

TEST_F(LayoutTest, TheShowingBandLowersThePositionArea) {
    HeadlessDriver driver;  // 1280 pixels tall: band 100 pixels = 100 points
    zen_set_max_pos_size(720.f, 1000.f);
    // Without the band the spare height is halved: (1280 - 1000) / 2 = 140.
    EXPECT_EQ(zen_pos_origin().y, 140.f);
    zen_key_tips_set_show();
    EXPECT_TRUE(zen_key_tips_is_showing());
    EXPECT_EQ(zen_pos_origin().y, 90.f);  // (1280 - 100 - 1000) / 2
    EXPECT_EQ(zen_pos_height(), 1000.f);  // the size ignores the band
    // Switching the ad off also ends the key tips, and the area returns to its place without a
    // band.
    zen_ad_disable();
    EXPECT_FALSE(zen_key_tips_is_showing());
    EXPECT_EQ(zen_pos_origin().y, 140.f);
}

TEST_F(LayoutTest, BandHeightByFrameHeight) {
    struct Case {
        float frameHeight;
        float explicitHeight;
        float band;
    };
    // An explicit height of 0 leaves the choice to the frame height: 1024 gives 90 and the other
    // heights here give 100. A positive height is used as it is, even on a 1024 frame.
    const Case cases[] = {{1024.f, 0.f, 90.f},
                          {960.f, 0.f, 100.f},
                          {1136.f, 0.f, 100.f},
                          {1280.f, 0.f, 100.f},
                          {1024.f, 55.f, 55.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameHeight);
        HeadlessDriver driver({640.f, c.frameHeight});
        __zen_ad_set_height_in_win_size(c.explicitHeight);
        EXPECT_EQ(__zen_ad_get_height_in_win_size(), c.band);
    }
}

TEST_F(LayoutTest, OrientationAndAspectScale) {
    {
        // Equal sides count as landscape, so exactly one of the two queries is true for a square.
        HeadlessDriver square({800.f, 800.f});
        EXPECT_TRUE(zen_is_landscape());
        EXPECT_FALSE(zen_is_portrait());
        zen_set_portrait(true);  // nothing on this platform
        EXPECT_TRUE(zen_is_landscape());
        EXPECT_FALSE(zen_is_ctrl_down_when_start());
    }
    {
        HeadlessDriver fourThree({768.f, 1024.f});
        // Both calls pass the same pair of scales. A 4:3 shape returns the second, and the longer
        // 1136 x 640 shape, a ratio of 1.775, returns the first.
        EXPECT_FLOAT_EQ(zen_get_node_auto_scale(0.5f, 2.f), 2.f);
    }
    {
        HeadlessDriver wide({1136.f, 640.f});
        EXPECT_NEAR(zen_get_node_auto_scale(0.5f, 2.f), 0.5f, 1e-5f);
    }
}

TEST_F(LayoutTest, NodeAutoScaleFillsTheVisibleAreaWithTheContent) {
    HeadlessDriver driver({1280.f, 720.f});  // visible 768 x 432
    layout_test::freshTimeOfDay(driver);
    trellis::Node* node = trellis::Node::create();
    node->setAnchorPoint({0.5f, 0.5f});
    zen_set_node_auto_scale(node, true);
    // The content rectangle is 720 x 1024, so the ratios are 768 / 720 = 1.067 across and 432 /
    // 1024 = 0.422 up. Here true picks the smaller and false the larger, and both axes get the
    // same scale.
    EXPECT_FLOAT_EQ(node->scaleX(), 432.f / 1024.f);
    EXPECT_FLOAT_EQ(node->scaleY(), 432.f / 1024.f);
    zen_set_node_auto_scale(node, false);
    // The new scale replaces the earlier one; multiplying would give 0.45 instead.
    EXPECT_FLOAT_EQ(node->scaleX(), 768.f / 720.f);
    EXPECT_TRUE(trellis::headlessMessageBox().records().empty());

    // An anchor off the centre: the message, the engine ends, the scale stays.
    trellis::Node* corner = trellis::Node::create();
    corner->setAnchorPoint({0.f, 0.f});
    zen_set_node_auto_scale(corner, true);
    // Asserted and not just expected, because the next check reads record 0.
    ASSERT_EQ(trellis::headlessMessageBox().records().size(), 1u);
    // "锚点需要居中0.5, 0.5处"
    EXPECT_EQ(trellis::headlessMessageBox().records()[0].text,
              "\xe9\x94\x9a\xe7\x82\xb9\xe9\x9c\x80\xe8\xa6\x81\xe5\xb1\x85\xe4\xb8\xad"
              "0.5, 0.5\xe5\xa4\x84");
    EXPECT_EQ(corner->scaleX(), 1.f);
    EXPECT_TRUE(driver.director().isEndRequested());
}

TEST_F(LayoutTest, NodeAutoScaleNeedsA1280Design) {
    HeadlessDriver driver;
    layout_test::freshTimeOfDay(driver);
    // Replaces the driver's default design before the call. The node's anchor is centred, so the
    // message can only come from the design size.
    driver.director().setDesignResolution({640.f, 960.f}, trellis::ResolutionPolicy::NoBorder);
    trellis::Node* node = trellis::Node::create();
    node->setAnchorPoint({0.5f, 0.5f});
    zen_set_node_auto_scale(node, true);
    ASSERT_EQ(trellis::headlessMessageBox().records().size(), 1u);
    // Nine bytes are three UTF-8 characters of three bytes each; the rest of the message is not
    // pinned.
    EXPECT_EQ(trellis::headlessMessageBox().records()[0].text.substr(0, 9),
              "\xe5\x8f\xaa\xe5\x8f\xaf\xe7\x94\xa8");
    EXPECT_EQ(node->scaleX(), 1.f);
    EXPECT_TRUE(driver.director().isEndRequested());
}

}  // namespace
