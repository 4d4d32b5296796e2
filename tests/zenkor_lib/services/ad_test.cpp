// Ad breaks: the break counter, the rate prompt, the interval, the lottery and its fall-backs,
// Chartboost's two locations, more-apps turns and the promotion dialog with the report refresh.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>

#include "services_test_support.h"
#include "support/zen_random.h"
#include "trellis/core/director.h"

namespace pomaria::testing {
namespace {

// Drives the ad break code against a recording bridge and checks which networks it asks, in what
// order, and what lands in the store. Tests set the live configuration, run a break, then compare
// the bridge's calls, the stored counters or the pending HTTP requests. State lives in three
// places: the store, the bridge, and the ad code's own memory, which zen_ad_reset() clears, so a
// test that resets must set its networks again if it depends on them. Full breaks go through
// zen_show_ad_or_moreapps(); the lottery tests call __zen_show_ad() directly and so bypass the
// break counter, the rate prompt and the interval.
class AdTest : public ServicesTest {
protected:
    // The ad id and signature are stored up front because Chartboost refuses to run without them.
    // zen_ad_reset() drops them again, which some tests rely on. The report URL points at the
    // local machine, so a refresh made by a test does not leave it.
    void SetUp() override {
        ServicesTest::SetUp();
        zen_store_admob(scrambled("ad-id"), scrambled("ad-sign"));
        ::setenv("POMARIA_REPORT_URL", "http://127.0.0.1:9/unused", 1);
    }

    // The networks tried, in order, from the bridge's record of calls.
    std::vector<std::string> tries() const {
        // A Chartboost attempt can leave a cache request, an interstitial or both, so both
        // prefixes map to one name. Calls such as "moreApps" or "showRate:" leave the name empty
        // and are skipped.
        std::vector<std::string> out;
        for (const std::string& c : bridge_->calls()) {
            std::string network;
            if (c.rfind("cache:", 0) == 0 || c.rfind("interstitial:chartboost", 0) == 0)
                network = "chartboost";
            else if (c.rfind("interstitial:admob", 0) == 0)
                network = "admob";
            else if (c.rfind("interstitial:inmobi", 0) == 0)
                network = "inmobi";
            // Merges neighbours only: "cache:BBBB" followed by "interstitial:chartboost:shown"
            // gives one "chartboost", while a network tried again after another one would be
            // listed twice.
            if (!network.empty() && (out.empty() || out.back() != network)) out.push_back(network);
        }
        return out;
    }

    void setNetworks(int cb, int cbOn, int am, int amOn, int im, int imOn) {
        // This is the configuration in memory, not the store: the values are lost at
        // zen_ad_reset() unless zen_ad_config_save() ran before it.
        ZEN_AD_CONFIG& c = zen_ad_config();
        c.chartboostPercent = cb;
        c.chartboostEnable = cbOn;
        c.admobPercent = am;
        c.admobEnable = amOn;
        c.inmobiPercent = im;
        c.inmobiEnable = imOn;
    }

    // Runs the lottery n times; how often each order of tries came up.
    std::map<std::vector<std::string>, int> lotteries(int n) {
        std::map<std::vector<std::string>, int> seen;
        for (int i = 0; i < n; ++i) {
            // Without this, tries() would join the calls of all the runs so far into one long
            // order.
            bridge_->clearCalls();
            __zen_show_ad();
            ++seen[tries()];
        }
        return seen;
    }

