// The headless host's bridge: device values from a fixed table, and interstitials, dialogs and
// the more-apps wall that only record what was asked; whether an interstitial shows is set by
// the caller (a test, or the headless run).
#pragma once

#include <string>
#include <vector>

#include "bridge/host_bridge.h"

namespace pomaria::host {

class HeadlessBridge final : public HostBridge {
public:
    /// The fixed device table.
    HeadlessBridge();

    /// Whether each network's interstitial shows: "admob", "inmobi", "chartboost" (none at first).
    void setShows(const std::string& network, bool shows);
    /// Makes Chartboost hold (or drop) a cached interstitial at a location.
    void setCached(const std::string& location, bool cached);
    /// Every host call of a dialog, an interstitial or the wall, in order: "showAd:<title>",
    /// "showRate:<name>", "interstitial:<network>:shown" or ":none", "cache:<location>",
    /// "moreApps".
    const std::vector<std::string>& calls() const { return calls_; }
    /// Forgets the recorded calls.
    void clearCalls() { calls_.clear(); }
    /// The promotion dialogs shown, each as its five texts in call order.
    const std::vector<std::vector<std::string>>& promotions() const { return promotions_; }

protected:
    void showAd(const std::string& title, const std::string& text, const std::string& link,
                const std::string& yes, const std::string& no) override;
    void showRate(const std::string& name, const std::string& link) override;
    bool showInterstitial(const std::string& network) override;
    void showMoreApps() override;
    void cacheInterstitial(const std::string& location) override;

private:
    std::vector<std::string> shows_;
    std::vector<std::string> calls_;
    std::vector<std::vector<std::string>> promotions_;
};

}  // namespace pomaria::host
