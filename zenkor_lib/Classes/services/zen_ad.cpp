/*
 * Decides what an ad break shows and keeps everything it needs in one shared record, built on
 * first use. A break passes through a chain of gates (break counter, rate prompt, server switch,
 * interval), then a weighted lottery picks a network, and the chosen network's host call pauses
 * the director if it reports an ad as shown. The more-apps entry calls the networks in turn
 * without the lottery. Coming back to the foreground drives the promotion dialog and the report
 * timer, both from the same record.
 */
#include "services/zen_ad.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "services/zen_bridge.h"
#include "services/zen_config.h"
#include "services/zen_services.h"
#include "services/zen_share.h"
#include "support/zen_datetime.h"
#include "support/zen_diag.h"
#include "support/zen_random.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/services/settings_store.h"

namespace {

constexpr const char* kTag = "ZenAd";
constexpr size_t kIdCapacity = 256;  // bytes of the id and signature buffers, zero included
constexpr const char* kLocations[2] = {"AAAA", "BBBB"};
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kRefreshSeconds = 180;            // while no promotions are known
constexpr int64_t kRefreshSecondsPromoting = 3600;  // once promotions are known

struct AdState {
    bool loaded = false;
    ZEN_AD_CONFIG config;
    int breakCounter = -1;  // -1: not loaded yet this run
    // In microseconds, as zen_now gives them; written just before each lottery.
    uint64_t lastAttempt = 0;
    bool locationToggle = false;
    int moreAppsTurn = 1;
    std::vector<ZEN_PROMOTION> promotions;
    int64_t lastReport = 0;
    bool cached[2] = {false, false};
    char id[kIdCapacity] = {};
    char signature[kIdCapacity] = {};
};

AdState& state() {
    static AdState s;
    return s;
}

// Loading and saving both walk this table, so a new integer setting needs its field and one row
// here. Changing a key makes the stored value under the old key go unread.
constexpr ZEN_AD_INT_KEY kIntFields[] = {
    {"after_count", &ZEN_AD_CONFIG::afterCount},
    {"sec_between_ad", &ZEN_AD_CONFIG::secBetweenAd},
    {"rate_count", &ZEN_AD_CONFIG::rateCount},
    {"v2_chartboost_percent", &ZEN_AD_CONFIG::chartboostPercent},
    {"v2_chartboost_enable", &ZEN_AD_CONFIG::chartboostEnable},
    {"v2_admob_percent", &ZEN_AD_CONFIG::admobPercent},
    {"v2_admob_enable", &ZEN_AD_CONFIG::admobEnable},
    {"v2_inmobi_percent", &ZEN_AD_CONFIG::inmobiPercent},
    {"v2_inmobi_enable", &ZEN_AD_CONFIG::inmobiEnable},
};
constexpr const char* kServerAdKey = "server_ad";

// Works on the record through the reference, so a weight of -5 is 0 from then on and a later save
// stores that 0.
int nonNegativeWeight(int& weight) {
    if (weight < 0) weight = 0;
    return weight;
}

bool tryNetwork(int network) {
    switch (network) {
        case ZEN_AD_CHARTBOOST:
            return zen_cb_show_chartboost();
        case ZEN_AD_ADMOB:
            return zen_cb_show_admob();
        default:
            return zen_cb_show_inmobi();
    }
}

// Whether an entry of weight p wins against the remaining total t: with chance p / t.
bool drawWins(int64_t weight, int64_t total) {
    // With weight 5000 of a total of 5500 the draw is from 1 to 5500 and the numbers up to 5000
    // win, about 91 in 100. Equal values win without a draw, including 0 of 0, so the last
    // remaining entry is certain. A weight of 0 against a larger total loses without a draw.
    int64_t p = std::max<int64_t>(weight, 0), t = std::max<int64_t>(total, 0);
    int64_t lo = std::min(p, t), hi = std::max(p, t);
    if (lo == hi) return true;
    if (lo == 0) return false;
    // Three int weights can add up past the draw's range: then both ends shrink by the same
    // factor, so the chance stays lo / hi.
    if (hi > INT_MAX) {
        // Three weights of 2000000000 total 6000000000, so lo becomes 715827882, still a third of
        // INT_MAX. The product fits 64 bits because a single weight is an int. lo must be scaled
        // before hi is overwritten.
        lo = lo * INT_MAX / hi;
        hi = INT_MAX;
    }
    return zen_rand_int(1, static_cast<int>(hi)) <= lo;
}

bool chartboostHasCached(const char* location) {
    ZenBridgeValue v = zen_bridge_call(ZenBridgeTarget::Chartboost, "hasCachedInterstitial",
                                       {ZenBridgeValue::of(std::string(location))});
    // Only a Bool reply can count as yes; a reply of another kind reads as not cached.
    return v.kind == ZenBridgeValue::Kind::Bool && v.flag;
}

void chartboostCall(const char* method, const char* location) {
    zen_bridge_call(ZenBridgeTarget::Chartboost, method,
                    {ZenBridgeValue::of(std::string(location))});
}

bool hostInterstitial(const char* method) {
    ZenBridgeValue v = zen_bridge_call(ZenBridgeTarget::Admob, method);
    return v.kind == ZenBridgeValue::Kind::Bool && v.flag;
}

bool pauseWhenShown(bool shown) {
    if (shown) trellis::Director::instance().pause();  // the host resumes it when the ad closes
    return shown;
}

}  // namespace

