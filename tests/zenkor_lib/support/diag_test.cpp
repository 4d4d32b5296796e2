// Message boxes with their throttle on the virtual clock, the log, the assertion counters
// and the version banner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/zen_diag.h"
#include "trellis/base/clock.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/services/message_box.h"

namespace {

// Drives the diagnostics functions on a virtual clock and compares the boxes and log lines they
// produce with exact UTF-8 text. The fixture routes both outputs into per-test lists of copied
// strings, while the throttle's last box time, the assertion counters, the log switch and the
// banner's once-only state outlive a test. So the clock starts later for each test, and the tests
// reset the counters or compare them with values read beforehand. The version mismatch needs a
// process where the banner has not yet run, and reports back through its exit code.
struct LogLine {
    std::string tag;
    std::string message;
};

// Each test gets its own virtual clock, later than every earlier test's, a recording message
// box and a captured log.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        // Static because the test framework builds a new fixture object for each test. The
        // throttle remembers its last box between tests, and a start 1000 s later keeps that box
        // from suppressing the first one here.
        static int64_t epoch = trellis::VirtualClock::kDefaultEpochMicros;
        epoch += 1000LL * 1000000LL;
        clock_ = std::make_shared<trellis::VirtualClock>(epoch);
        trellis::setEngineClock(clock_);
        boxes_.setEcho(false);
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        trellis::setLogSink([this](std::string_view tag, std::string_view message) {
            log_.push_back({std::string(tag), std::string(message)});
        });
        zen_set_debuglog_enable(true);
    }
    void TearDown() override {
        trellis::setLogSink({});
        trellis::setEngineClock(nullptr);
        // The switch is process-wide and one test turns it off, so it is put back even when that
        // test fails.
        zen_set_debuglog_enable(true);
    }

    std::vector<std::string> shownTexts() const {
        std::vector<std::string> out;
        for (const auto& r : boxes_.records()) out.push_back(r.text);
        return out;
    }

    std::shared_ptr<trellis::VirtualClock> clock_;
    trellis::HeadlessMessageBox boxes_;
    // Declared after boxes_, so it is constructed later and destroyed earlier than the recorder it
    // refers to.
    trellis::ScopedMessageBoxSink scope_{boxes_};
    std::vector<LogLine> log_;
};

// The boxes come at 0, 0.3 and 0.6 s. The third shows because a dropped box does not restart the
// interval: it is 0.6 s after the first, though only 0.3 s after the second.
TEST_F(Diagnostics, MessageBoxesWithinHalfASecondAreDropped) {
    zen_msg_utf8("t", "first %d", 1);
    clock_->advance(0.3);
    zen_msg_utf8("t", "second");
    clock_->advance(0.3);
    zen_msg_utf8("t", "third");
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"first 1", "third"}));
}

// With the first box at T, the stored time is T + 1 microsecond. At T + 500001 the difference is
// exactly 500000, which still drops; at T + 500002 it is 500001 and the box shows.
TEST_F(Diagnostics, ThrottleCountsFromOneMicrosecondAfterTheLastBox) {
    zen_msg_utf8(nullptr, "a");
    clock_->advance(0.500001);  // exactly 0.5 s after the stored time: still dropped
    zen_msg_utf8(nullptr, "b");
    clock_->advance(0.000001);
    zen_msg_utf8(nullptr, "c");
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"a", "c"}));
}

// The replacement clock reads 10 s before the last box, and a negative difference must not count
// as within the half second, or boxes would stay silent until the clock caught up.
TEST_F(Diagnostics, ClockEarlierThanTheLastBoxShows) {
    zen_msg_utf8(nullptr, "late");
    auto earlier = std::make_shared<trellis::VirtualClock>(clock_->timeOfDayMicros() - 10000000);
    trellis::setEngineClock(earlier);
    zen_msg_utf8(nullptr, "earlier");
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"late", "earlier"}));
}

TEST_F(Diagnostics, TitlesDefaultToEmptyAndGbkIsShownAsUtf8) {
    zen_msg_utf8(nullptr, "x");
    clock_->advance(1.0);
    // "致命错误" and "你好 %d" in GBK.
    zen_msg_gbk("\xD6\xC2\xC3\xFC\xB4\xED\xCE\xF3", "\xC4\xE3\xBA\xC3 %d", 7);
    clock_->advance(1.0);
    // The percent sign arrives through an argument, so it must come out as it is and not be read
    // as a format a second time.
    zen_msg_gbk(nullptr, "%s", "100%");
    ASSERT_EQ(boxes_.records().size(), 3u);
    EXPECT_EQ(boxes_.records()[0], (trellis::MessageBoxRecord{"", "x"}));
    EXPECT_EQ(boxes_.records()[1],
              (trellis::MessageBoxRecord{"\xE8\x87\xB4\xE5\x91\xBD\xE9\x94\x99\xE8\xAF\xAF",
                                         "\xE4\xBD\xA0\xE5\xA5\xBD 7"}));
    EXPECT_EQ(boxes_.records()[2], (trellis::MessageBoxRecord{"", "100%"}));
}

