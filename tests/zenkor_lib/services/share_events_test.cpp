// Share, rate and the event log: the share message, the picture saved for sharing, the named
// and timed scene events written to the event log, and the analytics key's acceptance.
#include <gtest/gtest.h>

#include "services_test_support.h"
#include "trellis/core/director.h"
#include "trellis/render/image.h"

namespace pomaria::testing {
namespace {

// Drives the sharing, rating and event-logging calls through the fixture's fresh engine and checks
// what they leave behind. Effects show up in three places: records kept by the headless bridge,
// message box records, and events.jsonl in the test's own folder. Order matters throughout: an
// analytics key has to be set before an event is written, and a name and link before a share
// message exists. Since the clock is virtual, a test moves time by hand and can expect exact times
// and durations. The first helper cuts the log into records, and the second removes the clock
// fields so that the rest of a record can be compared whole.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    // A final newline adds no empty entry, because the loop stops once the position reaches the
    // end: "x\ny\n" gives two lines. A last line without a newline is kept too, as substr clamps
    // the huge length that npos produces.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// The line with its "time" and "duration" values taken out, which the clock decides.
std::string withoutTimes(std::string line) {
    for (const char* field : {",\"time\":", ",\"duration\":"}) {
        size_t at = line.find(field);
        if (at == std::string::npos) continue;
        // The search starts one past the match because the field text itself begins with a comma;
        // from the match itself it would find that comma and erase nothing. The closing comma or
        // brace stays, so {"name":"A","time":5,"phase":"end"} becomes {"name":"A","phase":"end"}.
        size_t end = line.find_first_of(",}", at + 1);
        line.erase(at, end - at);
    }
    return line;
}

TEST_F(ServicesTest, SceneEventsOpenAndCloseTimedEventsInTheLog) {
    zen_platform_log_scene_event("A");  // no key yet: nothing is sent or kept
    EXPECT_EQ(zen_get_last_scene(), "");
    EXPECT_EQ(readFile("events.jsonl"), "");

    // This setter takes the key in scrambled form, so a plain "run-key" has to be encoded first.
    zen_set_collect_run_data_android(scrambled("run-key").c_str());
    zen_platform_log_scene_event("A");
    driver_->clock().advance(2.5);
    zen_platform_log_scene_event("B");
    EXPECT_EQ(zen_get_last_scene(), "B");
    std::vector<std::string> log = lines(readFile("events.jsonl"));
    // Two calls give three records: start of A, then end of A and start of B, both written by the
    // second call.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(withoutTimes(log[0]), R"({"name":"A","timed":true,"phase":"start"})");
    EXPECT_EQ(withoutTimes(log[1]), R"({"name":"A","timed":true,"phase":"end"})");
    EXPECT_EQ(withoutTimes(log[2]), R"({"name":"B","timed":true,"phase":"start"})");
    EXPECT_NE(log[0].find("\"time\":1767225600.000"), std::string::npos) << log[0];
    // The duration sits on the end record and equals the 2.5 seconds the clock was advanced
    // between the two calls.
    EXPECT_NE(log[1].find("\"duration\":2.500"), std::string::npos) << log[1];
}

TEST_F(ServicesTest, NamedEventsAreSentOnlyWithAKeyAndEscapedInTheLog) {
    zen_platform_log_run_data_event("moreapp");
    EXPECT_EQ(readFile("events.jsonl"), "");
    // Stores the key as given, with no scrambling, and that is enough to switch logging on.
    zen_store_collect_run_data_key("key");
    zen_platform_log_run_data_event("say \"hi\"\n\\");
    EXPECT_EQ(withoutTimes(lines(readFile("events.jsonl"))[0]),
              R"({"name":"say \"hi\"\u000a\\","timed":false})");
}

TEST_F(ServicesTest, ASceneNameLongerThanItsBufferIsRefused) {
    zen_store_collect_run_data_key("key");
    zen_platform_log_scene_event("A");
    LogCapture log;
    // The capacity counts the terminating zero: 128 characters are one too many and 127 still fit.
    std::string longName(kZenLastSceneCapacity, 'n');
    zen_platform_log_scene_event(longName.c_str());
    EXPECT_TRUE(log.has("scene name of 128 bytes refused"));
    EXPECT_EQ(zen_get_last_scene(), "A");
    // A refused name must not close the running scene either, so the log still holds just the
    // start of A.
    EXPECT_EQ(lines(readFile("events.jsonl")).size(), 1u);
    std::string longest(kZenLastSceneCapacity - 1, 'n');
    zen_platform_log_scene_event(longest.c_str());
    EXPECT_EQ(zen_get_last_scene(), longest);
}

TEST_F(ServicesTest, TheAnalyticsKeyIsAcceptedOnlyByAnExactRoundTrip) {
    zen_set_collect_run_data_android(scrambled("flurry").c_str());
    EXPECT_EQ(zen_get_collect_run_data_key(), scrambled("flurry"));
    EXPECT_FALSE(driver_->director().isEndRequested());

    LogCapture log;
    // 300 bytes encode to 400 base64 characters. The key is refused for its length with a log
    // line, and the earlier key stays in place. No message box appears, which the count of one box
    // further down relies on.
    zen_set_collect_run_data_android(scrambled(std::string(300, 'k')).c_str());
    EXPECT_TRUE(log.has("analytics key of 400 bytes refused"));
    EXPECT_EQ(zen_get_collect_run_data_key(), scrambled("flurry"));

    // A text passes when decoding and encoding it again gives the same text. "YWJj\n" decodes to
    // "abc" but encodes back without the newline, and "abc" is not a whole group of four.
    for (const char* bad : {"abc", "YWJj\n", "not base64!"})
        EXPECT_FALSE(zen_scramble_round_trips(bad));
    // A malformed key is treated more harshly than a long one: it raises a box and asks the
    // director to end.
    zen_set_collect_run_data_android("abc");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0],
              (trellis::MessageBoxRecord{"invalid", "zen_set_collect_run_data_android的key参数"}));
    EXPECT_TRUE(driver_->director().isEndRequested());
}

