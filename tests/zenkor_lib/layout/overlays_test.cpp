// The key-tips band and the scan lines: added once while switched on, removed while off.
#include <gtest/gtest.h>

#include "headless/headless_driver.h"
#include "layout/zen_layout.h"
#include "support/zen_overlays.h"
#include "trellis/core/director.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/nodes/label.h"
#include "trellis/render/frame_buffer.h"

namespace {

using pomaria::host::HeadlessDriver;

int childrenTagged(const trellis::Node* node, int tag) {
    int n = 0;
    for (const trellis::Node* c : node->children()) n += c->tag() == tag;
    return n;
}

// A layer behind the grid that claims every touch and counts them.
class TouchCounter : public trellis::Layer {
public:
    static TouchCounter* create() {
        auto* layer = new TouchCounter();
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(trellis::Touch*, trellis::TouchEvent*) override {
        ++began;
        return true;
    }
    int began = 0;

private:
    TouchCounter() {
        setTouchMode(trellis::TouchMode::OneByOne);
        setTouchPriority(0);
        setTouchEnabled(true);
    }
};

TEST(KeyTipsBand, AddedOnceWhileShowingAndRemovedWhenHidden) {
    HeadlessDriver driver;  // 720 x 1280: the 100-pixel band is 100 points
    trellis::Scene* scene = trellis::Scene::create();
    zen_key_tips_request(scene);
    EXPECT_EQ(childrenTagged(scene, kZenKeyTipsTag), 0);

    zen_key_tips_set_show();
    zen_key_tips_request(scene);
    zen_key_tips_request(scene);
    ASSERT_EQ(childrenTagged(scene, kZenKeyTipsTag), 1);
    trellis::Node* band = scene->childByTag(kZenKeyTipsTag);
    EXPECT_EQ(band->position().x, 24.f);
    EXPECT_EQ(band->position().y, 1180.f);
    EXPECT_EQ(band->contentSize().width, 720.f);
    EXPECT_EQ(band->contentSize().height, 100.f);
    ASSERT_EQ(band->children().size(), 1u);
    auto* label = dynamic_cast<trellis::LabelSystem*>(band->children()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "CTRL+A,S,D,F,G,H,R,M");
    EXPECT_EQ(label->position().x, 360.f);
    EXPECT_EQ(label->position().y, 50.f);
    EXPECT_EQ(label->fontName(), "Arial");
    EXPECT_EQ(label->fontSize(), 60.f);

    zen_ad_disable();  // the band shows only while ads are enabled
    zen_key_tips_request(scene);
    EXPECT_EQ(childrenTagged(scene, kZenKeyTipsTag), 0);
}

TEST(ScanLines, GridOverThePositionAreaThatLetsTouchesThrough) {
    HeadlessDriver driver;
    driver.enableRendering();
    trellis::Scene* scene = trellis::Scene::create();
    scene->addChild(trellis::ColorLayer::create({255, 255, 255, 255}, 768.f, 1280.f));
    TouchCounter* counter = TouchCounter::create();
    scene->addChild(counter);
    driver.director().runWithScene(scene);
    EXPECT_FALSE(__zen_scanline_is_showing());
    zen_scanline_request(scene);
    EXPECT_EQ(childrenTagged(scene, kZenScanLineTag), 0);

    __zen_scanline_show();
    zen_scanline_request(scene);
    zen_scanline_request(scene);
    ASSERT_EQ(childrenTagged(scene, kZenScanLineTag), 1);
    EXPECT_NE(dynamic_cast<ZenScanLineLayer*>(scene->childByTag(kZenScanLineTag)), nullptr);
    driver.stepFrame();

    // Middle vertical line: x = 24 - 1 + 718 / 2 = 382, red over [382, 384), black [380, 386).
    // Pixel column = design x - 24, row = 1280 - design y; y = 100 lies off every horizontal line.
    const trellis::FrameBuffer& f = *driver.frameBuffer();
    auto at = [&](float x, float y) {
        return f.pixel(static_cast<int>(x - 24.f), static_cast<int>(1280.f - y));
    };
    EXPECT_EQ(at(382.5f, 100.5f), (trellis::Color4B{255, 0, 0, 255}));
    EXPECT_EQ(at(380.5f, 100.5f), (trellis::Color4B{0, 0, 0, 255}));
    EXPECT_EQ(at(386.5f, 100.5f), (trellis::Color4B{255, 255, 255, 255}));
    // Second vertical line (blue): x = 23 + 71.8 = 94.8.
    EXPECT_EQ(at(95.5f, 100.5f), (trellis::Color4B{0, 0, 255, 255}));
    // Lowest horizontal line: y = -1, blue over [-1, 1): the bottom row of the screen.
    EXPECT_EQ(at(200.5f, 0.5f), (trellis::Color4B{0, 0, 255, 255}));

    driver.tap({300.f, 300.f});
    EXPECT_EQ(counter->began, 1);

    __zen_scanline_hide();
    zen_scanline_request(scene);
    EXPECT_EQ(childrenTagged(scene, kZenScanLineTag), 0);
}

}  // namespace
