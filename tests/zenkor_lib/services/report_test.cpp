// The device report against a real HTTP server on loopback, and the reply applied.
#include <gtest/gtest.h>

#include <algorithm>

#include "services_test_support.h"
#include "support/loopback_http_server.h"
#include "trellis/core/director.h"

namespace pomaria::testing {
namespace {

// Keeps every reply it is handed.
class ReplyCatcher : public trellis::Ref {
public:
    // push_back copies the reply, so a test can read it after the callback has returned. Entries
    // with the same index in both vectors belong to the same call.
    void onReply(void* user, ZenHttpReply& reply) {
        replies.push_back(reply);
        users.push_back(user);
    }
    std::vector<ZenHttpReply> replies;
    std::vector<void*> users;
};

class ReportTest : public ServicesTest {
protected:
    void useServer(const TestServer& server) {
        ::setenv("POMARIA_REPORT_URL", server.url().c_str(), 1);
    }

    // Posts a one-key form to url and returns the catcher that will hold the reply.
    trellis::RefPtr<ReplyCatcher> post(const std::string& url, uint64_t* id = nullptr) {
        // adopt takes over the one reference that new creates, so the count is back at 1 once the
        // request has released its target. Several tests use this to notice a reference that was
        // kept.
        auto catcher = trellis::RefPtr<ReplyCatcher>::adopt(new ReplyCatcher());
        // Static, because the reply arrives after this function has returned and the pointer must
        // still be valid then.
        static int user = 7;
        uint64_t got = zen_http_send_post_gbk(url, {{"k", "v"}}, catcher.get(),
                                              zenHttpCallback(&ReplyCatcher::onReply), &user);
        // The id is what cancel() takes; the test that cancels expects it to be other than 0.
        if (id) *id = got;
        return catcher;
    }

    // Sends the device report to a server answering body, and waits for the reply.
    void reportAnsweredWith(const std::string& body) {
        // The server lives as long as this call, so the exchange has to finish in pumpUntilIdle().
        // The environment keeps its address afterwards, until a test sets another.
        TestServer server([body](const ReceivedRequest&) { return Reply{200, body}; });
        useServer(server);
        zen_manager_send();
        pumpUntilIdle();
        // A failed ASSERT leaves this helper but not the calling test. Each call has its own
        // server, so the count is 1 however often a test reports.
        ASSERT_EQ(server.received().size(), 1u);
    }

    // Index 0 gives keys such as promote_0_appid and promote_0_title. Without the address line the
    // entry is incomplete, and the list has to drop it.
    static std::string promotion(int i, const std::string& appId, bool withUrl = true) {
        std::string p = "promote_" + std::to_string(i);
        std::string s = p + "_appid=" + appId + "\n" + p + "_yesbtn=Get\n" + p + "_nobtn=Later\n" +
                        p + "_title=Title " + appId + "\n" + p + "_text=Text\n";
        if (withUrl) s += p + "_url=https://store.example/" + appId + "\n";
        return s;
    }
};

TEST_F(ReportTest, TheReportIsAnOrderedFormOfPercentEncodedUtf8) {
    TestServer server([](const ReceivedRequest&) { return Reply{200, ""}; });
    useServer(server);
    zen_manager_send();
    pumpUntilIdle();
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].head.rfind("POST /report HTTP/1.1\r\n", 0), 0u);
    // The keys are in alphabetical order. A blank becomes %20 and not a plus sign, a colon becomes
    // %3A, and each of the two non-ASCII characters becomes its three UTF-8 bytes. The time zone
    // is in minutes, so 480 means 8 hours.
    EXPECT_EQ(received[0].body,
              "app_id=org.pomaria.game&app_title=Pomaria&app_version=1.0&device_id=headless-0000&"
              "device_manufacturer=Pomaria%20%E6%B5%8B%E8%AF%95&device_model=headless&"
              "exe_file=pomaria&os_country=CN&os_lang=zh&os_localedate=2026-01-01&"
              "os_localetime=08%3A00%3A00&os_localeweekday=Thursday&os_timezone=480&"
              "os_type=Linux&os_version=6.1&zen_major=2&zen_minor=140");
    EXPECT_EQ(zen_device_report().size(), 17u);
}

