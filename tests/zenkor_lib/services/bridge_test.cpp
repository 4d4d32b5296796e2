// The bridge's calling layer: signatures, the method table against the hosts' hand-written
// ones, the native entry points and the configuration callback with the host's overrides.
#include <gtest/gtest.h>

#include <fstream>

#include "services_test_support.h"
#include "trellis/core/application.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"

namespace pomaria::testing {
namespace {

// Checks the layer through which the library and its host call each other. Plain tests feed type
// lists to the signature builder; the fixture tests call host methods by name, drive the entry
// points a host uses, and run the configuration callback with and without host overrides. They
// work on process-wide state, namely the Director, the settings store and the registered bridge
// and callback. Several tests replace or shut down the bridge midway, so the order of their
// statements matters.
TEST(JniSignature, MatchesHandWrittenSignatures) {
    const ZEN_JNI_TYPE kString{ZEN_JNI_OBJECT, 0, "java.lang.String"};
    struct Case {
        std::vector<ZEN_JNI_TYPE> types;
        const char* expected;
    };
    // The last type before the end is the return type and goes behind the parentheses; those
    // before it are parameters. The second field is the array depth, so {ZEN_JNI_INT, 2} gives
    // "[[I". A class name has its dots turned into slashes and is wrapped in L and ;, so depth 3
    // of a.b$C gives "[[[La/b$C;" with the $ kept. A list may stop with or without ZEN_JNI_END.
    const Case cases[] = {
        {{kString, {ZEN_JNI_END}}, "()Ljava/lang/String;"},
        {{kString, {ZEN_JNI_BOOLEAN}, {ZEN_JNI_VOID}, {ZEN_JNI_END}}, "(Ljava/lang/String;Z)V"},
        {{{ZEN_JNI_BOOLEAN},
          {ZEN_JNI_BYTE},
          {ZEN_JNI_CHAR},
          {ZEN_JNI_SHORT},
          {ZEN_JNI_INT},
          {ZEN_JNI_LONG},
          {ZEN_JNI_FLOAT},
          {ZEN_JNI_DOUBLE},
          {ZEN_JNI_VOID}},
         "(ZBCSIJFD)V"},
        {{{ZEN_JNI_INT, 2}, {ZEN_JNI_OBJECT, 1, "android.graphics.Bitmap"}, {ZEN_JNI_LONG}},
         "([[I[Landroid/graphics/Bitmap;)J"},
        {{{ZEN_JNI_OBJECT, 3, "a.b$C"}, {ZEN_JNI_BYTE, 1}}, "([[[La/b$C;)[B"},
        {{{ZEN_JNI_BOOLEAN, 15}}, "()[[[[[[[[[[[[[[[Z"},
        {{{ZEN_JNI_INT}, {ZEN_JNI_END}, {ZEN_JNI_BOOLEAN}}, "()I"},  // code 0 ends the list
    };
    for (const Case& c : cases) EXPECT_EQ(zen_jni_signature(c.types), c.expected);
}

TEST(JniSignature, RefusesWhatTheNotationCannotSay) {
    LogCapture log;
    // Each list breaks one rule: no return type, depth 16 where 15 still passes above, type codes
    // 11 and -1, a negative depth, or an object whose class name is null or empty. The last one
    // has a valid return type, so one bad parameter spoils the whole signature.
    const std::vector<std::vector<ZEN_JNI_TYPE>> refused = {
        {},
        {{ZEN_JNI_END}},
        {{ZEN_JNI_BOOLEAN, 16}},
        {{11}},
        {{-1}},
        {{ZEN_JNI_INT, -1}},
        {{ZEN_JNI_OBJECT, 0, nullptr}},
        {{ZEN_JNI_OBJECT, 0, ""}, {ZEN_JNI_VOID}},
    };
    for (const auto& types : refused) EXPECT_EQ(zen_jni_signature(types), "");
    // The total has to match the number of lists, so a refusal that logs nothing is noticed.
    EXPECT_EQ(log.lines.size(), refused.size());
}

// A host whose getAppID has other types than the library's table says.
class MismatchedBridge : public ZenHostBridge {
public:
    bool hasMethod(ZenBridgeTarget, std::string_view name,
                   std::string_view signature) const override {
        // Accepts just the int-returning form, so a lookup of getAppID with a string return fails
        // although the name exists.
        return name == "getAppID" && signature == "()I";
    }
    ZenBridgeValue call(ZenBridgeTarget, std::string_view, std::string_view,
                        std::span<const ZenBridgeValue>) override {
        ++calls;
        return ZenBridgeValue::of(std::string("wrong"));
    }
    int calls = 0;
};

TEST_F(ServicesTest, EveryHostMethodIsFoundWithTheLibrarysSignature) {
    EXPECT_EQ(zen_bridge_app_id(), "org.pomaria.game");
    // The wide getter has to decode the host's text: the two characters after the space arrive as
    // one unit each, not as UTF-8 bytes.
    EXPECT_EQ(zen_bridge_get_wstring("getManufacturer"), L"Pomaria \u6d4b\u8bd5");
    EXPECT_TRUE(bridge_->hasMethod(ZenBridgeTarget::Admob, "doLogEvent", "(Ljava/lang/String;Z)V"));
    EXPECT_TRUE(bridge_->hasMethod(ZenBridgeTarget::Admob, "getSDCardPath",
                                   "(Ljava/lang/String;)Ljava/lang/String;"));
    EXPECT_TRUE(bridge_->hasMethod(ZenBridgeTarget::Chartboost, "hasCachedInterstitial",
                                   "(Ljava/lang/String;)Z"));
    // A known name with a missing parameter, then a known signature on the other target: target,
    // name and signature have to match together.
    EXPECT_FALSE(bridge_->hasMethod(ZenBridgeTarget::Admob, "doLogEvent", "(Ljava/lang/String;)V"));
    EXPECT_FALSE(
        bridge_->hasMethod(ZenBridgeTarget::Chartboost, "getAppID", "()Ljava/lang/String;"));

    // Every method the library calls, as the bridge's table lists it: both the library's table
    // and the host's hand-written signatures must know each one.
    const std::pair<ZenBridgeTarget, const char*> all[] = {
        {ZenBridgeTarget::Admob, "getAppID"},
        {ZenBridgeTarget::Admob, "getDeviceID"},
        {ZenBridgeTarget::Admob, "getAppVersionName"},
        {ZenBridgeTarget::Admob, "getAppTitle"},
        {ZenBridgeTarget::Admob, "getAndroidOSType"},
        {ZenBridgeTarget::Admob, "getAndroidOSVersion"},
        {ZenBridgeTarget::Admob, "getAndroidModelType"},
        {ZenBridgeTarget::Admob, "getManufacturer"},
        {ZenBridgeTarget::Admob, "getExeFile"},
        {ZenBridgeTarget::Admob, "getLanguage"},
        {ZenBridgeTarget::Admob, "getCountry"},
        {ZenBridgeTarget::Admob, "getTimezoneInMinute"},
        {ZenBridgeTarget::Admob, "getLocaleDate"},
        {ZenBridgeTarget::Admob, "getLocaleTime"},
        {ZenBridgeTarget::Admob, "getLocaleWeekDay"},
        {ZenBridgeTarget::Admob, "showAd"},
        {ZenBridgeTarget::Admob, "showRate"},
        {ZenBridgeTarget::Admob, "doLogEvent"},
        {ZenBridgeTarget::Admob, "doLogEventEndTimed"},
        {ZenBridgeTarget::Admob, "showInmobiAd"},
        {ZenBridgeTarget::Admob, "showAdmobAdReal"},
        {ZenBridgeTarget::Admob, "getSDCardPath"},
        {ZenBridgeTarget::Admob, "doShare"},
        {ZenBridgeTarget::Chartboost, "hasCachedInterstitial"},
        {ZenBridgeTarget::Chartboost, "showInterstitial"},
        {ZenBridgeTarget::Chartboost, "cacheInterstitial"},
        {ZenBridgeTarget::Chartboost, "showMoreApps"},
    };
    {
        // This capture has its own scope, so it is gone before the next one starts. The calls pass
        // no arguments and their results are dropped; what counts is that no lookup fails.
        LogCapture calls;
        for (const auto& [target, name] : all) zen_bridge_call(target, name);
        EXPECT_FALSE(calls.has("no method")) << ::testing::PrintToString(calls.lines);
    }

    LogCapture log;
    MismatchedBridge other;
    // Takes the place of the fixture's bridge. The library asks hasMethod with the signature from
    // its own table, gets false, logs the miss and returns an empty string without reaching
    // call().
    ZenAdmobNative::init(&other);
    EXPECT_EQ(zen_bridge_app_id(), "");
    EXPECT_EQ(other.calls, 0);
    EXPECT_TRUE(log.has("no method getAppID()Ljava/lang/String;"));
    // Drops the address of a local object before the test returns. The getter gives an empty
    // string as before, but the log now names a different cause.
    ZenAdmobNative::shutdown();
    EXPECT_EQ(zen_bridge_app_id(), "");
    EXPECT_TRUE(log.has("no host bridge for getAppID"));
}

TEST_F(ServicesTest, PauseResumeAndNeverRateEntries) {
    auto& director = trellis::Director::instance();
    ZenAdmobNative::pauseGame();
    EXPECT_TRUE(director.isPaused());
    ZenAdmobNative::resumeGame();
    EXPECT_FALSE(director.isPaused());

    ZenAdmobNative::neverRate();
    EXPECT_TRUE(store().getBool("rate_never" + std::string("org.pomaria.game")));
    EXPECT_FALSE(store().dirty());  // flushed
    // Closing the shared store makes the next store() call open it again, so the flag must have
    // reached storage and not just memory.
    trellis::SettingsStore::closeShared();
    EXPECT_TRUE(store().getBool("rate_neverorg.pomaria.game"));

    // The boolean picks the slot: true marks slot 0 and leaves slot 1 unmarked, false then marks
    // slot 1.
    ZenAdmobNative::cached(true);
    EXPECT_TRUE(zen_ad_is_cached(0));
    EXPECT_FALSE(zen_ad_is_cached(1));
    ZenAdmobNative::cached(false);
    EXPECT_TRUE(zen_ad_is_cached(1));
}

// Counts launches in an int owned by the test, because the Director takes the delegate over
// through a unique_ptr. That int has to outlive the delegate's last launch.
class LaunchCounter : public trellis::ApplicationDelegate {
public:
    explicit LaunchCounter(int& launched) : launched_(launched) {}
    bool applicationDidFinishLaunching() override {
        ++launched_;
        trellis::Director::instance().runWithScene(trellis::Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

private:
    int& launched_;
};

TEST_F(ServicesTest, TheRenderersInitialisationStartsTheApplicationOnce) {
    auto& director = trellis::Director::instance();
    int launched = 0;
    // The delegate has to be in place before nativeInit, since that call launches it. The same
    // call sets the frame size.
    director.setApplicationDelegate(std::make_unique<LaunchCounter>(launched));
    ZenAdmobNative::nativeInit(640, 960);
    EXPECT_EQ(launched, 1);
    EXPECT_EQ(director.frameSize().width, 640.f);
    EXPECT_EQ(director.frameSize().height, 960.f);
    ZenAdmobNative::nativeInit(640, 960);  // a surface made again: the app runs already
    EXPECT_EQ(launched, 1);
}

// A global, because the callback is a plain function pointer and can capture nothing. Another test
// runs the callback too, so a test that counts must reset this first.
int g_callbackRuns = 0;
void gameConfiguration() {
    ++g_callbackRuns;
    zen_set_share_url_android("Pomaria",
                              "https://play.example/store/apps/details?id=org.pomaria.game");
    // The id, the sign and the run key go in scrambled, the share name and address in plain text;
    // the getters return each in the form it was given.
    zen_set_android_admob(scrambled("ad-id").c_str(), scrambled("ad-sign").c_str());
    zen_set_collect_run_data_android(scrambled("run-key").c_str());
}

TEST_F(ServicesTest, TheConfigurationCallbackRunsOnceWhicheverCallerComesFirst) {
    g_callbackRuns = 0;
    // A getter runs the callback by itself. With none registered it must not mark the
    // configuration as done, or the callback set on the next line would not run.
    EXPECT_EQ(ZenAdmobNative::getFlurryKey(), "");  // nothing registered yet: nothing ran
    zen_set_config_callback(&gameConfiguration);
    EXPECT_EQ(ZenAdmobNative::getAdmobID(), scrambled("ad-id"));
    EXPECT_EQ(ZenAdmobNative::getAdmobSign(), scrambled("ad-sign"));
    EXPECT_EQ(ZenAdmobNative::getFlurryKey(), scrambled("run-key"));
    // The getters above have already run the callback, so these three further triggers must leave
    // the counter at 1.
    __zen_init_ad();
    call_zen_callback();
    ZenAdmobNative::init(bridge_.get());
    EXPECT_EQ(g_callbackRuns, 1);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(driver_->hasEnded());
}

TEST_F(ServicesTest, TheAdSignatureWithoutConfigurationShowsTheMessage) {
    EXPECT_EQ(ZenAdmobNative::getAdmobSign(), "");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "call zen_set_android_admob() first");
}

TEST_F(ServicesTest, InitialisationWithoutAnAnalyticsKeyEndsTheEngine) {
    LogCapture log;
    // No callback is registered, so the run key is missing here. The engine is asked to end,
    // besides the box and the log line.
    __zen_init_ad();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (trellis::MessageBoxRecord{"", "need run data set"}));
    EXPECT_TRUE(log.has("need run data set"));
    EXPECT_TRUE(trellis::Director::instance().isEndRequested());
}

TEST_F(ServicesTest, WithoutAHostBridgeTheServicesAreOffAndNothingEnds) {
    // The missing bridge takes precedence over the missing run key: the same __zen_init_ad call
    // that requests the end in the test above now just logs.
    ZenAdmobNative::shutdown();
    LogCapture log;
    __zen_init_ad();
    zen_manager_send();
    EXPECT_FALSE(trellis::Director::instance().isEndRequested());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 0u);
    EXPECT_TRUE(log.has("no host bridge, so the services are off"));
    EXPECT_TRUE(log.has("the device report is not sent"));
}

TEST_F(ServicesTest, TheHostOverridesConfiguredValuesFromItsFileAndTheEnvironment) {
    {
        // Mixes the accepted forms: a # comment, an equals sign with and without blanks around it,
        // and a line without one, which is skipped. No line gives the sign or the game name, so
        // the callback's values stay. The stream closes with this scope, before the file is read.
        std::ofstream f(folder_ / "services.txt");
        f << "# written by the game maker\n"
             "admob_id = plain-id\n"
             "run_data_key=plain-key\n"
             "share_url=https://store.example/pomaria\n"
             "report_url=https://reports.example/r\n"
             "a line without an equals sign\n";
    }
    LogCapture log;
    zen_set_config_callback(&gameConfiguration);
    call_zen_callback();
    // The file's plain values are kept in the same scrambled form as the built-in ones, so the
    // host decodes whatever the getters give it the same way.
    EXPECT_EQ(zen_get_admob_id(), scrambled("plain-id"));
    EXPECT_EQ(zenBase64Decode(ZenAdmobNative::getAdmobID()), "plain-id");
    EXPECT_EQ(zenBase64Decode(ZenAdmobNative::getAdmobSign()), "ad-sign");
    EXPECT_EQ(zen_get_collect_run_data_key(), scrambled("plain-key"));
    EXPECT_EQ(zenBase64Decode(ZenAdmobNative::getFlurryKey()), "plain-key");
    EXPECT_EQ(zen_get_share_url(), "https://store.example/pomaria");
    EXPECT_EQ(zen_get_share_game_name(), "Pomaria");
    EXPECT_EQ(zen_report_url(), "https://reports.example/r");
    EXPECT_TRUE(log.has("a line without \"=\" ignored"));
    ::setenv("POMARIA_REPORT_URL", "http://127.0.0.1:9/x", 1);
    // The environment wins over the file and is looked at again on this call, after the file's
    // address was already returned once.
    EXPECT_EQ(zen_report_url(), "http://127.0.0.1:9/x");
}

TEST_F(ServicesTest, TheBuiltInReportAddressStaysOnTheMachine) {
    std::string url = zen_report_url();
    // rfind with position 0 can match just at the start, so this is a prefix test that leaves the
    // port open.
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    EXPECT_TRUE(zen_http_url_allowed(url));
}

}  // namespace
}  // namespace pomaria::testing
