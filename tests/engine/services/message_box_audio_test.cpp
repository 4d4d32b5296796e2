/*
 * Checks two services that the whole process shares, message boxes and audio, using the recorders
 * that are installed by default. Calls go to whichever object is currently installed; a scoped
 * installer replaces it for a block and then puts the previous one back, and setting null returns
 * to the default. The headless message box keeps its records between tests, so tests that use it
 * clear it before and after. The audio tests that check recorded commands use an engine of their
 * own.
 */
#include <gtest/gtest.h>

#include "trellis/services/audio_engine.h"
#include "trellis/services/message_box.h"

namespace trellis {
namespace {

TEST(MessageBox, TheHeadlessSinkRecordsEveryBoxInOrderAndPrintsIt) {
    HeadlessMessageBox& headless = headlessMessageBox();
    headless.clear();
    // Capturing must begin before the first box, because the text is printed while each box is
    // shown.
    testing::internal::CaptureStderr();
    showMessageBox("", "not Props!");
    showMessageBox("Assert error", "zenkor function:addPng1s line:2023");
    showMessageBox("", "not Props!");
    std::string printed = testing::internal::GetCapturedStderr();

    const std::vector<MessageBoxRecord> expected = {
        {"", "not Props!"},
        {"Assert error", "zenkor function:addPng1s line:2023"},
        {"", "not Props!"},
    };
    // The repeated box has to appear twice: records are neither merged nor reordered.
    EXPECT_EQ(headless.records(), expected);
    EXPECT_NE(printed.find("Assert error: zenkor function:addPng1s line:2023\n"),
              std::string::npos);
    // find returns the first occurrence, so this compares the first "not Props!" with the assert
    // box that followed it.
    EXPECT_LT(printed.find("not Props!"), printed.find("Assert error"));
    headless.clear();
    EXPECT_TRUE(headless.records().empty());
}

class CollectingSink : public MessageBoxSink {
public:
    void show(std::string_view title, std::string_view text) override {
        // Copies both views into one string, because the text they point to need not outlive the
        // call.
        shown.push_back(std::string(title) + "|" + std::string(text));
    }
    std::vector<std::string> shown;
};

TEST(MessageBox, AnInstalledSinkReceivesBoxesUntilItsScopeEnds) {
    headlessMessageBox().clear();
    // Turns off printing for box "4", which falls through to the headless sink. The setting
    // belongs to the shared object, so it is turned on again at the end.
    headlessMessageBox().setEcho(false);
    CollectingSink outer;
    CollectingSink inner;
    {
        ScopedMessageBoxSink a(outer);
        showMessageBox("t", "1");
        {
            // Scopes nest: the inner sink takes box 2 only, and when it ends the outer one is
            // active again for box 3 instead of the default.
            ScopedMessageBoxSink b(inner);
            showMessageBox("t", "2");
        }
        showMessageBox("t", "3");
    }
    showMessageBox("t", "4");
    EXPECT_EQ(outer.shown, (std::vector<std::string>{"t|1", "t|3"}));
    EXPECT_EQ(inner.shown, (std::vector<std::string>{"t|2"}));
    EXPECT_EQ(headlessMessageBox().records(), (std::vector<MessageBoxRecord>{{"t", "4"}}));
    setMessageBoxSink(&outer);
    EXPECT_EQ(&messageBoxSink(), &outer);
    setMessageBoxSink(nullptr);
    EXPECT_EQ(&messageBoxSink(), &headlessMessageBox());
    headlessMessageBox().setEcho(true);
    headlessMessageBox().clear();
}

TEST(Audio, TheRecordingEngineKeepsEveryCommandInOrder) {
    RecordingAudioEngine audio;
    audio.playEffect("sound/swap.wav");
    audio.playBackgroundMusic("music/map.mp3", true);
    audio.playEffect("sound/match.wav");
    audio.pauseBackgroundMusic();
    audio.resumeBackgroundMusic();
    audio.stopBackgroundMusic();
    audio.end();
    // The last field is the loop flag, and commands that take no file leave the name empty.
    const std::vector<AudioEvent> expected = {
        {AudioCall::PlayEffect, "sound/swap.wav", false},
        {AudioCall::PlayMusic, "music/map.mp3", true},
        {AudioCall::PlayEffect, "sound/match.wav", false},
        {AudioCall::PauseMusic, "", false},
        {AudioCall::ResumeMusic, "", false},
        {AudioCall::StopMusic, "", false},
        {AudioCall::End, "", false},
    };
    EXPECT_EQ(audio.events(), expected);
    EXPECT_EQ(audio.effectsPlayed(),
              (std::vector<std::string>{"sound/swap.wav", "sound/match.wav"}));
}

TEST(Audio, MusicStateFollowsTheCommands) {
    RecordingAudioEngine audio;
    struct Step {
        const char* what;
        std::function<void()> action;
        bool playing;
        std::string file;
    };
    // All rows act on one engine, so each depends on those before it. Pausing keeps the file name
    // so that resume can continue the track, while stop and end clear it, which leaves a later
    // resume nothing to play.
    const Step steps[] = {
        {"nothing yet", [] {}, false, ""},
        {"pause with no music", [&] { audio.pauseBackgroundMusic(); }, false, ""},
        {"resume with no music", [&] { audio.resumeBackgroundMusic(); }, false, ""},
        {"play once", [&] { audio.playBackgroundMusic("a.mp3", false); }, true, "a.mp3"},
        {"pause", [&] { audio.pauseBackgroundMusic(); }, false, "a.mp3"},
        {"play replaces a paused track", [&] { audio.playBackgroundMusic("b.mp3", true); }, true,
         "b.mp3"},
        {"effects leave music alone", [&] { audio.playEffect("c.wav"); }, true, "b.mp3"},
        {"pause", [&] { audio.pauseBackgroundMusic(); }, false, "b.mp3"},
        {"resume", [&] { audio.resumeBackgroundMusic(); }, true, "b.mp3"},
        {"stop", [&] { audio.stopBackgroundMusic(); }, false, ""},
        {"resume after stop", [&] { audio.resumeBackgroundMusic(); }, false, ""},
        {"play again", [&] { audio.playBackgroundMusic("d.mp3", true); }, true, "d.mp3"},
        {"end", [&] { audio.end(); }, false, ""},
    };
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(audio.isBackgroundMusicPlaying(), s.playing) << s.what;
        EXPECT_EQ(audio.musicFile(), s.file) << s.what;
    }
    // Thirteen rows less the first, which does nothing, make 12. Pausing or resuming without music
    // is recorded as well, although it changes no state.
    EXPECT_EQ(audio.events().size(), 12u);  // queries are not recorded
}

TEST(Audio, TheInstalledEngineIsTheRecordingOneUnlessReplaced) {
    EXPECT_EQ(&audioEngine(), &recordingAudioEngine());
    RecordingAudioEngine mine;
    {
        ScopedAudioEngine scope(mine);
        audioEngine().playEffect("x.wav");
        EXPECT_EQ(&audioEngine(), &mine);
    }
    EXPECT_EQ(&audioEngine(), &recordingAudioEngine());
    // The engine keeps its events after the scope that installed it has ended, because the scope
    // only borrows it.
    EXPECT_EQ(mine.effectsPlayed(), (std::vector<std::string>{"x.wav"}));
    setAudioEngine(&mine);
    EXPECT_EQ(&audioEngine(), &mine);
    setAudioEngine(nullptr);
    EXPECT_EQ(&audioEngine(), &recordingAudioEngine());
}

}  // namespace
}  // namespace trellis
