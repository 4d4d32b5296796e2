#include <gtest/gtest.h>

#include "headless/headless_driver.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace trellis {
namespace {

// A tenth-size frame: 72 x 128 pixels show the visible 720 x 1280 design points.
TEST(ColorLayer, DrawsItsRectangleThroughTheDirectorsRenderer) {
    pomaria::host::HeadlessDriver driver({72, 128});
    Director& d = driver.director();
    FrameBuffer fb(72, 128);
    Renderer renderer(fb, Rect(0, 0, 1, 1));
    d.setRenderer(&renderer);
    EXPECT_EQ(renderer.designViewport(), Rect(24, 0, 720, 1280));

    Scene* s = Scene::create();
    s->addChild(ColorLayer::create({255, 0, 0, 255}));
    ColorLayer* corner = ColorLayer::create({0, 0, 255, 255}, 360, 640);
    corner->setPosition({24, 0});  // the visible lower-left quarter
    s->addChild(corner, 1);
    ColorLayer* hidden = ColorLayer::create({0, 255, 0, 255}, 720, 1280);
    hidden->setVisible(false);
    s->addChild(hidden, 2);
    d.runWithScene(s);
    driver.stepFrame();

    struct Probe {
        int x, y;  // pixel, row 0 at the top
        Color4B expected;
    };
    const Probe probes[] = {
        {10, 100, {0, 0, 255, 255}},  // lower left: the blue quarter
        {50, 100, {255, 0, 0, 255}},  // lower right
        {10, 20, {255, 0, 0, 255}},   // upper left
        {35, 64, {0, 0, 255, 255}},   // just inside the quarter's corner
        {37, 63, {255, 0, 0, 255}},   // just outside it
    };
    for (const Probe& p : probes) {
        const Color4B c = fb.pixel(p.x, p.y);
        EXPECT_EQ(c, p.expected) << "pixel " << p.x << "," << p.y << " is " << int(c.r) << ","
                                 << int(c.g) << "," << int(c.b) << "," << int(c.a);
    }

    // Opacity fades the fill.
    corner->setOpacity(0);
    driver.stepFrame();
    EXPECT_EQ(fb.pixel(10, 100), (Color4B{255, 0, 0, 255}));
    d.setRenderer(nullptr);
}

}  // namespace
}  // namespace trellis