    // With the flag set, an eligible break goes to the networks instead of being spent on the rate
    // prompt. The key ends in this app's package name.
    void neverRated(bool never) { store().setBool("rate_neverorg.pomaria.game", never); }
};

TEST_F(AdTest, TheLotteryFallsBackInTheGivenOrder) {
    struct Case {
        const char* what;
        int cb, cbOn, am, amOn, im, imOn;
        std::vector<std::string> shows;
        std::vector<std::string> tried;
    };
    // The columns are the weight and switch of Chartboost, AdMob and InMobi, then the networks
    // that have an ad to show, then the expected tries. With weights 0, 0, 7 and no ads, for
    // example, InMobi leads and the two equal ones follow in their fixed order.
    const Case cases[] = {
        {"all zero: each is tried in turn",
         0,
         1,
         0,
         1,
         0,
         1,
         {},
         {"chartboost", "admob", "inmobi"}},
        {"one weight takes all, then the rest",
         100,
         1,
         0,
         1,
         0,
         1,
         {},
         {"chartboost", "admob", "inmobi"}},
        {"a network that shows ends the break", 0, 1, 100, 1, 0, 1, {"admob"}, {"admob"}},
        {"heaviest first, equal ones in their order",
         0,
         1,
         0,
         1,
         7,
         1,
         {},
         {"inmobi", "chartboost", "admob"}},
        {"disabled ones are never tried", 100, 0, 100, 1, 0, 0, {}, {"admob"}},
        {"disabled ones stop the fall-back", 0, 1, 0, 0, 100, 1, {}, {"inmobi", "chartboost"}},
        {"all disabled: nothing", 100, 0, 100, 0, 100, 0, {"admob", "inmobi"}, {}},
        {"negative weights count as 0", -50, 1, 0, 1, 10, 1, {}, {"inmobi", "chartboost", "admob"}},
        {"the second shows", 0, 1, 10, 1, 0, 1, {"chartboost"}, {"admob", "chartboost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setNetworks(c.cb, c.cbOn, c.am, c.amOn, c.im, c.imOn);
        // The bridge keeps its answers between cases, so they are all put back to "no ad" before
        // this case's own are set.
        for (const char* n : {"admob", "inmobi"}) bridge_->setShows(n, false);
        bridge_->setCached("AAAA", false);
        bridge_->setCached("BBBB", false);
        for (const std::string& n : c.shows) {
            // Chartboost has no plain switch on the bridge: it shows when one of its two locations
            // holds a cached ad.
            if (n == "chartboost")
                bridge_->setCached("BBBB", true);
            else
                bridge_->setShows(n, true);
        }
        bridge_->clearCalls();
        __zen_show_ad();
        EXPECT_EQ(tries(), c.tried);
        // Keeps a pause left by a shown ad from reaching the next case.
        ZenAdmobNative::resumeGame();
    }
    EXPECT_EQ(zen_ad_config().chartboostPercent, 0);  // the getter put the negative weight right
}

TEST_F(AdTest, TheFirstDrawFollowsTheWeights) {
    setNetworks(5000, 1, 500, 1, 0, 1);
    // The fixed seed makes the draws, and so the result, the same on each run.
    zen_srand(20261224);
    const int breaks = 100000;
    std::map<std::vector<std::string>, int> seen = lotteries(breaks);
    // Chartboost wins the draw, or loses it and AdMob's weight is the whole remainder; InMobi
    // comes last either way.
    const std::vector<std::string> chartboostFirst = {"chartboost", "admob", "inmobi"};
    // Chartboost is missing here because a network that lost its draw is not tried again in that
    // break.
    const std::vector<std::string> admobFirst = {"admob", "inmobi"};
    // No third order may turn up. Indexing the map with an order that never came up adds it with
    // count 0, so the sum still holds.
    EXPECT_EQ(seen[chartboostFirst] + seen[admobFirst], breaks);
    double p = 5000.0 / 5500.0;
    double share = static_cast<double>(seen[chartboostFirst]) / breaks;
    // The standard deviation of a share over n draws. Here p = 10/11 and n = 100000 give 1/1100,
    // about 0.0009, so the share must lie within about 0.0045 of 0.909.
    double sigma = std::sqrt(p * (1 - p) / breaks);
    EXPECT_NEAR(share, p, 5 * sigma) << seen[chartboostFirst] << " of " << breaks;
}

TEST_F(AdTest, WeightsWhoseSumPassesTheIntRangeKeepTheirShares) {
    // Two weights of INT_MAX each: Chartboost must win the first draw half of the time, not
    // every time because the remaining total was cut to the draw's range.
    setNetworks(INT_MAX, 1, INT_MAX, 1, 0, 0);
    zen_srand(7);
    const int breaks = 20000;
    std::map<std::vector<std::string>, int> seen = lotteries(breaks);
    const std::vector<std::string> chartboostThenAdmob = {"chartboost", "admob"};
    const std::vector<std::string> admobOnly = {"admob"};  // the loser is not tried again
    int chartboostFirst = seen[chartboostThenAdmob];
    EXPECT_EQ(chartboostFirst + seen[admobOnly], breaks);
    double share = static_cast<double>(chartboostFirst) / breaks;
    // The tolerance is about 0.018, so a draw that Chartboost wins each time, a share of 1, fails
    // clearly.
    EXPECT_NEAR(share, 0.5, 5 * std::sqrt(0.25 / breaks)) << chartboostFirst << " of " << breaks;
}

TEST_F(AdTest, TheFirstTwoBreaksAfterInstallOrUpdateShowNothing) {
    // Otherwise the third break would bring the rate prompt and tries() would be empty.
    neverRated(true);
    bridge_->setShows("admob", true);
    setNetworks(0, 0, 100, 1, 0, 0);
    for (int i = 1; i <= 3; ++i) {
        bridge_->clearCalls();
        zen_show_ad_or_moreapps(0);
        EXPECT_EQ(store().getInt("ad_v_1.0"), i);
        EXPECT_EQ(tries().size(), i <= 2 ? 0u : 1u) << "break " << i;
        ZenAdmobNative::resumeGame();
        // Longer than the default interval, so that the counter alone decides whether the next
        // break shows an ad.
        driver_->clock().advance(30);
    }
    zen_show_ad_or_moreapps(0);
    EXPECT_EQ(store().getInt("ad_v_1.0"), 3);  // it stops counting once past the threshold

    // An update starts the count again for the new version.
    zen_ad_reset();
    // The counter's key is built from the version name, so a new name starts at a missing key,
    // which counts as 0, and the old count stays in the store.
    bridge_->device().appVersionName = "1.1";
    setNetworks(0, 0, 100, 1, 0, 0);
    bridge_->clearCalls();
    zen_show_ad_or_moreapps(0);
    zen_show_ad_or_moreapps(0);
    EXPECT_TRUE(tries().empty());
    EXPECT_EQ(store().getInt("ad_v_1.1"), 2);
    EXPECT_EQ(store().getInt("ad_v_1.0"), 3);
}

TEST_F(AdTest, TheRatePromptReplacesTheFirstEligibleAdOnceARun) {
    store().setInt("ad_v_1.0", 2);  // past the first breaks
    zen_set_share_url_android("Pomaria", "https://play.example/pomaria");
    bridge_->setShows("admob", true);
    setNetworks(0, 0, 100, 1, 0, 0);

    zen_show_ad_or_moreapps(0);
    // Comparing the whole record also proves that no network was asked in the same break.
    EXPECT_EQ(bridge_->calls(), std::vector<std::string>{"showRate:Pomaria"});
    EXPECT_EQ(zen_ad_config().rateCount, 0);
    EXPECT_FALSE(store().contains("rate_count"));  // the record only
    bridge_->clearCalls();
    // The clock has not moved since the prompt, so this also shows that a prompt does not start
    // the ad interval.
    zen_show_ad_or_moreapps(0);
    EXPECT_EQ(tries(), std::vector<std::string>{"admob"});
    EXPECT_TRUE(trellis::Director::instance().isPaused());
    ZenAdmobNative::resumeGame();

    // A run without a server reply prompts again; once rated "never", no more prompts.
    zen_ad_reset();
    // The reset dropped the lowered rateCount from memory, and as it was never stored, the default
    // of 1 is loaded again.
    bridge_->clearCalls();
    driver_->clock().advance(60);
    zen_show_ad_or_moreapps(0);
    EXPECT_EQ(bridge_->calls(), std::vector<std::string>{"showRate:Pomaria"});
    zen_ad_reset();
    ZenAdmobNative::neverRate();
    bridge_->clearCalls();
    // The reset also brought back the default weights and dropped the ad id. Chartboost may
    // therefore be drawn first, but it makes no bridge call without an id, so AdMob is the one try
    // recorded whichever way the draw goes.
    zen_show_ad_or_moreapps(0);
    EXPECT_EQ(tries(), std::vector<std::string>{"admob"});
    ZenAdmobNative::resumeGame();
}

TEST_F(AdTest, BreaksCloserThanTheIntervalShowNothing) {
    store().setInt("ad_v_1.0", 2);
    neverRated(true);
    setNetworks(0, 0, 100, 1, 0, 0);  // AdMob shows nothing: the interval counts the attempt
    zen_show_ad_or_moreapps(0);
    EXPECT_EQ(tries(), std::vector<std::string>{"admob"});
    driver_->clock().advance(10);
    bridge_->clearCalls();
    zen_show_ad_or_moreapps(0);
    EXPECT_TRUE(tries().empty());
    // 10 + 11 = 21 seconds after the first attempt, which is past the default interval; 10 seconds
    // was not.
    driver_->clock().advance(11);
    zen_show_ad_or_moreapps(0);
    EXPECT_EQ(tries(), std::vector<std::string>{"admob"});
}

TEST_F(AdTest, NoNetworkOrNoServerSwitchTriesNothing) {
    store().setInt("ad_v_1.0", 2);
    neverRated(true);
    // The weights stay above 0 here, so the switches alone must stop the break, before even a
    // cache request.
    setNetworks(5000, 0, 500, 0, 0, 0);
    zen_show_ad_or_moreapps(0);
    EXPECT_TRUE(bridge_->calls().empty());
    setNetworks(5000, 1, 500, 1, 0, 1);
    zen_ad_config().serverAd = false;
    // Rules out the interval as the reason for the silence that follows.
    driver_->clock().advance(60);
    zen_show_ad_or_moreapps(0);
    EXPECT_TRUE(bridge_->calls().empty());
}

TEST_F(AdTest, TheConfigurationComesFromTheStoreWithItsDefaults) {
    // Both values must be stored before the first zen_ad_config() call, which loads the
    // configuration and keeps it in memory until a reset.
    store().setInt("sec_between_ad", 45);
    store().setBool("server_ad", false);
    const ZEN_AD_CONFIG& c = zen_ad_config();
    EXPECT_FALSE(c.serverAd);
    EXPECT_EQ(c.afterCount, 2);
    EXPECT_EQ(c.secBetweenAd, 45);
    EXPECT_EQ(c.rateCount, 1);
    EXPECT_EQ(c.chartboostPercent, 5000);
    EXPECT_EQ(c.admobPercent, 500);
    EXPECT_EQ(c.inmobiPercent, 0);
    EXPECT_TRUE(zen_ad_get_chartboost_enable() && zen_ad_get_admob_enable() &&
                zen_ad_get_inmobi_enable());

    // Written back, every field lands under its own key.
    zen_ad_config_save();
    const std::pair<const char*, int> written[] = {
        {"after_count", 2},          {"sec_between_ad", 45},
        {"rate_count", 1},           {"v2_chartboost_percent", 5000},
        {"v2_chartboost_enable", 1}, {"v2_admob_percent", 500},
        {"v2_admob_enable", 1},      {"v2_inmobi_percent", 0},
        {"v2_inmobi_enable", 1},
    };
    // -7 is none of the expected values, so a key that was not written cannot pass. The check of
    // "server_ad" below uses true as its fallback for the same reason.
    for (const auto& [key, value] : written) EXPECT_EQ(store().getInt(key, -7), value) << key;
    EXPECT_FALSE(store().getBool("server_ad", true));

    // And each key is read back into its own field.
    zen_ad_reset();
    // The numbers differ from each other and from the defaults, so two fields reading each other's
    // keys would show up. The switches are 0 because their default is 1.
    const std::pair<const char*, int> stored[] = {
        {"after_count", 3},          {"rate_count", 4},       {"v2_chartboost_percent", 5},
        {"v2_chartboost_enable", 0}, {"v2_admob_percent", 6}, {"v2_admob_enable", 0},
        {"v2_inmobi_percent", 7},    {"v2_inmobi_enable", 0},
    };
    for (const auto& [key, value] : stored) store().setInt(key, value);
    EXPECT_EQ(zen_ad_config().afterCount, 3);
    EXPECT_EQ(zen_ad_config().rateCount, 4);
    EXPECT_EQ(zen_ad_get_chartboost_percent(), 5);
    EXPECT_EQ(zen_ad_get_admob_percent(), 6);
    EXPECT_EQ(zen_ad_get_inmobi_percent(), 7);
    EXPECT_FALSE(zen_ad_get_chartboost_enable() || zen_ad_get_admob_enable() ||
                 zen_ad_get_inmobi_enable());
}

TEST_F(AdTest, ChartboostAlternatesItsTwoLocations) {
    // The bridge's cached ads and the ad code's own flags are separate, so both are set. Flag 1
    // belongs to "BBBB" and flag 0 to "AAAA", as the checks after each show confirm.
    bridge_->setCached("AAAA", true);
    bridge_->setCached("BBBB", true);
    ZenAdmobNative::cached(true);
    ZenAdmobNative::cached(false);
    EXPECT_TRUE(zen_cb_show_chartboost());  // the toggle starts clear: "BBBB" first
    EXPECT_TRUE(trellis::Director::instance().isPaused());
    ZenAdmobNative::resumeGame();
    EXPECT_FALSE(zen_ad_is_cached(1));
    EXPECT_TRUE(zen_ad_is_cached(0));
    EXPECT_TRUE(__zen_show_ad_cb());  // now "AAAA" first
    EXPECT_FALSE(zen_ad_is_cached(0));
    EXPECT_FALSE(__zen_show_ad_cb());  // nothing cached: both are asked for
    EXPECT_EQ(bridge_->calls(),
              (std::vector<std::string>{"interstitial:chartboost:shown",
                                        "interstitial:chartboost:shown", "cache:BBBB"}));
    bridge_->setCached("AAAA", true);
    bridge_->clearCalls();
    EXPECT_TRUE(__zen_show_ad_cb());  // "BBBB" is still first and empty: "AAAA" shows
    EXPECT_EQ(bridge_->calls(),
              (std::vector<std::string>{"cache:BBBB", "interstitial:chartboost:shown"}));
    bridge_->setCached("BBBB", true);
    bridge_->clearCalls();
    // Had the toggle moved, the empty "AAAA" would have been tried first and left a cache request
    // ahead of the interstitial.
    EXPECT_TRUE(__zen_show_ad_cb());  // showing the second location left the toggle
    EXPECT_EQ(bridge_->calls(), std::vector<std::string>{"interstitial:chartboost:shown"});
    EXPECT_FALSE(trellis::Director::instance().isPaused());  // only the break entry pauses
}

TEST_F(AdTest, ChartboostWithoutAnAdIdShowsTheMessageAndTheLotteryMovesOn) {
    // Drops the ad id stored by SetUp(). It has to come before setNetworks(), whose values it
    // would also drop.
    zen_ad_reset();
    bridge_->setShows("admob", true);
    setNetworks(100, 1, 0, 1, 0, 1);
    __zen_show_ad();
    // Chartboost holds all the weight and is drawn first, but it stops at the message box without
    // reaching the bridge, so it is absent from the tries.
    EXPECT_EQ(tries(), std::vector<std::string>{"admob"});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (trellis::MessageBoxRecord{"call 11 zen_set_android_admob() first",
                                                     "call zen_set_android_admob() first"}));
    ZenAdmobNative::resumeGame();
}

TEST_F(AdTest, MoreAppsTakesTurnsAndFallsBackToTheWall) {
    zen_store_collect_run_data_key("key");
    bridge_->setShows("admob", true);
    // The four turns are Chartboost, AdMob, InMobi and Chartboost again. Chartboost has nothing
    // cached and InMobi shows nothing, so turns 1, 3 and 4 end at the "moreApps" wall, while
    // AdMob's ad ends turn 2.
    for (int i = 0; i < 4; ++i) zen_show_moreapps();
    EXPECT_EQ(bridge_->calls(),
              (std::vector<std::string>{"cache:BBBB", "moreApps", "interstitial:admob:shown",
                                        "interstitial:inmobi:none", "moreApps", "cache:BBBB",
                                        "moreApps"}));
    EXPECT_FALSE(trellis::Director::instance().isPaused());
    std::string events = readFile("events.jsonl");
    size_t count = 0;
    // Stepping one past the start of a match keeps find() from returning the same one forever. One
    // event is expected for each turn, whether an ad or the wall was shown.
    for (size_t at = 0; (at = events.find("\"name\":\"moreapp\"", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 4u);
}

TEST_F(AdTest, PromotionsSkipThisAppAndTheReportIsRefreshedOnSchedule) {
    auto& list = zen_ad_promotions();
    // The entry holds the package name, the two button texts, the title, the text and the link.
    // The package name is this app's own, so no dialog may come up.
    list.push_back({"org.pomaria.game", "Yes", "No", "Own", "own text", "https://a.example"});
    __zen_show_my_multi_ad();
    EXPECT_TRUE(bridge_->promotions().empty());
    int64_t first = zen_ad_last_report_time();
    EXPECT_GT(first, 0);
    // The first call only starts the schedule: the report time is set, but no request goes out.
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 0u);

    list.push_back(
        {"org.other.game", "Get it", "Later", "Other", "other text", "https://b.example"});
    driver_->clock().advance(3599);
    __zen_show_my_multi_ad();
    // One dialog for two entries: this app's own is passed over. The bridge records the title,
    // text and link before the buttons, unlike the entry's own order.
    ASSERT_EQ(bridge_->promotions().size(), 1u);
    EXPECT_EQ(
        bridge_->promotions()[0],
        (std::vector<std::string>{"Other", "other text", "https://b.example", "Get it", "Later"}));
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 0u);  // 3600 s with promotions
    // 3599 + 2 = 3601 seconds since the schedule began, just past the limit.
    driver_->clock().advance(2);
    __zen_show_my_multi_ad();
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 1u);
    EXPECT_GT(zen_ad_last_report_time(), first);

    list.clear();
    // Counted from the refresh just made. With the list empty the shorter limit applies: 179
    // seconds is too early, 181 is enough.
    driver_->clock().advance(179);
    __zen_show_my_multi_ad();
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 1u);
    driver_->clock().advance(2);
    __zen_show_my_multi_ad();  // 180 s without promotions
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 2u);
}

TEST_F(AdTest, TheAdIdAndSignatureMustBeScrambledAndFit) {
    // Clears the id from SetUp(), so the empty id checked below can only mean that the long one
    // was not taken.
    zen_ad_reset();
    LogCapture log;
    zen_set_android_admob(scrambled(std::string(300, 'x')).c_str(), scrambled("sign").c_str());
    EXPECT_EQ(zen_get_admob_id(), "");
    EXPECT_TRUE(log.has("refused"));
    zen_set_android_admob(scrambled("id").c_str(), scrambled("sign").c_str());
    EXPECT_EQ(zen_get_admob_id(), scrambled("id"));
    // Checked after the overlong id as well as the good one: an id that does not fit is logged and
    // dropped, and the game goes on.
    EXPECT_FALSE(driver_->director().isEndRequested());
    // Text that is not scrambled is treated more severely: the stored id stays as it was and the
    // director is asked to end the game.
    zen_set_android_admob("not scrambled", scrambled("sign").c_str());
    EXPECT_EQ(zen_get_admob_id(), scrambled("id"));
    EXPECT_TRUE(driver_->director().isEndRequested());
}

}  // namespace
}  // namespace pomaria::testing
