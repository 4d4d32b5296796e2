/*
 * Answers the game's calls to the platform by name and signature. The constructor fills a table of
 * handlers; call looks one up, and the handler unpacks its arguments, then reads the device
 * values, changes the shared records or goes on to a virtual method that the concrete host
 * implements. Cached interstitials, shares and open timed events live in the object, while
 * analytics events are appended to a file as they happen.
 */
#include "bridge/host_bridge.h"

#include <cctype>
#include <cstdio>

#include "trellis/base/clock.h"
#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"

namespace pomaria::host {

namespace {

constexpr const char* kTag = "HostBridge";
constexpr const char* kGetterSignature = "()Ljava/lang/String;";

// A missing argument, a null and a value of another kind all come back as an empty string, so
// handlers can read by index without checking the count first.
std::string textArg(std::span<const ZenBridgeValue> args, size_t i) {
    return i < args.size() && args[i].kind == ZenBridgeValue::Kind::String ? args[i].text : "";
}

bool boolArg(std::span<const ZenBridgeValue> args, size_t i) {
    return i < args.size() && args[i].kind == ZenBridgeValue::Kind::Bool && args[i].flag;
}

void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

double epochSeconds() {
    return static_cast<double>(trellis::timeOfDayMicros()) / 1e6;
}

}  // namespace

bool isOpenableLink(const std::string& link) {
    std::string lower;
    for (char c : link.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    if (!web) return false;
    for (unsigned char c : link)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

// The class prefix keeps equal method names of the two targets apart in one map. Any target other
// than Admob gets the "Chartboost." prefix.
std::string HostBridge::methodKey(ZenBridgeTarget target, std::string_view name) {
    return (target == ZenBridgeTarget::Admob ? "ZenAdmob." : "Chartboost.") + std::string(name);
}

// Registers the methods while the derived host is not yet constructed. That works because the
// handlers only run later, when their virtual calls reach the derived overrides. They capture
// this, so the object must stay at its address, which the deleted copy operations ensure.
HostBridge::HostBridge() {
    using T = ZenBridgeTarget;
    const std::pair<const char*, std::string DeviceInfo::*> getters[] = {
        {"getAppID", &DeviceInfo::appId},
        {"getDeviceID", &DeviceInfo::deviceId},
        {"getAppVersionName", &DeviceInfo::appVersionName},
        {"getAppTitle", &DeviceInfo::appTitle},
        {"getAndroidOSType", &DeviceInfo::osType},
        {"getAndroidOSVersion", &DeviceInfo::osVersion},
        {"getAndroidModelType", &DeviceInfo::modelType},
        {"getManufacturer", &DeviceInfo::manufacturer},
        {"getExeFile", &DeviceInfo::exeFile},
        {"getLanguage", &DeviceInfo::language},
        {"getCountry", &DeviceInfo::country},
        {"getTimezoneInMinute", &DeviceInfo::timezoneInMinutes},
        {"getLocaleDate", &DeviceInfo::localeDate},
        {"getLocaleTime", &DeviceInfo::localeTime},
        {"getLocaleWeekDay", &DeviceInfo::localeWeekDay},
    };
    // Each handler reads device_ when it is called, so values the derived constructor assigns
    // afterwards are the ones answered. The member pointer is captured by value because the
    // getters array is gone once the constructor returns.
    for (const auto& [name, field] : getters)
        addMethod(T::Admob, name, kGetterSignature,
                  [this, f = field](auto) { return ZenBridgeValue::of(device_.*f); });
    addMethod(T::Admob, "showAd",
              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
              "Ljava/lang/String;)V",
              [this](auto a) {
                  showAd(textArg(a, 0), textArg(a, 1), textArg(a, 2), textArg(a, 3), textArg(a, 4));
                  return ZenBridgeValue::none();
              });
    addMethod(T::Admob, "showRate", "(Ljava/lang/String;Ljava/lang/String;)V", [this](auto a) {
        showRate(textArg(a, 0), textArg(a, 1));
        return ZenBridgeValue::none();
    });
    addMethod(T::Admob, "doLogEvent", "(Ljava/lang/String;Z)V", [this](auto a) {
        logEvent(textArg(a, 0), boolArg(a, 1));
        return ZenBridgeValue::none();
    });
    addMethod(T::Admob, "doLogEventEndTimed", "(Ljava/lang/String;)V", [this](auto a) {
        endTimedEvent(textArg(a, 0));
        return ZenBridgeValue::none();
    });
    addMethod(T::Admob, "showInmobiAd", "()Z",
              [this](auto) { return ZenBridgeValue::of(showInterstitial("inmobi")); });
    addMethod(T::Admob, "showAdmobAdReal", "()Z",
              [this](auto) { return ZenBridgeValue::of(showInterstitial("admob")); });
    // A refused name or an unavailable folder is answered with null rather than with an empty
    // string.
    addMethod(T::Admob, "getSDCardPath", "(Ljava/lang/String;)Ljava/lang/String;", [](auto a) {
        std::string path = writablePathFor(textArg(a, 0));
        return path.empty() ? ZenBridgeValue::null() : ZenBridgeValue::of(path);
    });
    addMethod(T::Admob, "doShare", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
              [this](auto a) {
                  // textArg gives "" both for a null path and for an empty one, so hasPath keeps
                  // the difference.
                  bool hasPath = a.size() > 2 && a[2].kind == ZenBridgeValue::Kind::String;
                  shares_.push_back({textArg(a, 0), textArg(a, 1), textArg(a, 2), hasPath});
                  trellis::logErrorf(kTag, "share \"%s\" with picture %s", textArg(a, 0).c_str(),
                                     hasPath ? textArg(a, 2).c_str() : "(none)");
                  return ZenBridgeValue::none();
              });
    addMethod(T::Chartboost, "hasCachedInterstitial", "(Ljava/lang/String;)Z",
              [this](auto a) { return ZenBridgeValue::of(hasCachedInterstitial(textArg(a, 0))); });
    addMethod(T::Chartboost, "showInterstitial", "(Ljava/lang/String;)V", [this](auto a) {
        // The cached interstitial is used up before the show and whatever its result, so the
        // location answers false until something is cached there again.
        setCachedAt(textArg(a, 0), false);
        showInterstitial("chartboost");
        return ZenBridgeValue::none();
    });
    addMethod(T::Chartboost, "cacheInterstitial", "(Ljava/lang/String;)V", [this](auto a) {
        cacheInterstitial(textArg(a, 0));
        return ZenBridgeValue::none();
    });
    addMethod(T::Chartboost, "showMoreApps", "()V", [this](auto) {
        showMoreApps();
        return ZenBridgeValue::none();
    });
}

HostBridge::~HostBridge() {
    // Shuts the native side down only if this bridge is the installed one; destroying another
    // bridge leaves the installed one in place.
    if (zen_bridge() == this) ZenAdmobNative::shutdown();
}

void HostBridge::addMethod(ZenBridgeTarget target, const char* name, const char* signature,
                           Handler h) {
    methods_[methodKey(target, name)] = {signature, std::move(h)};
}

bool HostBridge::hasMethod(ZenBridgeTarget target, std::string_view name,
                           std::string_view signature) const {
    auto it = methods_.find(methodKey(target, name));
    return it != methods_.end() && it->second.signature == signature;
}

ZenBridgeValue HostBridge::call(ZenBridgeTarget target, std::string_view name,
                                std::string_view signature, std::span<const ZenBridgeValue> args) {
    auto it = methods_.find(methodKey(target, name));
    // The signature must match character for character, the same test as in hasMethod. A refused
    // call is logged and yields none, with no handler run.
    if (it == methods_.end() || it->second.signature != signature) {
        trellis::logErrorf(kTag, "no method %s%.*s", methodKey(target, name).c_str(),
                           static_cast<int>(signature.size()), signature.data());
        return ZenBridgeValue::none();
    }
    return it->second.handler(args);
}

void HostBridge::cacheInterstitial(const std::string& location) {
    // Marked before the native side is told, so a query made in response to that call already
    // finds the location cached.
    setCachedAt(location, true);  // the stand-in network has one ready at once
    ZenAdmobNative::cached(location == "AAAA");
}

void HostBridge::setCachedAt(const std::string& location, bool cached) {
    if (cached)
        cached_.insert(location);
    else
        cached_.erase(location);
}

bool HostBridge::hasCachedInterstitial(const std::string& location) const {
    return cached_.count(location) != 0;
}

std::string HostBridge::writablePathFor(const std::string& name) {
    // Refusing slashes and the dot names keeps the file directly inside the writable folder. A NUL
    // is refused because C file functions would cut the path there.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    auto& files = trellis::FileUtils::shared();
    if (!files.ensureWritablePath()) return {};
    // The parts are joined without a separator, so writablePath() has to end in one.
    return files.writablePath() + name;
}

// Builds the whole line first and writes it in one go. The end of a 2.5 second event named "level"
// gives {"name":"level","timed":true,"phase":"end","time":...,"duration":2.500}. A negative
// duration leaves that field out.
void HostBridge::appendEvent(const std::string& name, bool timed, bool end, double duration) {
    std::string line = "{\"name\":";
    appendJsonString(line, name);
    line +=
        timed ? (end ? ",\"timed\":true,\"phase\":\"end\"" : ",\"timed\":true,\"phase\":\"start\"")
              : ",\"timed\":false";
    char rest[64];
    std::snprintf(rest, sizeof rest, ",\"time\":%.3f", epochSeconds());
    line += rest;
    if (duration >= 0.0) {
        std::snprintf(rest, sizeof rest, ",\"duration\":%.3f", duration);
        line += rest;
    }
    line += "}\n";
    std::string path = writablePathFor(kEventFileName);
    // Append mode creates the file when needed and keeps the earlier events. If there is no path
    // or the file won't open, the event is logged as lost and the game goes on.
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
    if (f == nullptr) {
        trellis::logErrorf(kTag, "cannot append to the event log %s", path.c_str());
        return;
    }
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

void HostBridge::logEvent(const std::string& name, bool timed) {
    // Starting a name that is already open replaces its start: starts at 100 and 105 with an end
    // at 107.5 give a duration of 2.5.
    if (timed) openTimed_[name] = epochSeconds();
    appendEvent(name, timed, false, -1.0);
}

// An end without a start is still written, with duration 0. Erasing the entry means a second end
// of the same name also counts from nothing.
void HostBridge::endTimedEvent(const std::string& name) {
    auto it = openTimed_.find(name);
    double duration = 0.0;
    if (it != openTimed_.end()) {
        duration = epochSeconds() - it->second;
        openTimed_.erase(it);
    }
    appendEvent(name, true, true, duration);
}

}  // namespace pomaria::host