TEST_F(ServicesTest, TheShareMessageNeedsNameAndLink) {
    // Without a name and link the message is empty, and a box shows the same text as both its
    // title and its body.
    EXPECT_EQ(zen_get_share_msg(), "");
    ASSERT_EQ(boxes().size(), 1u);
    const char* please =
        "please call zen_set_share_url_android() or zen_set_share_url_iphone() first.";
    EXPECT_EQ(boxes()[0], (trellis::MessageBoxRecord{please, please}));
    zen_set_share_url_android("Pomaria", "https://play.example/pomaria");
    EXPECT_EQ(zen_get_share_msg(),
              "Check out Pomaria on Google Play! https://play.example/pomaria");
    // An empty name does not replace the stored one, so the message still says Pomaria.
    zen_set_share_url_android("", "https://play.example/pomaria");
    EXPECT_EQ(zen_get_share_msg(),
              "Check out Pomaria on Google Play! https://play.example/pomaria");

    driver_->clock().advance(1);
    zen_set_share_url_android("Pomaria", "https://itunes.apple.com/app/id1");
    EXPECT_EQ(boxes().back(),
              (trellis::MessageBoxRecord{"ERROR", "can't use app store on play store."}));
    // The wrong store raises a box, yet the link is stored all the same.
    EXPECT_EQ(zen_get_share_url(), "https://itunes.apple.com/app/id1");
}