TEST_F(Diagnostics, LongMessageTextsAreCutAtTheBuffer) {
    std::string ascii(5000, 'a');
    // 5000 characters are cut to 1023, which leaves one byte of a 1024-byte buffer for the
    // terminator.
    zen_msg_utf8(nullptr, "%s", ascii.c_str());
    clock_->advance(1.0);
    // 1022 ASCII bytes then a three-byte character: the cut would split it, so it is dropped.
    std::string utf8 = std::string(1022, 'b') + "\xE4\xBD\xA0";
    zen_msg_utf8(nullptr, "%s", utf8.c_str());
    clock_->advance(1.0);
    std::string gbk;
    for (int i = 0; i < 3000; ++i) gbk += "\xC4\xE3";
    zen_msg_gbk(nullptr, "%s", gbk.c_str());
    ASSERT_EQ(boxes_.records().size(), 3u);
    EXPECT_EQ(boxes_.records()[0].text, std::string(1023, 'a'));
    EXPECT_EQ(boxes_.records()[1].text, std::string(1022, 'b'));
    // 1023 GBK bytes: 511 characters and a lone lead ("?"), then cut again as UTF-8 text.
    const std::string& shown = boxes_.records()[2].text;
    // The 511 characters and the mark make 511 * 3 + 1 = 1534 bytes of UTF-8. The second cut, at
    // 1023, falls after exactly 341 characters, so the mark is gone and no character is split.
    EXPECT_EQ(shown.size(), 1023u);
    EXPECT_EQ(shown.substr(0, 3), "\xE4\xBD\xA0");
    EXPECT_EQ(shown.size() % 3, 0u);  // whole characters only
}

TEST_F(Diagnostics, LocatedLogLineHasFileLineAndMarker) {
    __ZENLOG("game.cpp", 42)("x = %d", 5);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].tag, "ZenZen");
    // "game.cpp(42):  ★★ZENLOG输出：x = 5\r\n" in UTF-8.
    EXPECT_EQ(log_[0].message,
              "game.cpp(42):  \xE2\x98\x85\xE2\x98\x85ZENLOG\xE8\xBE\x93\xE5\x87\xBA\xEF\xBC\x9A"
              "x = 5\r\n");
}

TEST_F(Diagnostics, MacroPassesTheCallersLocation) {
    ZENLOG("hi");
    ASSERT_EQ(log_.size(), 1u);
    // Only the end of the path is matched, since the directory part of __FILE__ depends on how the
    // build names the source.
    EXPECT_NE(log_[0].message.find("diag_test.cpp("), std::string::npos);
}

// One entry takes GBK and the other wide text, but both reach the sink as UTF-8, with no location,
// marker or line ending added.
TEST_F(Diagnostics, PlainLogConvertsGbk) {
    __ZENLOG2("%s=%d", "\xC4\xE3", 3);
    zen_platform_log(L"wide \u597D");
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].message, "\xE4\xBD\xA0=3");
    EXPECT_EQ(log_[1].message, "wide \xE5\xA5\xBD");
}

TEST_F(Diagnostics, LongLogTextsAreCutNeverOverrun) {
    std::string huge(20000, 'z');
    __ZENLOG2("%s", huge.c_str());
    // The file name alone overfills the buffer here, so the line number, marker and message are
    // all cut away and only 8191 characters of the name remain.
    __ZENLOG(huge.c_str(), 1)("%s", huge.c_str());
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].message, std::string(8191, 'z'));
    EXPECT_EQ(log_[1].message, std::string(8191, 'z'));
}

TEST_F(Diagnostics, DisabledLogWritesNothingButAssertionsStillReport) {
    zen_set_debuglog_enable(false);
    __ZENLOG("f.cpp", 1)("dropped");
    __ZENLOG2("dropped too");
    EXPECT_TRUE(log_.empty());
    // Read beforehand because the counters are process-wide; the checks below look at the change.
    // A failed assertion raises the test count and leaves the pass count alone.
    int tests = __zen_test_count, passes = __zen_pass_count;
    __ZEN_ASSERT("f.cpp", 9, "run", false);
    EXPECT_EQ(__zen_test_count, tests + 1);
    EXPECT_EQ(__zen_pass_count, passes);
    ASSERT_EQ(log_.size(), 1u);
    // "f.cpp(9):run() 测试出错 ■, ■test N, pass M■"
    std::string expected =
        "f.cpp(9):run() \xE6\xB5\x8B\xE8\xAF\x95\xE5\x87\xBA\xE9\x94\x99 "
        "\xE2\x96\xA0, \xE2\x96\xA0test " +
        std::to_string(tests + 1) + ", pass " + std::to_string(passes) + "\xE2\x96\xA0";
    EXPECT_EQ(log_[0].message, expected);
    // The summary also ignores the disabled switch, which gives the second line.
    __ZEN_RESULT();
    EXPECT_EQ(log_.size(), 2u);
}

