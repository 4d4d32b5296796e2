// The paged scroll layer: swipes through the touch dispatcher, the glide to whole pages on
// the virtual clock, the dots of the indicator read back from the drawn frame.
#include <gtest/gtest.h>

#include <vector>

#include "ZenScrollLayer.h"
#include "trellis/nodes/menu.h"
#include "trellis/render/frame_buffer.h"
#include "widget_stage.h"

namespace widgets_test {
namespace {

using trellis::Vec2;

constexpr float kPage = 768.f;  // the design width: one page step with no width offset
constexpr float kY = 600.f;
constexpr int kGlideFrames = 18;  // 0.3 s

class Pages : public ZenScrollLayerDelegate {
public:
    void scrollLayerScrollingStarted(ZenScrollLayer*) override { ++started; }
    void scrollLayerScrolledToPageNumber(ZenScrollLayer*, int page) override {
        settled.push_back(page);
    }
    int started = 0;
    std::vector<int> settled;
};

class ScrollLayerPaging : public WidgetStage {
protected:
    void SetUp() override {
        WidgetStage::SetUp();
        layer_ = ZenScrollLayer::create(3, 0.f);
        layer_->setDelegate(&pages_);
        stage(layer_);
    }
    // Finger 0 down at x, then moved by each offset in turn (relative to the down point).
    void swipe(float x, const std::vector<float>& offsets, bool lift = true) {
        driver_->touchDown(0, {x, kY});
        for (float dx : offsets) driver_->touchMove(0, {x + dx, kY});
        if (lift) driver_->touchUp(0, {x + (offsets.empty() ? 0.f : offsets.back()), kY});
    }
    ZenScrollLayer* layer_ = nullptr;
    Pages pages_;
};

TEST_F(ScrollLayerPaging, PagesStandSideBySide) {
    ASSERT_EQ(layer_->getTotalScreens(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layer_->getPage(i)->position(), Vec2(kPage * i, 0.f));
        EXPECT_EQ(layer_->getPage(i)->parent(), layer_);
        EXPECT_EQ(layer_->positionForPageWithNumber(i), Vec2(-kPage * i, 0.f));
    }
    // Nearest page, a half rounding down, limited to the pages.
    struct Case {
        float x;
        int page;
    };
    for (Case c : {Case{0.f, 0}, Case{-383.f, 0}, Case{-384.f, 0}, Case{-385.f, 1},
                   Case{-1536.f, 2}, Case{-5000.f, 2}, Case{500.f, 0}}) {
        EXPECT_EQ(layer_->pageNumberForPosition({c.x, 0.f}), c.page) << c.x;
    }
}

TEST_F(ScrollLayerPaging, SwipeLengthsDecideBetweenNothingSnapBackAndTheNextPage) {
    struct Case {
        std::vector<float> offsets;  // from the touch-down point
        bool slides;
        float heldAt;  // layer x just before the release
        int page;      // where it settles
    };
    const Case cases[] = {
        {{-25.f}, false, 0.f, 0},           // too short to slide
        {{-31.f}, true, 0.f, 0},            // slides, no jump at the start
        {{-31.f, -41.f}, true, -10.f, 0},   // follows the finger from there
        {{-31.f, -91.f}, true, -60.f, 0},   // 60 after sliding began: snaps back
        {{-31.f, -106.f}, true, -75.f, 1},  // 75 after sliding began: next page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsets.back());
        layer_->selectPage(0);
        pages_.settled.clear();
        pages_.started = 0;
        swipe(500.f, c.offsets, false);
        EXPECT_EQ(layer_->isSliding(), c.slides);
        EXPECT_EQ(pages_.started, c.slides ? 1 : 0);
        EXPECT_FLOAT_EQ(layer_->position().x, c.heldAt);
        driver_->touchUp(0, {500.f + c.offsets.back(), kY});
        EXPECT_EQ(layer_->getCurrentScreen(), c.page);
        driver_->stepFrames(kGlideFrames + 1);
        EXPECT_FLOAT_EQ(layer_->position().x, -kPage * c.page);
        EXPECT_EQ(pages_.settled, c.slides ? std::vector<int>{c.page} : std::vector<int>{});
    }
}

TEST_F(ScrollLayerPaging, TheGlideToAPageIsLinearOverThreeTenthsOfASecond) {
    swipe(500.f, {-31.f, -131.f});  // held at -100 when released
    ASSERT_EQ(layer_->getCurrentScreen(), 1);
    for (int j = 1; j <= kGlideFrames; ++j) {
        driver_->stepFrame();
        const float expected = -100.f + (-kPage + 100.f) * static_cast<float>(j) / kGlideFrames;
        EXPECT_NEAR(layer_->position().x, expected, 1e-2) << "frame " << j;
    }
    EXPECT_EQ(pages_.settled, std::vector<int>{1});
}

TEST_F(ScrollLayerPaging, TheEndPagesKeepTheirPlaceAgainstAnOutwardSwipe) {
    layer_->selectPage(2);
    swipe(500.f, {-31.f, -131.f});
    EXPECT_EQ(layer_->getCurrentScreen(), 2);
    layer_->selectPage(0);
    swipe(200.f, {31.f, 131.f});
    EXPECT_EQ(layer_->getCurrentScreen(), 0);
    driver_->stepFrames(kGlideFrames + 1);
    EXPECT_FLOAT_EQ(layer_->position().x, 0.f);
}

TEST_F(ScrollLayerPaging, BeyondTheFirstPageTheRowLagsByTheMarginRatio) {
    layer_->setMarginOffset(kPage / 2);  // half the window width: the row moves half as much
    swipe(200.f, {31.f, 131.f}, false);
    EXPECT_FLOAT_EQ(layer_->position().x, 100.f * 0.5f);
    driver_->touchUp(0, {331.f, kY});
}

TEST_F(ScrollLayerPaging, RemovingTheCurrentLastPageMovesToTheNewLastPage) {
    layer_->selectPage(2);
    layer_->removePageWithNumber(2);
    EXPECT_EQ(layer_->getTotalScreens(), 2);
    EXPECT_EQ(layer_->getCurrentScreen(), 1);
    driver_->stepFrames(kGlideFrames + 1);
    EXPECT_FLOAT_EQ(layer_->position().x, -kPage);
    // A page added in front pushes the others along.
    layer_->addPage(trellis::Layer::create(), 0);
    EXPECT_EQ(layer_->getTotalScreens(), 3);
    EXPECT_EQ(layer_->getPage(2)->position(), Vec2(2 * kPage, 0.f));
}

TEST_F(ScrollLayerPaging, SlidingTakesTheTouchFromAButtonOnThePage) {
    int clicks = 0;
    trellis::Node* picture = trellis::Node::create();
    picture->setContentSize({100.f, 100.f});
    auto* item = trellis::MenuItemSprite::create(picture, nullptr, nullptr,
                                                 [&clicks](trellis::MenuItem*) { ++clicks; });
    item->setPosition(500.f, kY);
    layer_->getPage(0)->addChild(trellis::Menu::create({item}));
    driver_->stepFrame();  // the menu registers for touches as it enters the stage

    swipe(500.f, {-10.f, 0.f});  // a tap that wobbles less than the slide length
    EXPECT_EQ(clicks, 1);
    swipe(500.f, {-31.f, 0.f});  // slides: the button hears a cancel, and back over it
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(item->isSelected());
    layer_->setStealTouches(false);
    swipe(500.f, {-31.f, 0.f});
    EXPECT_EQ(clicks, 2);
}

TEST_F(ScrollLayerPaging, ANullListOfPagesIsReported) {
    EXPECT_EQ(ZenScrollLayer::createWithLayers(nullptr, 0.f), nullptr);
    const auto& boxes = trellis::headlessMessageBox().records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Assert error");
    EXPECT_EQ(boxes[0].text, "zenkor_lib/Classes/ZenScrollLayer function:initWithLayers line:112");
}

TEST_F(ScrollLayerPaging, TheDotsStand32PointsApartAndMarkTheCurrentPage) {
    driver_->enableRendering();
    layer_->selectPage(1);
    driver_->stepFrame();
    const trellis::FrameBuffer& frame = *driver_->frameBuffer();
    const Vec2 centre = layer_->getPagesIndicatorPosition();
    EXPECT_EQ(centre, Vec2(384.f, 160.f));  // half the width, an eighth of the height
    // Design to frame pixels: the 720-pixel frame shows design x from 24, y grows downwards.
    auto at = [&](float dx) {
        return frame.pixel(static_cast<int>(centre.x + dx - 24.f),
                           static_cast<int>(1280.f - centre.y));
    };
    EXPECT_EQ(at(-32.f).r, 150);
    EXPECT_EQ(at(0.f).r, 255);
    EXPECT_EQ(at(32.f).r, 150);
    EXPECT_EQ(at(16.f).r, 0);  // between two dots: the black background
    EXPECT_EQ(at(-64.f).r, 0);
}

TEST_F(ScrollLayerPaging, ACancelledTouchSnapsBackAtOnce) {
    swipe(500.f, {-31.f, -231.f}, false);
    EXPECT_FLOAT_EQ(layer_->position().x, -200.f);
    driver_->touchCancel(0);
    EXPECT_FLOAT_EQ(layer_->position().x, 0.f);
    EXPECT_EQ(layer_->getCurrentScreen(), 0);
    // The layer follows a new finger again.
    swipe(500.f, {-31.f, -131.f});
    EXPECT_EQ(layer_->getCurrentScreen(), 1);
}

TEST_F(ScrollLayerPaging, SelectingWithoutMoveStillTellsTheDelegateAfterTheGlidesTime) {
    layer_->selectPageWithoutMove(2);
    EXPECT_FLOAT_EQ(layer_->position().x, -2 * kPage);
    EXPECT_TRUE(pages_.settled.empty());
    driver_->stepFrames(kGlideFrames - 1);
    EXPECT_TRUE(pages_.settled.empty());
    driver_->stepFrames(2);
    EXPECT_EQ(pages_.settled, std::vector<int>{2});
    layer_->moveToPage(3);  // beyond the last page: ignored
    EXPECT_EQ(layer_->getCurrentScreen(), 2);
}

}  // namespace
}  // namespace widgets_test
