/*
 * Connects the library and its host in both directions. Outgoing calls look up the method in a
 * fixed table, build its JNI signature and ask the host whether it has that method before calling
 * it. Incoming calls arrive through ZenAdmobNative, which installs the bridge, controls the
 * director and hands out configured values. One global pointer holds the bridge, and while it is
 * null outgoing calls log an error and return an empty value.
 */
#include "services/zen_bridge.h"

#include <array>
#include <vector>

#include "services/zen_ad.h"
#include "services/zen_config.h"
#include "services/zen_share.h"
#include "support/zen_diag.h"
#include "support/zen_encoding.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/services/settings_store.h"

ZenHostBridge::~ZenHostBridge() = default;

namespace {

constexpr const char* kTag = "ZenBridge";
// Indexed by a type's code, so the letters must stay in the order of the ZEN_JNI codes.
constexpr std::string_view kTypeLetters = "NZBCSIJFDLV";
constexpr int kMaxArrayDepth = 15;

// Not owned: shutdown clears the pointer without deleting the bridge, so the host must keep it
// alive until then.
ZenHostBridge* g_bridge = nullptr;

constexpr ZEN_JNI_TYPE kString{ZEN_JNI_OBJECT, 0, "java.lang.String"};
constexpr ZEN_JNI_TYPE kBoolean{ZEN_JNI_BOOLEAN, 0, nullptr};
constexpr ZEN_JNI_TYPE kVoid{ZEN_JNI_VOID, 0, nullptr};
constexpr ZEN_JNI_TYPE kEnd{ZEN_JNI_END, 0, nullptr};

// One host method the library calls: its target, name and types (parameters, then the return
// type, then the end mark).
struct MethodEntry {
    ZenBridgeTarget target;
    const char* name;
    // Seven slots fit the longest row, showAd, with five strings, the return type and the end
    // mark. A method with more parameters needs a larger array.
    std::array<ZEN_JNI_TYPE, 7> types;
};

const std::vector<MethodEntry>& methodTable() {
    using T = ZenBridgeTarget;
    static const std::vector<MethodEntry> table = [] {
        std::vector<MethodEntry> t;
        // A single type before the end mark is the return type, so these getters take no
        // parameters and return a string.
        for (const char* getter :
             {"getAppID", "getDeviceID", "getAppVersionName", "getAppTitle", "getAndroidOSType",
              "getAndroidOSVersion", "getAndroidModelType", "getManufacturer", "getExeFile",
              "getLanguage", "getCountry", "getTimezoneInMinute", "getLocaleDate", "getLocaleTime",
              "getLocaleWeekDay"})
            t.push_back({T::Admob, getter, {kString, kEnd}});
        t.push_back(
            {T::Admob, "showAd", {kString, kString, kString, kString, kString, kVoid, kEnd}});
        t.push_back({T::Admob, "showRate", {kString, kString, kVoid, kEnd}});
        t.push_back({T::Admob, "doLogEvent", {kString, kBoolean, kVoid, kEnd}});
        t.push_back({T::Admob, "doLogEventEndTimed", {kString, kVoid, kEnd}});
        t.push_back({T::Admob, "showInmobiAd", {kBoolean, kEnd}});
        t.push_back({T::Admob, "showAdmobAdReal", {kBoolean, kEnd}});
        t.push_back({T::Admob, "getSDCardPath", {kString, kString, kEnd}});
        t.push_back({T::Admob, "doShare", {kString, kString, kString, kVoid, kEnd}});
        t.push_back({T::Chartboost, "hasCachedInterstitial", {kString, kBoolean, kEnd}});
        t.push_back({T::Chartboost, "showInterstitial", {kString, kVoid, kEnd}});
        t.push_back({T::Chartboost, "cacheInterstitial", {kString, kVoid, kEnd}});
        t.push_back({T::Chartboost, "showMoreApps", {kVoid, kEnd}});
        return t;
    }();
    return table;
}

// The listed signature of a method, built once; empty when the name is not listed.
std::string listedSignature(ZenBridgeTarget target, std::string_view name) {
    // The first row with this target and name wins, so two overloads of one method cannot both be
    // listed.
    for (const MethodEntry& m : methodTable()) {
        if (m.target != target || name != m.name) continue;
        return zen_jni_signature(std::span<const ZEN_JNI_TYPE>(m.types));
    }
    return {};
}

}  // namespace