TEST_F(ReportTest, ReplyParsingTakesTheFirstOfEachKeyAndAddsTimeAndCode) {
    struct Case {
        const char* what;
        std::string body;
        double seconds;
        long code;
        ZenHttpReply expected;
    };
    // 1023 + 2 = 1025 characters, too long to be read. The longest line read in the cases below
    // has 1020 + 2 = 1022.
    const std::string longLine = std::string(1023, 'x') + "=1";
    // The first equals sign splits a line, so b=x=y gives "x=y"; a line without one gets an empty
    // value, and an empty key is kept. An overlong line stops the reading, so b=2 behind it is
    // lost while a=1 before it stays. Time and code are added last and do not replace the server's
    // own. A duration of -3 becomes 0.5, and 200 becomes 120.
    const Case cases[] = {
        {"pairs, an empty line, no equals sign, a repeat",
         "a=1\n\nflag\nb=x=y\na=2\n=empty key\n",
         1.5,
         200,
         {{"a", "1"},
          {"flag", ""},
          {"b", "x=y"},
          {"", "empty key"},
          {"__time__", "1.5"},
          {"__httpcode__", "200"}}},
        {"the server's own time and code stand",
         "__time__=9\n__httpcode__=1\n",
         0.1234567,
         500,
         {{"__time__", "9"}, {"__httpcode__", "1"}}},
        {"a line of 1023 characters ends the reading",
         "a=1\n" + longLine + "\nb=2\n",
         2,
         200,
         {{"a", "1"}, {"__time__", "2"}, {"__httpcode__", "200"}}},
        {"a line of 1022 characters is read",
         std::string(1020, 'k') + "=v\nb=2",
         2,
         200,
         {{std::string(1020, 'k'), "v"}, {"b", "2"}, {"__time__", "2"}, {"__httpcode__", "200"}}},
        {"a clock that went back", "", -3, -1, {{"__time__", "0.5"}, {"__httpcode__", "-1"}}},
        {"longer than 120 s", "", 200, 200, {{"__time__", "120"}, {"__httpcode__", "200"}}},
        {"six significant digits",
         "",
         0.1234567,
         204,
         {{"__time__", "0.123457"}, {"__httpcode__", "204"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zen_http_parse_reply(c.body, c.seconds, c.code), c.expected);
    }
}

TEST_F(ReportTest, AReplyTakingLongerThan120SecondsOnTheClockReports120) {
    TestServer server([](const ReceivedRequest&) { return Reply{200, "a=1\n"}; });
    auto catcher = post(server.url());
    // The clock moves after the request has started and before its reply is pumped, so 200 s pass
    // for the request without any waiting.
    driver_->clock().advance(200);
    pumpUntilIdle();
    ASSERT_EQ(catcher->replies.size(), 1u);
    ZenHttpReply expected = {{"a", "1"}, {"__time__", "120"}, {"__httpcode__", "200"}};
    EXPECT_EQ(catcher->replies[0], expected);
    // The user pointer comes back as it was given and still refers to the static int in post().
    EXPECT_EQ(*static_cast<int*>(catcher->users[0]), 7);
    EXPECT_EQ(catcher->referenceCount(), 1u);  // the request let its target go
}

TEST_F(ReportTest, OnlyTheExactTextTrueTurnsInterstitialsOn) {
    // "TRUE" differs from "true" in case and so counts as off. Text that is no number sets 0
    // instead of keeping the old value, and a leading plus sign is accepted.
    reportAnsweredWith("server_ad=TRUE\nafter_count=5\nsec_between_ad=x\nrate_count=+3\n");
    const ZEN_AD_CONFIG& c = zen_ad_config();
    EXPECT_FALSE(c.serverAd);
    EXPECT_EQ(c.afterCount, 5);
    EXPECT_EQ(c.secBetweenAd, 0);  // not a number
    EXPECT_EQ(c.rateCount, 3);
    EXPECT_EQ(c.chartboostPercent, 5000);   // absent keys leave the record alone
    trellis::SettingsStore::closeShared();  // the record was written back and flushed
    // The fallback is the opposite of the expected value, so a missing key would fail the check.
    EXPECT_FALSE(store().getBool("server_ad", true));
    EXPECT_EQ(store().getInt("after_count"), 5);
    // The reply did not mention this value: the whole record is written back, not just the keys
    // received.
    EXPECT_EQ(store().getInt("v2_chartboost_percent"), 5000);
    reportAnsweredWith("server_ad=true\n");
    EXPECT_TRUE(zen_ad_config().serverAd);
}

TEST_F(ReportTest, ThePromotionListKeepsCompleteEntriesAndObeysTheAlertCount) {
    // Entry 1 has no address, so one of the two announced entries remains.
    reportAnsweredWith("promote_infos_size=2\n" + promotion(0, "org.other.one") +
                       promotion(1, "org.other.two", false));
    ASSERT_EQ(zen_ad_promotions().size(), 1u);
    EXPECT_EQ(zen_ad_promotions()[0].appId, "org.other.one");
    EXPECT_EQ(zen_ad_promotions()[0].url, "https://store.example/org.other.one");
    ASSERT_EQ(bridge_->promotions().size(), 1u);  // the first rebuilt list shows one at once
    EXPECT_EQ(bridge_->promotions()[0][0], "Title org.other.one");

    // An alert count of 0 keeps the earlier list, although this reply carries a complete entry.
    reportAnsweredWith("alert_count=0\npromote_infos_size=1\n" + promotion(0, "org.other.three"));
    ASSERT_EQ(zen_ad_promotions().size(), 1u);
    EXPECT_EQ(zen_ad_promotions()[0].appId, "org.other.one");

    // A huge count costs nothing; entries at or past the count are left out.
    reportAnsweredWith("alert_count=1\npromote_infos_size=2147483647\n" +
                       promotion(12345, "org.other.far") + promotion(3, "org.other.near"));
    ASSERT_EQ(zen_ad_promotions().size(), 2u);
    EXPECT_EQ(zen_ad_promotions()[0].appId, "org.other.near");
    EXPECT_EQ(zen_ad_promotions()[1].appId, "org.other.far");
    // A count of 1 admits index 0 alone, so entry 1 falls out. The list is rebuilt as empty and
    // the old entries do not stay.
    reportAnsweredWith("promote_infos_size=1\n" + promotion(1, "org.other.past"));
    EXPECT_TRUE(zen_ad_promotions().empty());
    EXPECT_EQ(bridge_->promotions().size(), 1u);  // only the first rebuild shows one at once
}

// Undoes the three passes of the scramble encoder that build the stop key and its go-on value.
std::string unscrambledThrice(std::string text) {
    for (int i = 0; i < 3; ++i) text = zenBase64Decode(text);
    return text;
}

bool isLowerCaseWord(const std::string& word, size_t letters) {
    // The length test also rules out the empty word, for which all_of alone would be true.
    return word.size() == letters &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

TEST_F(ReportTest, TheStopSwitchWithTheGoOnValueIsProcessedNormally) {
    // The key is a four-letter word, the go-on value a five-letter one, each scrambled thrice.
    EXPECT_TRUE(isLowerCaseWord(unscrambledThrice(zen_stop_key()), 4)) << zen_stop_key();
    EXPECT_TRUE(isLowerCaseWord(unscrambledThrice(zen_stop_go_on_value()), 5))
        << zen_stop_go_on_value();
    EXPECT_EQ(zen_stop_key().find('='), std::string::npos);  // a reply line can carry it
    reportAnsweredWith(zen_stop_key() + "=" + zen_stop_go_on_value() + "\nserver_ad=false\n");
    EXPECT_FALSE(zen_ad_config().serverAd);
    // 12 s lie beyond the 5 to 10 s in which a stop would take effect.
    driver_->advance(12);
    EXPECT_FALSE(driver_->hasEnded());
}

TEST_F(ReportTest, TheStopSwitchEndsTheApp5To10SecondsLaterAndIgnoresTheRest) {
    reportAnsweredWith(zen_stop_key() + "=stop\nserver_ad=false\npromote_infos_size=1\n" +
                       promotion(0, "org.other.one"));
    // The rest of the reply is not applied: server_ad stays on, the promotion is not listed, and
    // the record is not written to the store.
    EXPECT_TRUE(zen_ad_config().serverAd);
    EXPECT_TRUE(zen_ad_promotions().empty());
    EXPECT_FALSE(store().contains("server_ad"));
    // The delay may fall anywhere from 5 to 10 s, so the checks sit on either side: running at 4.9
    // s, ended at 4.9 + 5.2 = 10.1 s.
    driver_->advance(4.9);
    EXPECT_FALSE(driver_->hasEnded());
    driver_->advance(5.2);
    EXPECT_TRUE(driver_->hasEnded());
}

TEST_F(ReportTest, ARefusedConnectionGivesOnlyTimeAndCodeAndWritesTheRecordBack) {
    uint16_t port = 0;
    ::close(listenOnLoopback(port));  // nothing listens there now
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/report";
    auto catcher = post(url);
    ::setenv("POMARIA_REPORT_URL", url.c_str(), 1);
    // Two requests are now open, the plain post and the device report; pumpUntilIdle() finishes
    // both.
    zen_manager_send();
    pumpUntilIdle();
    ASSERT_EQ(catcher->replies.size(), 1u);
    EXPECT_EQ(catcher->replies[0].size(), 2u);
    EXPECT_EQ(catcher->replies[0].at("__httpcode__"), std::to_string(trellis::kHttpConnectFailed));
    // These fallbacks differ from the expected values, so the checks pass only if the record was
    // stored, even though no server answered.
    EXPECT_EQ(store().getInt("after_count", -1), 2);
    EXPECT_TRUE(store().getBool("server_ad", false));
    EXPECT_EQ(store().getInt("v2_inmobi_enable", -1), 1);
}

TEST_F(ReportTest, AFailedReportIsNotRetriedBeforeTheRefresh) {
    TestServer server([](const ReceivedRequest&) { return Reply{500, "busy"}; });
    useServer(server);
    zen_manager_send();
    pumpUntilIdle();
    // Two minutes of frames after the 500 reply bring no second request.
    driver_->advance(120);
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 0u);
    EXPECT_EQ(server.received().size(), 1u);

    // Foreground events before the refresh interval send nothing; the first one after it sends
    // the report once more.
    __zen_show_my_multi_ad();
    // 120 + 179 = 299 s after the report the foreground event still sends nothing; the 2 s further
    // down make it 301, past the refresh.
    driver_->advance(179);
    __zen_show_my_multi_ad();
    pumpUntilIdle();
    EXPECT_EQ(server.received().size(), 1u);
    driver_->advance(2);
    __zen_show_my_multi_ad();
    // The second event in a row finds the report already started, so the server's total rises by
    // one and not by two.
    __zen_show_my_multi_ad();
    pumpUntilIdle();
    EXPECT_EQ(server.received().size(), 2u);
}

TEST_F(ReportTest, AServerThatNeverAnswersBlocksNoFrame) {
    uint16_t port = 0;
    int silent = listenOnLoopback(port);  // connections wait in the backlog, never answered
    ASSERT_GE(silent, 0);
    uint64_t id = 0;
    auto catcher = post("http://127.0.0.1:" + std::to_string(port) + "/", &id);
    ASSERT_NE(id, 0u);
    // A request that waited for the network inside a frame would hang here, since the peer stays
    // silent.
    EXPECT_EQ(driver_->stepFrames(300), 300);
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), 1u);
    EXPECT_TRUE(catcher->replies.empty());
    // This request does not finish by itself, so pumpUntilIdle() is no way out here; cancelling it
    // releases the catcher.
    EXPECT_TRUE(trellis::HttpClient::shared().cancel(id));
    EXPECT_EQ(catcher->referenceCount(), 1u);  // the abandoned request let its target go
    ::close(silent);
}

