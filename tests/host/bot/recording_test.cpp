// Recordings of inputs: the text read back as written (coordinates exactly), refusals of
// malformed recordings, and the driver recording every input it sends, so that sending a
// recording again records the same text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "headless/headless_driver.h"
#include "headless/input_recording.h"
#include "support/scratch_folder.h"

namespace pomaria::host {
namespace {

using Kind = RecordedInput::Kind;
using pomaria::testing::ScratchFolder;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InputRecording, InputsReadBackAsWrittenWithExactCoordinates) {
    // Two inputs share frame 3 and two share frame 9, so the order within a frame has to survive
    // as well. One third has no finite decimal form: the text must carry enough digits to give
    // back the same float.
    const std::vector<RecordedInput> inputs = {
        {3, Kind::Down, {{0, {0.1f, 1279.99f}}}},
        {3, Kind::Move, {{0, {1.f / 3.f, -2.5e-7f}}}},
        {9, Kind::Up, {{0, {383.123457f, 640.f}}, {2, {7.f, 8.f}}}},
        {9, Kind::Cancel, {{1, {-4.f, 3.f}}}},
        {10, Kind::Back, {}},
        {12, Kind::Background, {}},
        {600, Kind::Foreground, {}},
    };
    // The clock start needs 64 bits, and its last digit shows whether even one microsecond is lost
    // on the way.
    std::string text = "pomaria-inputs 1\nclock-start 1767225600000001\nframe 72 128\n";
    for (const RecordedInput& in : inputs) text += format_recorded_input(in) + "\n";
    text += "end 601\n";
    std::string error;
    const auto rec = parse_recording(text, error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->clockStartUs, 1767225600000001);
    EXPECT_EQ(rec->frameWidth, 72);
    EXPECT_EQ(rec->frameHeight, 128);
    ASSERT_TRUE(rec->endFrame);
    EXPECT_EQ(*rec->endFrame, 601);
    ASSERT_EQ(rec->inputs.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(rec->inputs[i].frame, inputs[i].frame) << i;
        EXPECT_EQ(rec->inputs[i].kind, inputs[i].kind) << i;
        EXPECT_EQ(rec->inputs[i].fingers, inputs[i].fingers) << i;  // bit for bit
    }
}

// Such a text still parses and keeps its inputs. Only endFrame stays empty, so a caller must check
// it before reading the frame count.
TEST(InputRecording, WithoutItsEndLineARecordingIsCut) {
    std::string error;
    const auto rec =
        parse_recording("pomaria-inputs 1\nclock-start 5\nframe 64 64\n4 down 0 1 2\n", error);
    ASSERT_TRUE(rec) << error;
    EXPECT_FALSE(rec->endFrame);
    EXPECT_EQ(rec->inputs.size(), 1u);
}

// The name becomes part of the test's name, so it must be unique and hold only characters
// GoogleTest accepts there. The expected piece of the error starts with the line number, which
// pins down where the parser stopped.
struct BadCase {
    const char* name;
    const char* text;
    const char* says;
};

class BadRecording : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadRecording, IsRefusedWithItsLine) {
    std::string error;
    EXPECT_FALSE(parse_recording(GetParam().text, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

const BadCase kBadCases[] = {
    {"Empty", "", "line 1: the recording ends before its header is whole"},
    {"OtherFile", "pomaria-settings 1\n", "line 1: not a recording of inputs"},
    {"NoClock", "pomaria-inputs 1\nframe 64 64\n1 back\n", "line 3: clock-start and frame"},
    {"FrameTooSmall", "pomaria-inputs 1\nclock-start 0\nframe 63 64\n", "line 3: frame wants"},
    {"NegativeClock", "pomaria-inputs 1\nclock-start -1\n", "line 2: clock-start wants"},
    {"FramesOutOfOrder", "pomaria-inputs 1\nclock-start 0\nframe 64 64\n5 back\n4 back\n",
     "line 5: an input starts with its frame, in order"},
    {"UnknownInput", "pomaria-inputs 1\nclock-start 0\nframe 64 64\n1 shake\n",
     "line 4: unknown input \"shake\""},
    {"FingerWithoutY", "pomaria-inputs 1\nclock-start 0\nframe 64 64\n1 down 0 5\n",
     "line 4: a touch event wants ID X Y"},
    {"CoordinateNotFinite", "pomaria-inputs 1\nclock-start 0\nframe 64 64\n1 move 0 nan 3\n",
     "line 4: a finger is a whole id and two finite coordinates"},
    {"KeyWithFinger", "pomaria-inputs 1\nclock-start 0\nframe 64 64\n1 back 0 1 1\n",
     "line 4: back takes nothing more"},
    {"InputAfterEnd", "pomaria-inputs 1\nclock-start 0\nframe 64 64\nend 3\n4 back\n",
     "line 5: nothing may follow the end line"},
    {"EndBeforeLastInput", "pomaria-inputs 1\nclock-start 0\nframe 64 64\n9 back\nend 8\n",
     "line 5: end wants the frame count"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadRecording, ::testing::ValuesIn(kBadCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A few frames of every kind of input through the driver's calls.
void playInputs(HeadlessDriver& d) {
    d.stepFrames(2);
    // A tap takes two frames: down at frame 2, up at frame 3, and the count stands at 4
    // afterwards.
    d.tap({100.f, 200.f});
    // Down, three moves and up make five inputs and bring the frame count from 4 to 9.
    d.drag({10.f, 20.f}, {50.f, 20.f}, 3);
    d.touchesDown({{1, {5.f, 6.f}}, {2, {7.f, 8.f}}});
    d.stepFrame();
    // The call names only the finger; the recorded line also holds the place where that finger
    // last was, 7 8.
    d.touchCancel(2);
    d.touchesUp({{1, {5.f, 6.f}}});
    d.backKey();
    d.enterBackground();
    // Frames stepped in the background count too, so the foreground input lands on frame 13 and
    // the last step ends at 14.
    d.stepFrames(3);
    d.enterForeground();
    d.stepFrame();
}

// The first driver is recorded from direct calls, the second from the parsed inputs of the first
// file. Each lives in its own block, so the first engine is gone before the second starts.
TEST(InputRecording, TheDriverRecordsEveryInputItSendsAndSendsThemAgainAlike) {
    ScratchFolder scratch("bot-recording");
    const std::string first = scratch.file("first.txt"), second = scratch.file("second.txt");
    {
        HeadlessDriver d({64.f, 64.f});
        d.clock().setEpochMicros(42);
        InputRecorder recorder(first, d.clock().epochMicros(), 64, 64);
        ASSERT_TRUE(recorder.ok());
        d.setRecorder(&recorder);
        playInputs(d);
        d.setRecorder(nullptr);
        d.tap({1.f, 1.f});  // after recording stops: not in the file
        // The unrecorded tap has stepped two more frames, so 16 - 2 = 14 is the count at which
        // recording stopped.
        EXPECT_TRUE(recorder.finish(d.framesStepped() - 2));
    }
    std::string error;
    const auto rec = parse_recording(readAll(first), error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->clockStartUs, 42);
    // tap 2, drag 5, two fingers 3 events, back, background, foreground.
    ASSERT_EQ(rec->inputs.size(), 13u);
    EXPECT_EQ(format_recorded_input(rec->inputs[0]), "2 down 0 100 200");
    EXPECT_EQ(format_recorded_input(rec->inputs[1]), "3 up 0 100 200");
    EXPECT_EQ(format_recorded_input(rec->inputs[7]), "9 down 1 5 6 2 7 8");
    EXPECT_EQ(format_recorded_input(rec->inputs[8]), "10 cancel 2 7 8");
    EXPECT_EQ(format_recorded_input(rec->inputs[10]), "10 back");
    EXPECT_EQ(format_recorded_input(rec->inputs[12]), "13 foreground");
    {
        HeadlessDriver d({64.f, 64.f});
        InputRecorder recorder(second, rec->clockStartUs, 64, 64);
        d.setRecorder(&recorder);
        for (const RecordedInput& in : rec->inputs) {
            // Steps just the frames still owed before the input. For inputs on the same frame,
            // such as the cancel, up and back at 10, that is zero steps.
            d.stepFrames(in.frame - d.framesStepped());
            d.sendInput(in);
        }
        // Goes on from the last input at 13 to the recorded end at 14; without it the two end
        // lines would differ.
        d.stepFrames(*rec->endFrame - d.framesStepped());
        d.setRecorder(nullptr);
        EXPECT_TRUE(recorder.finish(d.framesStepped()));
    }
    // Comparing whole texts covers the header, the order of inputs, their coordinates and the end
    // line at once.
    EXPECT_EQ(readAll(second), readAll(first));
}

// The recorder does not make the missing folder. The failure shows right after construction and
// again from finish, so a caller that checks only at the end still learns of it.
TEST(InputRecording, AFileThatCannotBeWrittenIsReported) {
    ScratchFolder scratch("bot-recording");
    InputRecorder recorder(scratch.file("no-such-folder/inputs.txt"), 0, 64, 64);
    EXPECT_FALSE(recorder.ok());
    EXPECT_FALSE(recorder.finish(0));
}

}  // namespace
}  // namespace pomaria::host
