// The host bridge: the library's calls into the host application's bridge object (`ZenAdmob`)
// and the native entry points the host calls back. Methods are found by name and by a
// signature text in the platform's native-interface notation, so a host that lacks a method,
// or has it with other types, refuses the call the way the platform would.
//
// Every call runs on the engine thread. The bridge object belongs to the host; the library only
// holds a pointer to it between `ZenAdmobNative::init` and `ZenAdmobNative::shutdown`.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

/// A value passed to a host method or returned by one.
struct ZenBridgeValue {
    enum class Kind { Void, Null, Bool, String };
    Kind kind = Kind::Void;
    bool flag = false;  ///< the value of a Bool
    std::string text;   ///< the UTF-8 text of a String

    /// No value (what a void method returns, and what a failed call returns).
    static ZenBridgeValue none() { return {}; }
    /// A null object reference.
    static ZenBridgeValue null() { return {Kind::Null, false, {}}; }
    /// A boolean.
    static ZenBridgeValue of(bool value) { return {Kind::Bool, value, {}}; }
    /// A string of UTF-8 text.
    static ZenBridgeValue of(std::string utf8) { return {Kind::String, false, std::move(utf8)}; }
    /// A string, or null when utf8 is null.
    static ZenBridgeValue ofText(const char* utf8) { return utf8 ? of(std::string(utf8)) : null(); }
};

/// Which host object a call goes to.
enum class ZenBridgeTarget {
    Admob,       ///< the app's bridge object, class "ZenAdmob"
    Chartboost,  ///< the object "com.chartboost.sdk.Chartboost".sharedChartboost() returns
};

/// What each host implements: its objects' instance methods, found by name and signature.
class ZenHostBridge {
public:
    virtual ~ZenHostBridge();
    /// True when the target has an instance method of this name and signature.
    virtual bool hasMethod(ZenBridgeTarget target, std::string_view name,
                           std::string_view signature) const = 0;
    /// Calls a method that hasMethod accepted; args follow the signature's parameters (strings
    /// as UTF-8). Returns what the method returned.
    virtual ZenBridgeValue call(ZenBridgeTarget target, std::string_view name,
                                std::string_view signature,
                                std::span<const ZenBridgeValue> args) = 0;
};

/// One entry of a signature list: a type code 0 to 10 indexing "NZBCSIJFDLV" (0 ends the list;
/// 9 is an object of className), with an array depth of 0 to 15.
struct ZEN_JNI_TYPE {
    int code = 0;
    int depth = 0;
    const char* className = nullptr;  ///< dotted name ("java.lang.String"), code 9 only
};

/// Type codes of ZEN_JNI_TYPE.
enum : int {
    ZEN_JNI_END = 0,
    ZEN_JNI_BOOLEAN = 1,
    ZEN_JNI_BYTE = 2,
    ZEN_JNI_CHAR = 3,
    ZEN_JNI_SHORT = 4,
    ZEN_JNI_INT = 5,
    ZEN_JNI_LONG = 6,
    ZEN_JNI_FLOAT = 7,
    ZEN_JNI_DOUBLE = 8,
    ZEN_JNI_OBJECT = 9,
    ZEN_JNI_VOID = 10,
};

/// The signature text of a list of types, parameters first and the return type last, ended by
/// code 0: {String, boolean, void} gives "(Ljava/lang/String;Z)V". An empty list, a code out of
/// range, a depth above 15 or an object without a class name give "" and a log line.
std::string zen_jni_signature(std::span<const ZEN_JNI_TYPE> types);
/// The same for a braced list.
std::string zen_jni_signature(std::initializer_list<ZEN_JNI_TYPE> types);

/// The installed bridge, or null.
ZenHostBridge* zen_bridge();

/// Calls a host method listed in the bridge's method table with its listed signature. Without
/// a bridge, for an unlisted name, or when the host lacks the method, logs and returns none().
ZenBridgeValue zen_bridge_call(ZenBridgeTarget target, std::string_view name,
                               std::initializer_list<ZenBridgeValue> args = {});
/// A host getter of a String: its text as a wide string; empty when it failed or gave null.
std::wstring zen_bridge_get_wstring(std::string_view name);
/// The same as UTF-8.
std::string zen_bridge_get_utf8(std::string_view name);
/// The application id the host reports ("getAppID"), as UTF-8.
std::string zen_bridge_app_id();

/// The native entry points of the bridge class: what the host calls into the library.
struct ZenAdmobNative {
    /// `init`: keeps the host's bridge (not owned) and runs the configuration callback once.
    static void init(ZenHostBridge* bridge);
    /// Forgets the bridge (the host calls it before its bridge goes away).
    static void shutdown();
    /// `pauseGame`: pauses the director.
    static void pauseGame();
    /// `resumeGame`: resumes the director.
    static void resumeGame();
    /// `neverRate`: stores true under "rate_never" + app id and flushes the settings store.
    static void neverRate();
    /// `getFlurryKey`: the configured analytics key (running the configuration callback first).
    static std::string getFlurryKey();
    /// `getAdmobID`: the configured ad id (running the configuration callback first).
    static std::string getAdmobID();
    /// `getAdmobSign`: the configured ad signature; with id or signature empty, shows "call
    /// zen_set_android_admob() first".
    static std::string getAdmobSign();
    /// `cached`: an interstitial is cached for the first (true) or the second location.
    static void cached(bool first);
    /// The renderer's initialisation with the surface size in pixels: while the application
    /// runs no scene yet, sets the frame size and tells it the launch has finished.
    static void nativeInit(int width, int height);
};