TEST_F(ReportTest, ARepliesOfSeveralMegabytesFailsWithTimeAndCodeOnly) {
    // 5 << 20 is 5,242,880 characters. The reply is dropped whole instead of being cut short, and
    // the code reported is the client's own error and not the server's 200.
    TestServer server([](const ReceivedRequest&) { return Reply{200, std::string(5 << 20, 'a')}; });
    auto catcher = post(server.url());
    pumpUntilIdle();
    ASSERT_EQ(catcher->replies.size(), 1u);
    EXPECT_EQ(catcher->replies[0].size(), 2u);
    EXPECT_EQ(catcher->replies[0].at("__httpcode__"), std::to_string(trellis::kHttpReplyTooLarge));
}

TEST_F(ReportTest, BinaryJunkChangesNothing) {
    std::string junk;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // multiplication wraps on overflow, which this kind of generator relies on, and the top byte
    // is taken because the low bits repeat after short periods.
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        junk += static_cast<char>(x >> 24);
    }
    reportAnsweredWith(junk);
    const ZEN_AD_CONFIG& c = zen_ad_config();
    ZEN_AD_CONFIG defaults;
    EXPECT_EQ(c.serverAd, defaults.serverAd);
    EXPECT_EQ(c.afterCount, defaults.afterCount);
    EXPECT_EQ(c.secBetweenAd, defaults.secBetweenAd);
    EXPECT_EQ(c.chartboostPercent, defaults.chartboostPercent);
    EXPECT_TRUE(zen_ad_promotions().empty());
    // Past the 10 s limit of the stop switch, so nothing in the junk was taken for its key.
    driver_->advance(11);
    EXPECT_FALSE(driver_->hasEnded());
}