std::string zen_jni_signature(std::span<const ZEN_JNI_TYPE> types) {
    std::vector<std::string> parts;
    for (const ZEN_JNI_TYPE& t : types) {
        // Slots after the end mark are padding of the fixed-size array and must not be read as
        // types.
        if (t.code == ZEN_JNI_END) break;
        // Must come before the letter lookup below, where a negative code would turn into a huge
        // index.
        if (t.code < 0 || t.code >= static_cast<int>(kTypeLetters.size()) || t.depth < 0 ||
            t.depth > kMaxArrayDepth) {
            trellis::logErrorf(kTag, "signature type %d of depth %d refused", t.code, t.depth);
            return {};
        }
        std::string part(static_cast<size_t>(t.depth), '[');
        part += kTypeLetters[static_cast<size_t>(t.code)];
        if (t.code == ZEN_JNI_OBJECT) {
            if (t.className == nullptr || *t.className == '\0') {
                trellis::logError(kTag, "signature object type without a class name refused");
                return {};
            }
            // JNI writes class names with slashes, so java.lang.String becomes Ljava/lang/String;
            // with its closing semicolon.
            for (const char* c = t.className; *c; ++c) part += *c == '.' ? '/' : *c;
            part += ';';
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) {
        trellis::logError(kTag, "signature without a return type refused");
        return {};
    }
    std::string out = "(";
    // The last part is the return type and goes after the bracket. For doLogEvent the parts are a
    // string, a boolean and void, giving (Ljava/lang/String;Z)V; showMoreApps has only void and
    // gives ()V.
    for (size_t i = 0; i + 1 < parts.size(); ++i) out += parts[i];
    return out + ")" + parts.back();
}

std::string zen_jni_signature(std::initializer_list<ZEN_JNI_TYPE> types) {
    return zen_jni_signature(std::span<const ZEN_JNI_TYPE>(types.begin(), types.size()));
}

ZenHostBridge* zen_bridge() {
    return g_bridge;
}

ZenBridgeValue zen_bridge_call(ZenBridgeTarget target, std::string_view name,
                               std::initializer_list<ZenBridgeValue> args) {
    if (g_bridge == nullptr) {
        // A string_view need not end in a zero, so its length is passed along with the pointer.
        trellis::logErrorf(kTag, "no host bridge for %.*s", static_cast<int>(name.size()),
                           name.data());
        return ZenBridgeValue::none();
    }
    std::string signature = listedSignature(target, name);
    // An unlisted name has an empty signature and is refused without asking the host, so a new
    // host method needs a row in methodTable first.
    if (signature.empty() || !g_bridge->hasMethod(target, name, signature)) {
        trellis::logErrorf(kTag, "the host has no method %.*s%s", static_cast<int>(name.size()),
                           name.data(), signature.c_str());
        return ZenBridgeValue::none();
    }
    // The arguments are passed on without being compared with the listed parameters, so the caller
    // must give them in the table's order and kinds.
    return g_bridge->call(target, name, signature,
                          std::span<const ZenBridgeValue>(args.begin(), args.size()));
}

std::string zen_bridge_get_utf8(std::string_view name) {
    ZenBridgeValue v = zen_bridge_call(ZenBridgeTarget::Admob, name);
    // An empty result can mean a failed call, a reply of another kind or a text that really is
    // empty; callers cannot tell these apart.
    return v.kind == ZenBridgeValue::Kind::String ? v.text : std::string();
}

std::wstring zen_bridge_get_wstring(std::string_view name) {
    return zen_utf8_to_wchar(zen_bridge_get_utf8(name));
}

std::string zen_bridge_app_id() {
    return zen_bridge_get_utf8("getAppID");
}

void ZenAdmobNative::init(ZenHostBridge* bridge) {
    // Set before the callback runs, so that the callback can already call the host.
    g_bridge = bridge;
    call_zen_callback();
}

void ZenAdmobNative::shutdown() {
    g_bridge = nullptr;
}

void ZenAdmobNative::pauseGame() {
    trellis::Director::instance().pause();
}

void ZenAdmobNative::resumeGame() {
    trellis::Director::instance().resume();
}

void ZenAdmobNative::neverRate() {
    auto& store = trellis::SettingsStore::shared();
    // The key must be built exactly as in zen_show_ad_or_moreapps, which reads it. The flush
    // writes the choice out at once instead of leaving it to a later save.
    store.setBool("rate_never" + zen_bridge_app_id(), true);
    store.flush();
}

std::string ZenAdmobNative::getFlurryKey() {
    call_zen_callback();
    return zen_get_collect_run_data_key();
}

std::string ZenAdmobNative::getAdmobID() {
    call_zen_callback();
    return zen_get_admob_id();
}

std::string ZenAdmobNative::getAdmobSign() {
    call_zen_callback();
    // Only reports the gap; the signature is returned all the same and may be empty.
    if (zen_get_admob_id().empty() || zen_get_admob_sign().empty())
        zen_msg_utf8(nullptr, "call zen_set_android_admob() first");
    return zen_get_admob_sign();
}

void ZenAdmobNative::cached(bool first) {
    // The index follows kLocations in the ad code, where __zen_show_ad_cb clears the flag again
    // once that location is shown.
    zen_ad_set_cached(first ? 0 : 1, true);
}

void ZenAdmobNative::nativeInit(int width, int height) {
    auto& director = trellis::Director::instance();
    // A surface made again (the app came back) finds the application running its scenes.
    if (!director.sceneStack().empty()) return;
    // The frame size is set before the launch notice, so code started by that notice can already
    // rely on it.
    director.setFrameSize({static_cast<float>(width), static_cast<float>(height)});
    director.notifyLaunchFinished();
}