std::span<const ZEN_AD_INT_KEY> zen_ad_int_keys() {
    return kIntFields;
}

ZEN_AD_CONFIG& zen_ad_config() {
    AdState& s = state();
    if (!s.loaded) {
        // The store is read once; values changed there afterwards are not seen until zen_ad_reset
        // clears this flag. A key absent from the store takes the record's default.
        s.loaded = true;
        const auto& store = trellis::SettingsStore::shared();
        ZEN_AD_CONFIG defaults;
        s.config.serverAd = store.getBool(kServerAdKey, defaults.serverAd);
        for (const ZEN_AD_INT_KEY& f : kIntFields)
            s.config.*f.field = store.getInt(f.key, defaults.*f.field);
    }
    return s.config;
}

void zen_ad_config_save() {
    // Going through the accessor loads the record first, so a save before any other use writes
    // back the stored values rather than overwriting them with defaults.
    const ZEN_AD_CONFIG& c = zen_ad_config();
    auto& store = trellis::SettingsStore::shared();
    store.setBool(kServerAdKey, c.serverAd);
    for (const ZEN_AD_INT_KEY& f : kIntFields) store.setInt(f.key, c.*f.field);
}

int zen_ad_get_chartboost_percent() {
    return nonNegativeWeight(zen_ad_config().chartboostPercent);
}

int zen_ad_get_admob_percent() {
    return nonNegativeWeight(zen_ad_config().admobPercent);
}

int zen_ad_get_inmobi_percent() {
    return nonNegativeWeight(zen_ad_config().inmobiPercent);
}

bool zen_ad_get_chartboost_enable() {
    return zen_ad_config().chartboostEnable != 0;
}

bool zen_ad_get_admob_enable() {
    return zen_ad_config().admobEnable != 0;
}

bool zen_ad_get_inmobi_enable() {
    return zen_ad_config().inmobiEnable != 0;
}

std::vector<ZEN_PROMOTION>& zen_ad_promotions() {
    return state().promotions;
}

void zen_ad_set_cached(int location, bool cached) {
    if (location == 0 || location == 1) state().cached[location] = cached;
}

bool zen_ad_is_cached(int location) {
    return (location == 0 || location == 1) && state().cached[location];
}

void zen_set_android_admob(const char* id, const char* signature) {
    // Null pointers become empty strings here, because std::string must not be built from null.
    std::string i = id ? id : "", s = signature ? signature : "";
    if (!zen_scramble_round_trips(i) || !zen_scramble_round_trips(s)) {
        trellis::logError(kTag,
                          "zen_set_android_admob: the id or signature is not a scrambled value");
        trellis::Director::instance().end();
        return;
    }
    zen_store_admob(i, s);
}

void zen_set_iphone_admob(const char* /*id*/, const char* /*signature*/) {}

bool zen_store_admob(const std::string& id, const std::string& signature) {
    AdState& s = state();
    // The added 1 is the closing zero: 255 bytes fit, 256 do not. Both lengths are checked before
    // either copy, so a refusal keeps the previous pair whole.
    if (id.size() + 1 > kIdCapacity || signature.size() + 1 > kIdCapacity) {
        trellis::logErrorf(kTag, "ad id of %zu and signature of %zu bytes refused: at most %zu fit",
                           id.size(), signature.size(), kIdCapacity - 1);
        return false;
    }
    std::memcpy(s.id, id.c_str(), id.size() + 1);
    std::memcpy(s.signature, signature.c_str(), signature.size() + 1);
    return true;
}

