/*
 * Stands in for a real device in runs without a screen: it answers from fixed values and writes
 * down what it was asked. The base class's method table routes calls to the overrides here, which
 * append a line to calls_ instead of drawing. Replies that would depend on an ad network come from
 * state the caller sets beforehand through setShows and setCached.
 */
#include "bridge/headless_bridge.h"

#include <algorithm>

namespace pomaria::host {

namespace {
// Treats the vector as a set: adding a present item or removing an absent one changes nothing, so
// a single removal is enough to switch a network off.
void setMember(std::vector<std::string>& set, const std::string& item, bool on) {
    auto it = std::find(set.begin(), set.end(), item);
    if (on && it == set.end()) set.push_back(item);
    if (!on && it != set.end()) set.erase(it);
}
}  // namespace

HeadlessBridge::HeadlessBridge() {
    device_ = {
        .appId = "org.pomaria.game",
        .deviceId = "headless-0000",
        .appVersionName = "1.0",
        .appTitle = "Pomaria",
        .osType = "Linux",
        .osVersion = "6.1",
        .modelType = "headless",
        .manufacturer = "Pomaria 测试",
        .exeFile = "pomaria",
        .language = "zh",
        .country = "CN",
        .timezoneInMinutes = "480",
        .localeDate = "2026-01-01",
        .localeTime = "08:00:00",
        .localeWeekDay = "Thursday",
    };
}

void HeadlessBridge::setShows(const std::string& network, bool shows) {
    setMember(shows_, network, shows);
}

void HeadlessBridge::setCached(const std::string& location, bool cached) {
    setCachedAt(location, cached);
}

void HeadlessBridge::showAd(const std::string& title, const std::string& text,
                            const std::string& link, const std::string& yes,
                            const std::string& no) {
    calls_.push_back("showAd:" + title);
    promotions_.push_back({title, text, link, yes, no});
}

void HeadlessBridge::showRate(const std::string& name, const std::string& /*link*/) {
    calls_.push_back("showRate:" + name);
}

bool HeadlessBridge::showInterstitial(const std::string& network) {
    // Chartboost is asked to show only what it has cached, so it always shows.
    bool shows =
        network == "chartboost" || std::find(shows_.begin(), shows_.end(), network) != shows_.end();
    // After setShows("admob", true) this records "interstitial:admob:shown"; without it the line
    // ends in ":none" and the caller gets false.
    calls_.push_back("interstitial:" + network + (shows ? ":shown" : ":none"));
    return shows;
}

void HeadlessBridge::showMoreApps() {
    calls_.push_back("moreApps");
}

void HeadlessBridge::cacheInterstitial(const std::string& location) {
    // Nothing is marked as cached here, unlike in the base version; the location stays empty until
    // setCached is called.
    calls_.push_back("cache:" + location);  // caching takes as long as the test says
}

}  // namespace pomaria::host
