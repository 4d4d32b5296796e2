/*
 * Checks a progress timer in three ways: the percentage it stores, the pixel columns its bar
 * paints and the value an action brings it to over time. The pictures are ten pixels wide, so ten
 * per cent is one column and the expected columns can be counted.
 */
#include "trellis/nodes/progress_timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "headless/headless_driver.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace trellis {
namespace {

RefPtr<Texture> solid(int w, int h, Color4B c) {
    // The cast comes first so that the whole product is worked out in size_t and not in int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    return RefPtr<Texture>(Texture::createFromRgba(px.data(), w, h, PixelFormat::RGBA8888));
}

TEST(ProgressTimer, PercentageStaysWithinZeroToHundred) {
    AutoreleasePool pool;
    auto tex = solid(10, 2, {255, 0, 0, 255});
    ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(tex.get()));
    ASSERT_NE(bar, nullptr);
    const struct {
        // NAN has its own case because ordered comparisons with it are false, so a plain pair of
        // bounds checks can let it through.
        float in, out;
    } cases[] = {{-5.f, 0.f},    {0.f, 0.f},     {42.5f, 42.5f},
                 {100.f, 100.f}, {250.f, 100.f}, {NAN, 0.f}};
    for (auto c : cases) {
        bar->setPercentage(c.in);
        EXPECT_EQ(bar->percentage(), c.out) << c.in;
    }
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}

TEST(ProgressTimer, HorizontalBarFillsFromItsMidpoint) {
    AutoreleasePool pool;
    auto tex = solid(10, 2, {255, 0, 0, 255});
    ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(tex.get()));
    // Anchored at its lower left corner, the bar covers columns 0 to 9 of the frame exactly.
    bar->setAnchorPoint({0, 0});
    bar->setPercentage(30.f);
    // Draws into a new black frame at each call, so columns from an earlier setting cannot linger.
    auto redColumns = [&] {
        FrameBuffer fb(10, 2);
        fb.fill({0, 0, 0, 255});
        Renderer r(fb, Rect(0, 0, 10, 2));
        bar->visit(r, AffineTransform::identity());
        std::vector<int> cols;
        for (int x = 0; x < 10; ++x)
            if (fb.pixel(x, 1).r == 255) cols.push_back(x);
        return cols;
    };
    EXPECT_EQ(redColumns(), (std::vector<int>{0, 1, 2}));
    bar->setMidpoint({1.f, 0.5f});
    EXPECT_EQ(redColumns(), (std::vector<int>{7, 8, 9}));
    // 40 per cent is four columns, two on either side of the middle at 5.
    bar->setMidpoint({0.5f, 0.5f});
    bar->setPercentage(40.f);
    EXPECT_EQ(redColumns(), (std::vector<int>{3, 4, 5, 6}));
}

TEST(ProgressTimer, ProgressToMovesThePercentageOverTime) {
    pomaria::host::HeadlessDriver driver;
    auto tex = solid(10, 2, {255, 0, 0, 255});
    Scene* scene = Scene::create();
    ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(tex.get()));
    scene->addChild(bar);
    driver.director().runWithScene(scene);
    driver.stepFrame();
    bar->runAction(ProgressTo::create(1.f, 80.f));
    // Half the time gives half of 80. The next 0.6 s runs past the end, where the value has to
    // stop at 80.
    driver.advance(0.5);
    EXPECT_NEAR(bar->percentage(), 40.f, 2.f);
    driver.advance(0.6);
    EXPECT_FLOAT_EQ(bar->percentage(), 80.f);
}

}  // namespace
}  // namespace trellis