std::string zen_get_admob_id() {
    return state().id;
}

std::string zen_get_admob_sign() {
    return state().signature;
}

void __zen_init_ad() {
    // Runs before the key is read, so a key set by the callback counts in the test below.
    call_zen_callback();
    if (zen_get_collect_run_data_key().empty()) {
        if (zen_bridge() == nullptr) {
            // No host at all (an engine-only run): nothing could receive ads or analytics.
            trellis::logError(kTag, "need run data set; no host bridge, so the services are off");
            return;
        }
        zen_msg_utf8("", "need run data set");
        trellis::logError(kTag, "need run data set");
        trellis::Director::instance().end();
    }
}

void zen_show_ad_or_moreapps(int /*unused*/) {
    AdState& s = state();
    ZEN_AD_CONFIG& c = zen_ad_config();
    auto& store = trellis::SettingsStore::shared();
    // The version name is part of the key, so each new app version starts counting its breaks from
    // 0.
    std::string counterKey = "ad_v_" + zen_bridge_get_utf8("getAppVersionName");
    if (s.breakCounter < 0) s.breakCounter = std::max(0, store.getInt(counterKey, 0));
    // With afterCount 2 the first two breaks raise the counter to 1 and 2 and return. The third
    // raises it to 3 and goes on, and later breaks skip this block because 3 exceeds 2. The count
    // is flushed each time, so it carries on after a restart.
    if (s.breakCounter <= c.afterCount) {
        if (s.breakCounter < INT_MAX) ++s.breakCounter;
        store.setInt(counterKey, s.breakCounter);
        store.flush();
        if (s.breakCounter <= c.afterCount) return;
    }
    // The prompt uses up the whole break and leaves lastAttempt alone. It is tested before
    // serverAd, so it can appear even with ads switched off. ZenAdmobNative::neverRate sets the
    // same key to stop it.
    if (c.rateCount > 0 && !store.getBool("rate_never" + zen_bridge_app_id(), false)) {
        --c.rateCount;  // in the record only: a server reply writes it back
        call_zen_callback();
        zen_platform_rate(zen_get_share_game_name(), zen_get_share_url());
        return;
    }
    if (!c.serverAd) return;
    auto now = static_cast<uint64_t>(zen_now());
    // The values are unsigned, so the smaller is taken from the larger. If the clock is set back
    // from 100 s to 90 s, the distance is 10 s rather than a huge wrapped number.
    uint64_t apart = now > s.lastAttempt ? now - s.lastAttempt : s.lastAttempt - now;
    // Widened before multiplying, so large second counts do not overflow an int: 20 seconds become
    // 20000000. A negative setting means no minimum.
    uint64_t minimum = static_cast<uint64_t>(std::max(c.secBetweenAd, 0)) * kMicrosPerSecond;
    if (apart < minimum) return;
    // Stamped before the lottery, so an attempt that shows nothing also starts the interval.
    s.lastAttempt = now;
    __zen_show_ad();
}

void __zen_show_ad() {
    std::array<ZEN_AD_INFO, 3> e = {{
        {ZEN_AD_CHARTBOOST, zen_ad_get_chartboost_percent(), zen_ad_get_chartboost_enable()},
        {ZEN_AD_ADMOB, zen_ad_get_admob_percent(), zen_ad_get_admob_enable()},
        {ZEN_AD_INMOBI, zen_ad_get_inmobi_percent(), zen_ad_get_inmobi_enable()},
    }};
    int64_t total = 0;
    for (const ZEN_AD_INFO& a : e)
        if (a.enabled) total += a.weight;
    // Enabled before disabled, heavier first; equal entries keep the order above.
    std::stable_sort(e.begin(), e.end(), [](const ZEN_AD_INFO& a, const ZEN_AD_INFO& b) {
        if (a.enabled != b.enabled) return a.enabled;
        return a.enabled && a.weight > b.weight;
    });
    // With the default weights the order is Chartboost 5000, AdMob 500, InMobi 0, and the total is
    // 5500. If Chartboost loses the draw or shows nothing, the total falls to 500 and AdMob wins
    // outright. If AdMob shows nothing either, InMobi is drawn at 0 of 0, which also wins, so it
    // is still tried.
    for (size_t k = 0; k < e.size(); ++k) {
        // The sort put the disabled entries at the end, so the first one met means no candidates
        // are left.
        if (!e[k].enabled) return;
        if (drawWins(e[k].weight, total)) {
            total -= e[k].weight;
            if (tryNetwork(e[k].network)) return;
            continue;
        }
        if (k == e.size() - 1 || !e[k + 1].enabled) {
            tryNetwork(e[k].network);  // the last candidate is tried whatever the draw said
            return;
        }
        total -= e[k].weight;
    }
}

