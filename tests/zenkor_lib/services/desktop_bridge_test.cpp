// The desktop bridge without a window: device values, the install id, the dialogs' buttons and
// the interstitial card on the engine's virtual clock.
#include <gtest/gtest.h>

#include "bridge/desktop_bridge.h"
#include "services_test_support.h"
#include "trellis/core/director.h"
#include "trellis/render/frame_buffer.h"

namespace pomaria::testing {
namespace {

// Runs the desktop host's bridge against the library without a window. The fixture registers a
// DesktopBridge in place of the base fixture's bridge; library calls put panels on it, and the
// tests answer them with click() or let them expire by advancing the virtual clock and calling
// update(). Links that would be opened are collected in a vector. The Director's pause state shows
// whether the game was stopped and resumed around an interstitial.
class DesktopBridgeTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        desktop_ = std::make_unique<host::DesktopBridge>();
        // The lambda captures the fixture, so the bridge must not outlive it. Returning true
        // reports the link as opened.
        desktop_->setLinkOpener([this](const std::string& link) {
            opened_.push_back(link);
            return true;
        });
        ZenAdmobNative::init(desktop_.get());
    }
    void TearDown() override {
        // Reverse order of SetUp: the bridge was made after the base fixture was ready, so it goes
        // first.
        desktop_.reset();
        ServicesTest::TearDown();
    }

    // Draws the top panel and clicks the middle of its button labelled label.
    bool press(const std::string& label) {
        trellis::FrameBuffer frame(720, 1280);
        desktop_->drawOver(frame);
        std::vector<std::string> labels = desktop_->buttons();
        for (size_t i = 0; i < labels.size(); ++i) {
            int r[4];
            if (labels[i] != label || !desktop_->buttonRect(i, r)) continue;
            // The rectangle is x, y, width, height: x 100 and width 60 give a click at 130.
            return desktop_->click(r[0] + r[2] / 2.f, r[1] + r[3] / 2.f);
        }
        // ADD_FAILURE lets the function go on to its return; a fatal ASSERT cannot be used in a
        // function that returns bool.
        ADD_FAILURE() << "no button " << label;
        return false;
    }

    std::unique_ptr<host::DesktopBridge> desktop_;
    std::vector<std::string> opened_;
};

TEST_F(DesktopBridgeTest, DeviceValuesAreTheMachinesAndTheInstallIdIsKept) {
    std::string id = zen_bridge_get_utf8("getDeviceID");
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(store().getString(host::DesktopBridge::kInstallIdKey), id);
    // A second bridge has to find the stored id instead of making a new one.
    host::DesktopBridge again;
    EXPECT_EQ(again.device().deviceId, id);
    EXPECT_FALSE(zen_bridge_get_utf8("getAndroidOSType").empty());
    EXPECT_FALSE(zen_bridge_get_utf8("getAndroidModelType").empty());
    EXPECT_FALSE(zen_bridge_get_utf8("getLanguage").empty());
    EXPECT_EQ(zen_bridge_get_utf8("getExeFile").find('/'), std::string::npos);
    std::string date = zen_bridge_get_utf8("getLocaleDate");
    // The local date depends on the machine's time zone: west of UTC the old year has not ended
    // yet.
    EXPECT_TRUE(date == "2026-01-01" || date == "2025-12-31") << date;  // the engine's clock
    std::string minutes = zen_bridge_get_utf8("getTimezoneInMinute");
    // stoi throws on empty or non-numeric text but accepts a minus sign, which zones behind UTC
    // need.
    EXPECT_NO_THROW((void)std::stoi(minutes)) << minutes;
    EXPECT_EQ(zen_bridge_get_utf8("getLocaleTime").size(), 8u);
}

