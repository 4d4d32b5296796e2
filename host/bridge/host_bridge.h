// The part of the host bridge both hosts share: the bridge object's method table (each method
// with its signature, so a call with other types is refused as the platform would), the device
// values of the report, the writable path for files, the share log and the analytics events,
// which go as JSON lines to "events.jsonl" in the writable folder so a game maker can read what
// the analytics would have received. Each host supplies its device values and its dialogs and
// interstitials.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/zen_bridge.h"

namespace pomaria::host {

/// The values the device getters answer, UTF-8.
struct DeviceInfo {
    std::string appId, deviceId, appVersionName, appTitle, osType, osVersion, modelType,
        manufacturer, exeFile, language, country, timezoneInMinutes, localeDate, localeTime,
        localeWeekDay;
};

/// One share the host was asked for.
struct ShareRecord {
    std::string message, subject;
    std::string path;  ///< empty when the library gave none
    bool hasPath = false;
};

class HostBridge : public ZenHostBridge {
public:
    /// Name of the event log in the writable folder.
    static constexpr const char* kEventFileName = "events.jsonl";

    HostBridge();
    ~HostBridge() override;
    HostBridge(const HostBridge&) = delete;
    HostBridge& operator=(const HostBridge&) = delete;

    bool hasMethod(ZenBridgeTarget target, std::string_view name,
                   std::string_view signature) const override;
    ZenBridgeValue call(ZenBridgeTarget target, std::string_view name, std::string_view signature,
                        std::span<const ZenBridgeValue> args) override;

    /// The values the device getters answer (filled by the host at construction).
    DeviceInfo& device() { return device_; }
    /// The shares asked for so far, oldest first.
    const std::vector<ShareRecord>& shares() const { return shares_; }
    /// The writable path for a file name: a plain name (no folder, not "." or "..") in the
    /// writable folder, or empty.
    static std::string writablePathFor(const std::string& name);
    /// Appends one analytics event to the event log; duration in seconds for the end of a timed
    /// event, negative otherwise.
    static void appendEvent(const std::string& name, bool timed, bool end, double duration);

protected:
    /// The promotion dialog.
    virtual void showAd(const std::string& title, const std::string& text, const std::string& link,
                        const std::string& yes, const std::string& no) = 0;
    /// The rate prompt for the game name and store link.
    virtual void showRate(const std::string& name, const std::string& link) = 0;
    /// An interstitial of "admob", "inmobi" or "chartboost"; true when one shows.
    virtual bool showInterstitial(const std::string& network) = 0;
    /// The more-apps wall.
    virtual void showMoreApps() = 0;
    /// Chartboost asks for an interstitial at a location to be cached.
    virtual void cacheInterstitial(const std::string& location);
    /// True when Chartboost has an interstitial cached at a location.
    bool hasCachedInterstitial(const std::string& location) const;
    /// Gives or takes a location's cached interstitial.
    void setCachedAt(const std::string& location, bool cached);

    DeviceInfo device_;

private:
    using Handler = std::function<ZenBridgeValue(std::span<const ZenBridgeValue>)>;
    struct Method {
        std::string signature;
        Handler handler;
    };
    void addMethod(ZenBridgeTarget target, const char* name, const char* signature, Handler h);
    void logEvent(const std::string& name, bool timed);
    void endTimedEvent(const std::string& name);

    static std::string methodKey(ZenBridgeTarget target, std::string_view name);

    std::map<std::string, Method, std::less<>> methods_;  // by methodKey
    std::map<std::string, double> openTimed_;  // timed event name -> its start, epoch seconds
    std::set<std::string> cached_;             // Chartboost locations with an interstitial
    std::vector<ShareRecord> shares_;
};

/// True for an http or https link without spaces or control characters: the only links a host
/// opens.
bool isOpenableLink(const std::string& link);

}  // namespace pomaria::host