TEST_F(Diagnostics, AssertionResultNamesFailures) {
    __zen_test_count = 0;
    __zen_pass_count = 0;
    ZEN_ASSERT(1 + 1 == 2);
    ZEN_ASSERT(true);
    EXPECT_TRUE(log_.empty());
    // A summary in the middle must not reset the counters: the final one still reports all four
    // assertions.
    __ZEN_RESULT();
    ZEN_ASSERT(false);
    ZEN_ASSERT(false);
    // Drops the first summary and the two failure lines, so that just the last summary is
    // compared.
    log_.clear();
    __ZEN_RESULT();
    // Reset ahead of the ASSERT below, which leaves the function when it fails and would otherwise
    // leak these counts into later tests.
    __zen_test_count = 0;
    __zen_pass_count = 0;
    ASSERT_EQ(log_.size(), 1u);
    // "断言结果★  RUN 4, PASS 2, ★★发现错误 2 个★\n"
    EXPECT_EQ(log_[0].message,
              "\xE6\x96\xAD\xE8\xA8\x80\xE7\xBB\x93\xE6\x9E\x9C\xE2\x98\x85  RUN 4, PASS 2, "
              "\xE2\x98\x85\xE2\x98\x85\xE5\x8F\x91\xE7\x8E\xB0\xE9\x94\x99\xE8\xAF\xAF 2 "
              "\xE4\xB8\xAA\xE2\x98\x85\n");
}

TEST_F(Diagnostics, PerfectAssertionResult) {
    // Setting the counters directly is enough, as the summary compares the two totals: equal ones
    // give the perfect text in place of an error count.
    __zen_test_count = 3;
    __zen_pass_count = 3;
    __ZEN_RESULT();
    __zen_test_count = 0;
    __zen_pass_count = 0;
    ASSERT_EQ(log_.size(), 1u);
    // "断言结果★  RUN 3, PASS 3, ★★完美通过★★  ★\n"
    EXPECT_EQ(log_[0].message,
              "\xE6\x96\xAD\xE8\xA8\x80\xE7\xBB\x93\xE6\x9E\x9C\xE2\x98\x85  RUN 3, PASS 3, "
              "\xE2\x98\x85\xE2\x98\x85\xE5\xAE\x8C\xE7\xBE\x8E\xE9\x80\x9A\xE8\xBF\x87\xE2\x98"
              "\x85\xE2\x98\x85  \xE2\x98\x85\n");
}

TEST_F(Diagnostics, VersionBannerRunsOnce) {
    zen_show_version(2, 140);
    zen_show_version(2, 140);
    zen_show_version(2, 139);  // too late: only the first call of a run acts
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].message, "\n\nV2.140\n\n");
    EXPECT_TRUE(boxes_.records().empty());
}

}  // namespace

namespace {

// The banner acts once per process, so the mismatch runs in a fresh child process.
TEST(VersionMismatch, ShowsTheMessageAndEndsTheEngine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, where no fixture has installed its sinks, so it uses the
    // engine's own headless box. Log messages are joined into one string, which makes the searches
    // independent of how the text is split into lines. The parent sees only the exit code: 0 when
    // every condition held.
    EXPECT_EXIT(
        {
            trellis::headlessMessageBox().setEcho(false);
            std::string logged;
            trellis::setLogSink([&logged](std::string_view, std::string_view m) { logged += m; });
            zen_show_version(2, 139);
            const auto& boxes = trellis::headlessMessageBox().records();
            // "●●  头文件与库文件不对应。  ●●" in UTF-8.
            const std::string mismatch =
                "\xE2\x97\x8F\xE2\x97\x8F  \xE5\xA4\xB4\xE6\x96\x87\xE4\xBB\xB6\xE4\xB8\x8E\xE5"
                "\xBA\x93\xE6\x96\x87\xE4\xBB\xB6\xE4\xB8\x8D\xE5\xAF\xB9\xE5\xBA\x94\xE3\x80\x82"
                "  \xE2\x97\x8F\xE2\x97\x8F";
            bool ok = boxes.size() == 1 && boxes[0].text == mismatch &&
                      trellis::Director::instance().isEndRequested() &&
                      logged.find("\n\nV2.139\n\n") != std::string::npos &&
                      logged.find("V2.140") != std::string::npos &&
                      logged.find("V2.139\n") != std::string::npos;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
