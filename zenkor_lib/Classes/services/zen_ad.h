// Ad breaks: whether a break may show anything (the per-version break counter, the rate prompt
// that takes precedence, the server switch, the minimum interval), the weighted lottery over
// the three interstitial networks with its fall-backs, the more-apps wall, the promotion dialog
// and the periodic refresh of the device report.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// Network codes of ZEN_AD_INFO.
enum : int { ZEN_AD_CHARTBOOST = 10, ZEN_AD_ADMOB = 11, ZEN_AD_INMOBI = 12 };

/// One network of the lottery.
struct ZEN_AD_INFO {
    int network = 0;  ///< ZEN_AD_CHARTBOOST, ZEN_AD_ADMOB or ZEN_AD_INMOBI
    int weight = 0;   ///< relative chance; never negative once read through the getters
    bool enabled = false;
};

/// The ad configuration record, kept in the settings store under the keys named beside it.
struct ZEN_AD_CONFIG {
    bool serverAd = true;          ///< "server_ad": interstitials allowed at all
    int afterCount = 2;            ///< "after_count": breaks without an ad for each app version
    int secBetweenAd = 20;         ///< "sec_between_ad": seconds between two ad attempts
    int rateCount = 1;             ///< "rate_count": rate prompts that may still replace an ad
    int chartboostPercent = 5000;  ///< "v2_chartboost_percent"
    int chartboostEnable = 1;      ///< "v2_chartboost_enable": non-zero enables
    int admobPercent = 500;        ///< "v2_admob_percent"
    int admobEnable = 1;           ///< "v2_admob_enable"
    int inmobiPercent = 0;         ///< "v2_inmobi_percent"
    int inmobiEnable = 1;          ///< "v2_inmobi_enable"
};

/// An integer field of the record beside its settings key.
struct ZEN_AD_INT_KEY {
    const char* key;
    int ZEN_AD_CONFIG::*field;
};
/// The record's integer fields and their keys ("server_ad", the one boolean, is apart).
std::span<const ZEN_AD_INT_KEY> zen_ad_int_keys();

/// One promotion of the maker's other games.
struct ZEN_PROMOTION {
    std::string appId, yes, no, title, text, url;
};

/// The configuration record, loaded from the settings store on first use.
ZEN_AD_CONFIG& zen_ad_config();
/// Writes every field of the record to the settings store (not flushed).
void zen_ad_config_save();
/// Chartboost's weight; a negative weight becomes 0 in the record.
int zen_ad_get_chartboost_percent();
/// AdMob's weight; a negative weight becomes 0 in the record.
int zen_ad_get_admob_percent();
/// InMobi's weight; a negative weight becomes 0 in the record.
int zen_ad_get_inmobi_percent();
/// True when Chartboost is enabled.
bool zen_ad_get_chartboost_enable();
/// True when AdMob is enabled.
bool zen_ad_get_admob_enable();
/// True when InMobi is enabled.
bool zen_ad_get_inmobi_enable();

/// The promotion list (filled by the report reply).
std::vector<ZEN_PROMOTION>& zen_ad_promotions();
/// Sets a location's cached flag (0 "AAAA", 1 "BBBB").
void zen_ad_set_cached(int location, bool cached);
/// A location's cached flag.
bool zen_ad_is_cached(int location);

/// Takes the ad id and signature in scrambled form; keeps them when both survive an exact
/// round trip, otherwise ends the engine. Values that do not fit their buffers are refused.
void zen_set_android_admob(const char* id, const char* signature);
/// Does nothing on this platform.
void zen_set_iphone_admob(const char* id, const char* signature);
/// Keeps an id and signature in scrambled form as they are (the host's override, scrambled by
/// the caller); false when one does not fit.
bool zen_store_admob(const std::string& id, const std::string& signature);
/// The configured ad id (scrambled form as given).
std::string zen_get_admob_id();
/// The configured ad signature (scrambled form as given).
std::string zen_get_admob_sign();

/// The break entry the play page calls each time it enters the stage; the argument is unused.
void zen_show_ad_or_moreapps(int unused);
/// The network lottery of a break.
void __zen_show_ad();
/// Tries Chartboost; pauses the director when it shows.
bool zen_cb_show_chartboost();
/// Tries AdMob; pauses the director when it shows.
bool zen_cb_show_admob();
/// Tries InMobi; pauses the director when it shows.
bool zen_cb_show_inmobi();
/// Chartboost's cached interstitial at one of its two locations.
bool __zen_show_ad_cb();
/// The host's AdMob interstitial.
bool __zen_show_ad_admob_real();
/// The host's InMobi interstitial.
bool __zen_show_ad_inmobi();
/// The more-apps entry: one network's interstitial by turn, or Chartboost's more-apps page.
void zen_show_moreapps();
/// Chartboost's more-apps page.
void zen_show_moreapps_real();
/// The promotion dialog and the periodic refresh of the device report.
void __zen_show_my_multi_ad();
/// Microseconds of the last report, 0 before the first refresh check.
int64_t zen_ad_last_report_time();

/// Forgets the record, counters, timers, list and flags (for tests).
void zen_ad_reset();
