// Snapshots of the screen taken headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "layout/zen_layout.h"
#include "layout/zen_screen.h"
#include "trellis/core/director.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/nodes/sprite.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/image.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace {

using pomaria::host::HeadlessDriver;

constexpr trellis::Color4B kTopColour{200, 30, 40, 255};
constexpr trellis::Color4B kBottomColour{10, 120, 220, 255};
constexpr trellis::Color4B kCornerColour{250, 250, 0, 255};

// A scene that is not symmetric top to bottom nor left to right: a red upper half, a blue
// lower half, a yellow square at the design canvas's visible lower-left corner.
trellis::Scene* asymmetricScene() {
    trellis::Scene* scene = trellis::Scene::create();
    auto* bottom = trellis::ColorLayer::create(kBottomColour, 768.f, 640.f);
    auto* top = trellis::ColorLayer::create(kTopColour, 768.f, 640.f);
    top->setPosition(0.f, 640.f);
    auto* corner = trellis::ColorLayer::create(kCornerColour, 100.f, 100.f);
    corner->setPosition(zen_view_origin());
    scene->addChild(bottom);
    scene->addChild(top);
    scene->addChild(corner);
    return scene;
}

class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        trellis::Texture::setDefaultPixelFormat(trellis::PixelFormat::RGBA8888);
    }
};

TEST_F(ScreenTest, ImageEqualsTheSavedFrameTopRowFirst) {
    HeadlessDriver driver({360.f, 640.f});
    driver.enableRendering();
    driver.director().runWithScene(asymmetricScene());
    driver.stepFrame();

    trellis::Image* image = zen_screen_image();
    ASSERT_NE(image, nullptr);
    const trellis::FrameBuffer& frame = *driver.frameBuffer();
    ASSERT_EQ(image->width(), frame.width());
    ASSERT_EQ(image->height(), frame.height());
    EXPECT_EQ(0, std::memcmp(image->data().data(), frame.data(), image->data().size()));

    const std::string path = std::string(POMARIA_BINARY_DIR) + "/zen_screen_image_test.png";
    ASSERT_TRUE(driver.saveScreenshot(path));
    trellis::Image* saved = trellis::Image::createFromPng(path);
    std::remove(path.c_str());
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->width(), image->width());
    ASSERT_EQ(saved->height(), image->height());
    // The saved file keeps colour only; every pixel's colour matches.
    size_t mismatches = 0;
    for (size_t i = 0; i < image->data().size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) mismatches += image->data()[i + c] != saved->data()[i + c];
    }
    EXPECT_EQ(mismatches, 0u);

    // Row 0 is the top of the screen: red at the top, blue and the yellow corner at the bottom.
    auto at = [&](int x, int y) {
        const uint8_t* p = image->data().data() + (static_cast<size_t>(y) * image->width() + x) * 4;
        return trellis::Color4B{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(180, 5).r, kTopColour.r);
    EXPECT_EQ(at(300, 635).b, kBottomColour.b);
    EXPECT_EQ(at(2, 637).g, kCornerColour.g);
}

TEST_F(ScreenTest, WithoutDrawingTheImageIsTransparentBlackOfTheFrameSize) {
    HeadlessDriver driver({64.f, 96.f});
    trellis::Image* image = zen_screen_image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 96);
    for (uint8_t byte : image->data()) ASSERT_EQ(byte, 0);
}

TEST_F(ScreenTest, SpriteIsRgba8888AndCoversTheVisibleArea) {
    HeadlessDriver driver({360.f, 640.f});
    trellis::Texture::setDefaultPixelFormat(trellis::PixelFormat::RGBA4444);
    driver.enableRendering();
    driver.director().runWithScene(asymmetricScene());
    driver.stepFrame();

    trellis::Sprite* sprite = zen_screen_sprite();
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->texture(), nullptr);
    EXPECT_EQ(sprite->texture()->pixelFormat(), trellis::PixelFormat::RGBA8888);
    EXPECT_EQ(sprite->contentSize().width, 360.f);
    EXPECT_EQ(sprite->contentSize().height, 640.f);
    trellis::Vec2 centre = zen_view_mm_relate(0, 0);
    EXPECT_EQ(sprite->position().x, centre.x);
    EXPECT_EQ(sprite->position().y, centre.y);
    EXPECT_FLOAT_EQ(sprite->scaleX() * 360.f, zen_view_width());
    EXPECT_FLOAT_EQ(sprite->scaleY() * 640.f, zen_view_height());
    // Upright: the texture's top row is the top of the screen.
    EXPECT_EQ(sprite->texture()->pixel(180, 2).r, kTopColour.r);
    EXPECT_EQ(sprite->texture()->pixel(180, 637).b, kBottomColour.b);

    // Drawn again over a cleared screen, the snapshot gives back the same frame.
    trellis::Scene* backdrop = trellis::Scene::create();
    backdrop->addChild(sprite);
    driver.director().replaceScene(backdrop);
    std::vector<uint8_t> before(driver.frameBuffer()->data(),
                                driver.frameBuffer()->data() + 360 * 640 * 4);
    driver.stepFrame();
    EXPECT_EQ(0, std::memcmp(before.data(), driver.frameBuffer()->data(), before.size()));
}

// The screen frozen under a dialog is not drawn again: the sprites the renderer resampled of it
// go with the snapshot, and the snapshot still shows them.
TEST_F(ScreenTest, SnapshotLetsGoOfTheResampledSprites) {
    HeadlessDriver driver({360.f, 640.f});
    driver.enableRendering();
    trellis::Scene* scene = asymmetricScene();
    std::vector<uint8_t> green(32 * 32 * 4);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    trellis::Sprite* sprite = trellis::Sprite::createWithTexture(
        trellis::Texture::createFromRgba(green.data(), 32, 32));
    sprite->setPosition(384.f, 640.f);
    scene->addChild(sprite);
    driver.director().runWithScene(scene);
    for (int f = 0; f < 3; ++f) driver.stepFrame();
    ASSERT_GT(driver.renderer()->scaledPictureBytes(), 0u);

    trellis::Sprite* snapshot = zen_screen_sprite();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(driver.renderer()->scaledPictureBytes(), 0u);
    EXPECT_EQ(snapshot->texture()->pixel(180, 320).g, 255);
}

}  // namespace