bool zen_cb_show_chartboost() {
    return pauseWhenShown(__zen_show_ad_cb());
}

bool zen_cb_show_admob() {
    return pauseWhenShown(__zen_show_ad_admob_real());
}

bool zen_cb_show_inmobi() {
    return pauseWhenShown(__zen_show_ad_inmobi());
}

bool __zen_show_ad_cb() {
    call_zen_callback();
    AdState& s = state();
    if (s.id[0] == '\0' || s.signature[0] == '\0') {
        zen_msg_utf8("call 11 zen_set_android_admob() first", "call zen_set_android_admob() first");
        return false;
    }
    // The toggle says which location goes first; showing that one flips it.
    int first = s.locationToggle ? 0 : 1, second = 1 - first;
    if (chartboostHasCached(kLocations[first])) {
        chartboostCall("showInterstitial", kLocations[first]);
        s.cached[first] = false;
        s.locationToggle = !s.locationToggle;
        return true;
    }
    // Asks for the missing ad before falling back, so a later call may find it ready. Showing the
    // second location does not flip the toggle, so the same location leads again next time.
    chartboostCall("cacheInterstitial", kLocations[first]);
    if (chartboostHasCached(kLocations[second])) {
        chartboostCall("showInterstitial", kLocations[second]);
        s.cached[second] = false;
        return true;
    }
    return false;
}

bool __zen_show_ad_admob_real() {
    return hostInterstitial("showAdmobAdReal");
}

bool __zen_show_ad_inmobi() {
    return hostInterstitial("showInmobiAd");
}

void zen_show_moreapps() {
    AdState& s = state();
    zen_platform_log_run_data_event("moreapp");
    bool shown = false;
    // The turn moves on whether or not an ad was shown, going 1, 2, 3 and back to 1. These calls
    // bypass pauseWhenShown, so the director is not paused here.
    if (s.moreAppsTurn == 1) {
        shown = __zen_show_ad_cb();
        s.moreAppsTurn = 2;
    } else if (s.moreAppsTurn == 2) {
        shown = __zen_show_ad_admob_real();
        s.moreAppsTurn = 3;
    } else {
        shown = __zen_show_ad_inmobi();
        s.moreAppsTurn = 1;
    }
    if (!shown) zen_show_moreapps_real();
}

void zen_show_moreapps_real() {
    zen_bridge_call(ZenBridgeTarget::Chartboost, "showMoreApps");
}

void __zen_show_my_multi_ad() {
    AdState& s = state();
    if (!s.promotions.empty()) {
        zen_srand_now();
        std::string own = zen_bridge_app_id();
        // The game's own entry is left out so that it does not advertise itself. The pointers
        // refer into the promotion list and hold only while that list is unchanged.
        std::vector<const ZEN_PROMOTION*> others;
        for (const ZEN_PROMOTION& p : s.promotions)
            if (p.appId != own) others.push_back(&p);
        if (!others.empty()) {
            const ZEN_PROMOTION& p =
                *others[static_cast<size_t>(zen_rand_int(0, static_cast<int>(others.size()) - 1))];
            zen_platform_confirm_ad(p.title, p.text, p.url, p.yes, p.no);
        }
    }
    int64_t now = zen_now();
    // The first check only starts the timer. 0 marks a timer not yet started, so a clock reading
    // of 0 is stored as 1.
    if (s.lastReport == 0) s.lastReport = now != 0 ? now : 1;
    int64_t interval =
        (s.promotions.empty() ? kRefreshSeconds : kRefreshSecondsPromoting) * kMicrosPerSecond;
    // If the timer started at T and no promotions are known, a check at T + 200 s sends, as 180 s
    // have passed; with promotions known, nothing is sent before T + 3600 s. The time is stamped
    // before sending, so a failed send also waits a full interval.
    if (now >= s.lastReport + interval) {
        s.lastReport = now;
        zen_manager_send();
    }
}

int64_t zen_ad_last_report_time() {
    return state().lastReport;
}

void zen_ad_reset() {
    // Assigns into the same object, so references handed out earlier stay valid but now see
    // default values. The next zen_ad_config call reads the store again.
    state() = AdState();
}