TEST_F(ServicesTest, SharingSavesTheSnapshotAsRgbAndHandsItToTheHost) {
    zen_set_share_url_android("Pomaria", "https://play.example/pomaria");
    zen_store_collect_run_data_key("key");
    // Four pixels with alpha 128, 255, 0 and 255, so a picture saved with its alpha would show it.
    std::vector<uint8_t> rgba = {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 0, 9, 9, 9, 255};
    auto image = trellis::RefPtr<trellis::Image>(trellis::Image::createFromRgba(rgba.data(), 2, 2));
    zen_share_image_gbk("\xc4\xe3\xba\xc3",
                        image.get());  // GBK text; it does not enter the message

    ASSERT_EQ(bridge_->shares().size(), 1u);
    const host::ShareRecord& s = bridge_->shares()[0];
    EXPECT_EQ(s.message, "Check out Pomaria on Google Play! https://play.example/pomaria");
    EXPECT_EQ(s.subject, s.message);
    ASSERT_TRUE(s.hasPath);
    EXPECT_EQ(s.path, (folder_ / "share.png").string());
    std::string png = readFile("share.png");
    ASSERT_GT(png.size(), 26u);
    // In a PNG the 8-byte signature is followed by the header chunk's length, type, width and
    // height at 4 bytes apiece, then the bit depth at offset 24 and the colour type at 25.
    EXPECT_EQ(png[25], 2) << "colour type: RGB without alpha";
    trellis::RefPtr<trellis::Image> back(trellis::Image::createFromPng(s.path));
    ASSERT_TRUE(back);
    // The first pixel went in as red 255 with alpha 128. Red comes back unscaled, so alpha was
    // dropped and not blended into the colour.
    EXPECT_EQ(back->data()[0], 255);
    EXPECT_EQ(back->data()[3], 255);  // alpha dropped
    EXPECT_NE(readFile("events.jsonl").find("\"name\":\"share\""), std::string::npos);
}

TEST_F(ServicesTest, SharingTheScreenSavesTheWholeFrame) {
    zen_set_share_url_android("Pomaria", "https://play.example/pomaria");
    driver_->enableRendering();
    // A frame is stepped with rendering on before sharing, so that there is a drawn picture to
    // save.
    driver_->stepFrame();
    zen_share_screen_gbk(nullptr);
    zen_share_screen_utf8("text");
    ASSERT_EQ(bridge_->shares().size(), 2u);
    ASSERT_TRUE(bridge_->shares()[1].hasPath);
    trellis::RefPtr<trellis::Image> saved(trellis::Image::createFromPng(bridge_->shares()[1].path));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width(), 720);
    EXPECT_EQ(saved->height(), 1280);
    EXPECT_FALSE(saved->hasTransparency());
}

TEST_F(ServicesTest, WithoutAWritablePathTheHostGetsNoPicture) {
    // No folder can be created under /proc, so saving the picture has to fail while the share
    // itself still reaches the host.
    trellis::FileUtils::shared().setWritablePath("/proc/pomaria-no-such-folder");
    zen_set_share_url_android("Pomaria", "https://play.example/pomaria");
    auto image = trellis::RefPtr<trellis::Image>(
        trellis::Image::createFromRgba(std::vector<uint8_t>(16, 255).data(), 2, 2));
    zen_share_image_utf8(nullptr, image.get());
    ASSERT_EQ(bridge_->shares().size(), 1u);
    EXPECT_FALSE(bridge_->shares()[0].hasPath);
    EXPECT_EQ(zen_platform_getSDCardPath("../escape.png"), "");
    // With a usable folder back, a bare file name resolves and "a/x.png" still gives an empty
    // path, so that refusal comes from the folder part in the name.
    trellis::FileUtils::shared().setWritablePath(folder_.string());
    EXPECT_EQ(zen_platform_getSDCardPath("x.png"), (folder_ / "x.png").string());
    EXPECT_EQ(zen_platform_getSDCardPath("a/x.png"), "");
}

TEST_F(ServicesTest, RateAndPromotionCallsReachTheHost) {
    zen_platform_rate("Pomaria", "https://play.example/pomaria");
    zen_platform_confirm_ad("T", "X", "https://l.example", "Y", "N");
    // The bridge lists its calls in order, tagged with the first argument, while the promotion
    // record keeps the five arguments in the order they were passed.
    EXPECT_EQ(bridge_->calls(), (std::vector<std::string>{"showRate:Pomaria", "showAd:T"}));
    EXPECT_EQ(bridge_->promotions()[0],
              (std::vector<std::string>{"T", "X", "https://l.example", "Y", "N"}));
}

}  // namespace
}  // namespace pomaria::testing