TEST_F(ReportTest, PlainHttpToAnyLoopbackAddressBypassesAProxy) {
    // A proxy named in the environment would be the peer of a plain-http report: the test's
    // server plays that proxy, and must see nothing of a report to 127.0.0.2.
    TestServer proxy([](const ReceivedRequest&) { return Reply{200, "server_ad=false\n"}; });
    const char* before = std::getenv("http_proxy");
    // The text is copied because changing the environment can invalidate the pointer from getenv.
    // Afterwards the pointer just tells whether the variable was set at all.
    std::string saved = before ? before : "";
    ::setenv("http_proxy", proxy.url("").c_str(), 1);
    auto catcher = post("http://127.0.0.2:9/report");
    pumpUntilIdle();
    // The environment is put back before the checks, so a failed ASSERT cannot leave the proxy
    // setting to later tests.
    if (before)
        ::setenv("http_proxy", saved.c_str(), 1);
    else
        ::unsetenv("http_proxy");
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(proxy.received().empty()) << proxy.received().front().head;
    ASSERT_EQ(catcher->replies.size(), 1u);
    // A failed connection shows that the address itself was tried; by way of the proxy the code
    // would be 200.
    EXPECT_EQ(catcher->replies[0].at("__httpcode__"), std::to_string(trellis::kHttpConnectFailed));
}