TEST_F(DesktopBridgeTest, TheInterstitialCardClosesAfterFiveSecondsAndResumesTheGame) {
    ZEN_AD_CONFIG& c = zen_ad_config();
    c.chartboostEnable = c.inmobiEnable = 0;
    EXPECT_TRUE(zen_cb_show_admob());
    auto& director = trellis::Director::instance();
    EXPECT_TRUE(director.isPaused());
    EXPECT_TRUE(desktop_->busy());
    EXPECT_TRUE(desktop_->buttons().empty());
    // Moving the clock closes nothing by itself; update() acts on it. At 4.9 s the card is still
    // up, and at 4.9 + 0.2 = 5.1 s it closes and the Director resumes.
    driver_->clock().advance(4.9);
    desktop_->update();
    EXPECT_TRUE(director.isPaused());
    driver_->clock().advance(0.2);
    desktop_->update();
    EXPECT_FALSE(desktop_->busy());
    EXPECT_FALSE(director.isPaused());

    EXPECT_TRUE(zen_cb_show_inmobi());
    EXPECT_TRUE(desktop_->click(1, 1));  // a click anywhere closes the card at once
    EXPECT_FALSE(director.isPaused());
    EXPECT_FALSE(desktop_->click(1, 1));  // nothing is up: the game gets the click
}

TEST_F(DesktopBridgeTest, NeverOnTheRatePromptStopsFurtherPrompts) {
    zen_platform_rate("Pomaria", "https://play.example/pomaria");
    EXPECT_EQ(desktop_->buttons(), (std::vector<std::string>{"Rate", "Later", "Never"}));
    EXPECT_TRUE(desktop_->click(0, 0));  // outside the buttons: taken, and the dialog stays
    EXPECT_TRUE(desktop_->busy());
    EXPECT_TRUE(press("Never"));
    EXPECT_FALSE(desktop_->busy());
    EXPECT_TRUE(store().getBool("rate_neverorg.pomaria.game"));
    EXPECT_TRUE(opened_.empty());
    // The call itself does not look at the stored flag: the dialog comes up again after "Never",
    // and "Rate" now opens the link.
    zen_platform_rate("Pomaria", "https://play.example/pomaria");
    EXPECT_TRUE(press("Rate"));
    EXPECT_EQ(opened_, std::vector<std::string>{"https://play.example/pomaria"});
}

TEST_F(DesktopBridgeTest, APromotionOpensOnlyWebLinks) {
    struct Case {
        const char* link;
        bool opens;
    };
    // http and https pass in either letter case. Other schemes, a text with no scheme such as an
    // option, and a link containing a blank or a line break are refused.
    const Case cases[] = {
        {"https://store.example/other", true},
        {"HTTP://store.example/other", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"https://store.example/a b", false},
        {"https://store.example/\n", false},
    };
    for (const Case& c : cases) {
        // The list collects across cases, so it is emptied to count this link alone.
        opened_.clear();
        zen_platform_confirm_ad("Other", "Try it", c.link, "Get it", "No thanks");
        EXPECT_EQ(desktop_->buttons(), (std::vector<std::string>{"Get it", "No thanks"}));
        // The button works for a refused link too; just the opener is left out.
        EXPECT_TRUE(press("Get it"));
        EXPECT_EQ(opened_.size(), c.opens ? 1u : 0u) << c.link;
    }
    // Empty labels are replaced by the bridge's own, and "No" is one of them.
    zen_platform_confirm_ad("Other", "Try it", "https://store.example/other", "", "");
    EXPECT_TRUE(press("No"));
    EXPECT_FALSE(desktop_->busy());
}

TEST_F(DesktopBridgeTest, ChartboostAndTheWallAreStandIns) {
    zen_store_admob(scrambled("id"), scrambled("sign"));
    // The first call fails but asks for caching, which the desktop bridge completes at once: slot
    // 1 is ready without the clock moving.
    EXPECT_FALSE(__zen_show_ad_cb());  // nothing cached yet: caching is asked for
    EXPECT_TRUE(zen_ad_is_cached(1));
    EXPECT_TRUE(zen_cb_show_chartboost());
    EXPECT_TRUE(desktop_->busy());
    EXPECT_TRUE(desktop_->click(5, 5));
    EXPECT_FALSE(trellis::Director::instance().isPaused());
    zen_show_moreapps_real();
    EXPECT_TRUE(desktop_->busy());
    // Six seconds are past the five-second limit, so one update() closes this panel as well.
    driver_->clock().advance(6);
    desktop_->update();
    EXPECT_FALSE(desktop_->busy());
}

}  // namespace
}  // namespace pomaria::testing
