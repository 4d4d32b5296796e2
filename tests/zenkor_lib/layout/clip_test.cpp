// Clipped layers on rendered frames: what is drawn inside and outside their rectangles.
#include <gtest/gtest.h>

#include "headless/headless_driver.h"
#include "layout/ZenLayerRect.h"
#include "layout/ZenScissorStack.h"
#include "trellis/core/director.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"

namespace {

using pomaria::host::HeadlessDriver;

// Renders small scenes without a window and reads the pixels back to see where ZenLayerRect lets
// its children draw. Each test adds its layers to the fixture's scene, steps one frame and only
// then probes the frame buffer. Pixel counts pin the size of the drawn area, and single probes
// next to its edges pin its place.
constexpr trellis::Color4B kBack{0, 0, 80, 255};
constexpr trellis::Color4B kInk{240, 200, 10, 255};

// On a 720 x 1280 frame a design point (x, y) is pixel column x - 24, row 1280 - y (rounded down).
class ClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver_.enableRendering();
        scene_ = trellis::Scene::create();
        // The backdrop covers the whole design canvas, so a pixel that no ink reaches shows kBack.
        scene_->addChild(trellis::ColorLayer::create(kBack, 768.f, 1280.f));
        driver_.director().runWithScene(scene_);
    }
    // A clip layer filled with ink over the whole design canvas, added to parent.
    ZenLayerRect* inkedLayer(trellis::Node* parent, float x, float y, float w, float h) {
        ZenLayerRect* layer = ZenLayerRect::create(x, y, w, h);
        // The ink is far larger than the clip rectangles of most tests, so the clipping decides
        // what shows, not the size of the ink.
        layer->addChild(trellis::ColorLayer::create(kInk, 768.f, 1280.f));
        parent->addChild(layer);
        return layer;
    }
    bool inked(float x, float y) const {
        // Probes use half points to hit pixel centres: (100.5, 200.5) becomes 76.5 and 1079.5, cut
        // to column 76, row 1079.
        trellis::Color4B p =
            driver_.frameBuffer()->pixel(static_cast<int>(x - 24.f), static_cast<int>(1280.f - y));
        return p.r == kInk.r && p.g == kInk.g && p.b == kInk.b;
    }
    // Number of inked pixels in the whole frame.
    int inkedCount() const {
        int n = 0;
        const trellis::FrameBuffer& f = *driver_.frameBuffer();
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x) {
                trellis::Color4B p = f.pixel(x, y);
                // The comparison adds 0 or 1, so stray ink anywhere in the frame also changes the
                // count.
                n += p.r == kInk.r && p.g == kInk.g && p.b == kInk.b;
            }
        return n;
    }

    HeadlessDriver driver_;
    trellis::Scene* scene_ = nullptr;
};

TEST_F(ClipTest, DrawsOnlyInsideItsRectangle) {
    inkedLayer(scene_, 100.f, 200.f, 50.f, 40.f);
    driver_.stepFrame();
    // One design point is one pixel on this frame, so the count is the rectangle's area.
    EXPECT_EQ(inkedCount(), 50 * 40);
    EXPECT_TRUE(inked(100.5f, 200.5f));
    EXPECT_TRUE(inked(149.5f, 239.5f));
    EXPECT_FALSE(inked(99.5f, 200.5f));
    EXPECT_FALSE(inked(150.5f, 220.5f));
    EXPECT_FALSE(inked(120.5f, 240.5f));
    // A clip left on the stack, or a scissor left on, would also cut whatever is drawn next.
    EXPECT_TRUE(ZenScissorStack::shareZenScissorStack()->empty());
    EXPECT_FALSE(driver_.director().isScissorEnabled());
}

TEST_F(ClipTest, TheRectangleMovesAndScalesWithTheLayer) {
    trellis::Node* parent = trellis::Node::create();
    parent->setScale(2.f);
    parent->setPosition(100.f, 100.f);  // anchor (0, 0): (x, y) lands at (100 + 2x, 100 + 2y)
    scene_->addChild(parent);
    ZenLayerRect* layer = inkedLayer(parent, 10.f, 20.f, 30.f, 40.f);
    layer->setPosition(5.f, 0.f);
    driver_.stepFrame();
    // Horizontally the clip starts at 100 + 2 * (5 + 10) = 130 and is 2 * 30 = 60 wide; vertically
    // it starts at 100 + 2 * 20 = 140 and is 80 high.
    EXPECT_EQ(inkedCount(), 60 * 80);
    EXPECT_TRUE(inked(130.5f, 140.5f));
    EXPECT_TRUE(inked(189.5f, 219.5f));
    EXPECT_FALSE(inked(129.5f, 150.5f));
    EXPECT_FALSE(inked(190.5f, 150.5f));
}

TEST_F(ClipTest, NestedLayersClipToTheIntersection) {
    ZenLayerRect* outer = inkedLayer(scene_, 100.f, 100.f, 100.f, 100.f);
    inkedLayer(outer, 150.f, 150.f, 100.f, 100.f);
    ZenLayerRect* apart = inkedLayer(scene_, 400.f, 400.f, 10.f, 10.f);
    inkedLayer(apart, 600.f, 600.f, 10.f, 10.f);  // disjoint: draws nothing of its own
    driver_.stepFrame();
    // The inner ink may show only from 150 to 200 on both axes, where the outer layer is inked
    // already, so it adds no pixels.
    EXPECT_EQ(inkedCount(), 100 * 100 + 10 * 10);
    EXPECT_FALSE(inked(220.5f, 220.5f));
    EXPECT_FALSE(inked(605.5f, 605.5f));
    EXPECT_TRUE(ZenScissorStack::shareZenScissorStack()->empty());
}

TEST_F(ClipTest, DefaultRectangleIsTheDesignCanvas) {
    ZenLayerRect* layer = ZenLayerRect::create();
    EXPECT_EQ(layer->getVisibleRect().size.width, 768.f);
    EXPECT_EQ(layer->getVisibleRect().size.height, 1280.f);
    inkedLayer(scene_, 0.f, 0.f, 768.f, 1280.f);
    driver_.stepFrame();
    // The frame shows 720 of the 768 design columns, so a full-canvas clip inks every pixel.
    EXPECT_EQ(inkedCount(), 720 * 1280);
}

TEST_F(ClipTest, FillLayerCallsDrawNothing) {
    trellis::Layer* layer = trellis::Layer::create();
    scene_->addChild(layer);
    zen_enable_fill_layer();
    zen_fill_layer_rect(layer, {255, 0, 0, 127});
    zen_fill_layer_border(layer, kInk);
    zen_disable_fill_layer();
    driver_.stepFrame();
    EXPECT_TRUE(layer->children().empty());
    EXPECT_EQ(inkedCount(), 0);
    // Half-transparent red would lower the backdrop's blue, which inkedCount() cannot notice
    // because it matches only the ink colour.
    EXPECT_EQ(driver_.frameBuffer()->pixel(10, 10).b, kBack.b);
}

}  // namespace