TEST_F(ReportTest, PlainHttpGoesOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // https may go to any of these hosts. Plain http needs a complete loopback address: four
    // numbers up to 255 beginning with 127, or [::1]. An address that is merely the start of a
    // longer name, stands behind or before an @, ends in a dot or has three parts is refused, and
    // so is the name localhost.
    const Case cases[] = {
        {"https://reports.example/r", true},
        {"HTTPS://reports.example/r", true},
        {"http://127.0.0.1/r", true},
        {"http://127.0.0.1:8080/r?x=1", true},
        {"http://127.255.3.4", true},
        {"HTTP://127.0.0.1/", true},
        {"http://[::1]:8080/r", true},
        {"http://[::1]/", true},
        {"http://reports.example/r", false},
        {"http://localhost/r", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.reports.example/", false},
        {"http://127.0.0.1@reports.example/", false},
        {"http://user@127.0.0.1/", false},
        {"http://127.0.0/", false},
        {"http://127.0.0.1./", false},
        {"http://127.0.0.256/", false},
        {"http://[::1].example/", false},
        {"http://[::2]/", false},
        {"ftp://127.0.0.1/", false},
        {"127.0.0.1/r", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(zen_http_url_allowed(c.url), c.allowed) << c.url;

    LogCapture log;
    // Taken before the post, so the check compares the change and does not assume an idle client.
    size_t before = trellis::HttpClient::shared().pendingCount();
    auto catcher = post("http://reports.example/r");
    EXPECT_EQ(trellis::HttpClient::shared().pendingCount(), before);
    EXPECT_TRUE(log.has("refused to post to http://reports.example/r"));
    // A refused post queues nothing and keeps no reference to its target.
    EXPECT_EQ(catcher->referenceCount(), 1u);
}

}  // namespace
}  // namespace pomaria::testing
