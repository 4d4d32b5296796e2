// The framework's one-time initialisation.
#include <gtest/gtest.h>

#include "headless/headless_driver.h"
#include "layout/zen_layout.h"
#include "support/zen_hooks.h"
#include "support/zen_init.h"
#include "trellis/actions/action_manager.h"
#include "trellis/core/director.h"
#include "trellis/core/scheduler.h"
#include "trellis/render/texture.h"

namespace {

using pomaria::host::HeadlessDriver;

// Runs zen_init() on headless drivers and reads back what it changes: the director's scheduler,
// the default texture format, the content rectangle and the flag that it has run. The flag and the
// rectangle start afresh with each driver, while the texture format outlives it, so TearDown puts
// that back for later tests.
class ZenInitTest : public ::testing::Test {
protected:
    void TearDown() override {
        trellis::Texture::setDefaultPixelFormat(trellis::PixelFormat::RGBA8888);
    }
};

TEST_F(ZenInitTest, FirstCallInstallsTheSchedulerFormatAndContentRect) {
    HeadlessDriver driver;
    trellis::Director& director = driver.director();
    trellis::Scheduler* before = &director.scheduler();
    ASSERT_FALSE(zen_init_has_run());

    zen_init();

    EXPECT_TRUE(zen_init_has_run());
    trellis::Scheduler* installed = &director.scheduler();
    EXPECT_NE(installed, before);
    EXPECT_NE(dynamic_cast<MyScheduler*>(installed), nullptr);
    // Actions advance only while their manager is registered with the scheduler in use, so the
    // replacement has to carry it over.
    EXPECT_TRUE(installed->hasUpdate(&director.actionManager()));
    EXPECT_EQ(trellis::Texture::defaultPixelFormat(), trellis::PixelFormat::RGBA4444);
    trellis::Rect content = zen_get_content_rect();
    EXPECT_EQ(content.origin.x, 24.f);
    EXPECT_EQ(content.origin.y, 0.f);
    EXPECT_EQ(content.size.width, 720.f);
    EXPECT_EQ(content.size.height, 1024.f);
}

TEST_F(ZenInitTest, SecondCallChangesNothing) {
    HeadlessDriver driver;
    zen_init();
    trellis::Scheduler* installed = &driver.director().scheduler();
    // This rectangle and the format below differ from what a first run installs, so a repeated
    // installation would show.
    zen_set_content_rect(1.f, 2.f, 3.f, 4.f);
    trellis::Texture::setDefaultPixelFormat(trellis::PixelFormat::RGBA8888);

    zen_init();

    EXPECT_EQ(&driver.director().scheduler(), installed);
    EXPECT_EQ(zen_get_content_rect().size.width, 3.f);
    EXPECT_EQ(trellis::Texture::defaultPixelFormat(), trellis::PixelFormat::RGBA8888);
}

TEST_F(ZenInitTest, ActionsRunOnTheFrameworkScheduler) {
    // A stall of one second is stepped as 1/60 s by the framework's scheduler.
    HeadlessDriver driver;
    zen_init();
    float seen = -1.f;
    driver.director().scheduler().schedule(
        &driver.director().actionManager(), "probe", [&seen](float dt) { seen = dt; }, 0.f);
    driver.stepFrame();
    driver.clock().advance(1.0);
    // Draws directly after the clock has jumped, so the frame sees the whole second as elapsed
    // time.
    driver.director().drawScene();
    EXPECT_FLOAT_EQ(seen, MyScheduler::kStandInStep);
}

TEST_F(ZenInitTest, AVisibleAreaQueryInitialisesFirst) {
    HeadlessDriver driver;
    // A width of -1 marks a rectangle that is not set yet.
    EXPECT_EQ(zen_get_content_rect().size.width, -1.f);
    trellis::Size view = zen_view_size();
    EXPECT_TRUE(zen_init_has_run());
    EXPECT_EQ(view.width, 720.f);
    EXPECT_EQ(zen_pos_size().width, 720.f);
}

TEST_F(ZenInitTest, EachEngineRunIsInitialisedAgain) {
    {
        HeadlessDriver first;
        // Has to precede zen_init(), which picks the rectangle: 934 high with this setting, 1024
        // without. The second driver gets 1024, so the choice ends with the first.
        zen_use_old_pos_rect();
        zen_init();
        EXPECT_EQ(zen_get_content_rect().size.height, 934.f);
    }
    EXPECT_FALSE(zen_init_has_run());
    HeadlessDriver second({1080.f, 1920.f});
    zen_init();
    EXPECT_NE(dynamic_cast<MyScheduler*>(&second.director().scheduler()), nullptr);
    EXPECT_EQ(zen_get_content_rect().size.height, 1024.f);
}

}  // namespace
