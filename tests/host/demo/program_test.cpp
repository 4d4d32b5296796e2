// The program as a person runs it: its options, what it refuses before a run starts, where
// it saves its screenshots, and the fall back to the headless run when no display answers.
// Each case runs the real program in a child process with a deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using pomaria::testing::ScratchFolder;

using pomaria::testing::Child;
using pomaria::testing::Outcome;
using pomaria::testing::run;

// A small frame keeps each run short; the pictures are not what these tests check.
const std::vector<std::string> kSmall = {"--frame", "72x128"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// ---- Options that are answered or refused before any run ---------------------------------

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // a text the output holds
};

class ProgramOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOptions, AnswerBeforeAnyRun) {
    const OptionCase& c = GetParam();
    ScratchFolder scratch("pomaria-program");
    const Outcome o = run({c.args, scratch.path()});
    ASSERT_FALSE(o.timedOut) << o.output;
    EXPECT_EQ(o.exitCode, c.exitCode) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("Pomaria headless"), std::string::npos)
        << "no run starts: " << o.output;
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "nothing is written";
}

const OptionCase kOptionCases[] = {
    {"Help", {"--help"}, 0, "\n  --seconds S"},
    {"ShortHelp", {"-h"}, 0, "\n  --frame WxH"},
    {"HelpAfterOtherOptions", {"--headless", "--help"}, 0, "\n  -h, --help"},
    {"ZeroSeconds", {"--seconds", "0"}, 2, "more than 0 and at most 86400"},
    {"NegativeSeconds", {"--seconds", "-3"}, 2, "more than 0 and at most 86400"},
    {"TooManySeconds", {"--seconds", "86401"}, 2, "more than 0 and at most 86400"},
    {"SecondsNotANumber", {"--seconds", "six"}, 2, "not \"six\""},
    {"SecondsEmpty", {"--seconds", ""}, 2, "more than 0 and at most 86400"},
    {"SecondsMissing", {"--seconds"}, 2, "--seconds wants a value"},
    {"FrameWithTrailingText", {"--frame", "720x1280abc"}, 2, "--frame wants WIDTHxHEIGHT"},
    {"FrameWithoutHeight", {"--frame", "720x"}, 2, "--frame wants WIDTHxHEIGHT"},
    {"FrameTooSmall", {"--frame", "63x1280"}, 2, "each 64 to 8192"},
    {"FrameTooLarge", {"--frame", "720x8193"}, 2, "each 64 to 8192"},
    {"EmptyShotsFolder", {"--headless", "--shots", ""}, 2, "--shots wants a folder name"},
    {"UnknownOption", {"--fast"}, 2, "unknown option \"--fast\""},
    {"ScriptWithoutHeadless", {"--script", "-"}, 2, "--script drives the game headless only"},
    {"ScriptWithTheDemo", {"--headless", "--demo", "--script", "-"}, 2, "headless only"},
    {"ScriptEmpty", {"--headless", "--script", ""}, 2, "--script wants a file name or -"},
    {"ClockStartNotANumber", {"--clock-start", "soon"}, 2, "not \"soon\""},
    {"ClockStartNegative", {"--clock-start", "-5"}, 2, "--clock-start wants whole microseconds"},
};

INSTANTIATE_TEST_SUITE_P(Refusals, ProgramOptions, ::testing::ValuesIn(kOptionCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ProgramHelp, GivesOneLinePerOption) {
    const Outcome o = run({{"--help"}});
    ASSERT_EQ(o.exitCode, 0) << o.output;
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < o.output.size(); at = end + 1) {
        end = o.output.find('\n', at);
        if (end == std::string::npos) end = o.output.size();
        lines.push_back(o.output.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 14u) << "the usage, then one line per option: " << o.output;
    EXPECT_EQ(lines[0].rfind("usage: pomaria ", 0), 0u) << lines[0];
    const char* options[] = {"--headless",  "--script FILE", "--clock-start US", "--seconds S",
                             "--shots DIR", "--frame WxH",   "--demo",           "--bot LEVELS",
                             "--from L",    "--no-render",   "--record FILE",    "--replay FILE",
                             "-h, --help"};
    for (size_t i = 0; i < std::size(options); ++i)
        EXPECT_EQ(lines[i + 1].rfind(std::string("  ") + options[i] + " ", 0), 0u) << lines[i + 1];
}

TEST(ProgramShots, AFolderThatCannotBeWrittenIsRefusedBeforeTheRun) {
    ScratchFolder scratch("pomaria-program");
    // A folder below a plain file can never be made, whoever runs the test.
    std::ofstream(scratch.path() / "plain-file") << "x";
    const Outcome o =
        run({with(kSmall, {"--headless", "--shots", (scratch.path() / "plain-file" / "shots")}),
             scratch.path()});
    ASSERT_FALSE(o.timedOut) << o.output;
    EXPECT_EQ(o.exitCode, 2) << o.output;
    EXPECT_NE(o.output.find("cannot be made"), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("Pomaria headless"), std::string::npos) << o.output;
}

// ---- Runs ---------------------------------------------------------------------------------

TEST(ProgramShots, ARelativeFolderIsTakenFromTheCurrentFolder) {
    ScratchFolder scratch("pomaria-program");
    const Outcome o =
        run({with(kSmall, {"--headless", "--demo", "--seconds", "1", "--shots", "shots/run"}),
             scratch.path()});
    ASSERT_FALSE(o.timedOut) << o.output;
    ASSERT_EQ(o.exitCode, 0) << o.output;
    EXPECT_TRUE(fs::exists(scratch.path() / "shots" / "run" / "demo-01.png")) << o.output;
    EXPECT_NE(o.output.find((scratch.path() / "shots" / "run").string()), std::string::npos)
        << "the run names the absolute folder: " << o.output;
}

TEST(ProgramShots, ARunTooShortForAScreenshotSaysSo) {
    ScratchFolder scratch("pomaria-program");
    const Outcome o =
        run({with(kSmall, {"--headless", "--demo", "--seconds", "0.5", "--shots", "s"}),
             scratch.path()});
    ASSERT_FALSE(o.timedOut) << o.output;
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(o.output.find("too short for a screenshot"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("0 screenshots"), std::string::npos) << o.output;
}

// A display number nobody serves: no socket and no lock file for it.
std::string unansweredDisplay() {
    for (int n = 4711; n < 4811; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
    return ":4711";
}

struct NoWindowCase {
    const char* name;
    const char* videoDriver;  // SDL_VIDEODRIVER, or null to leave SDL to choose
    const char* driverNamed;  // what the program's message names
};

class ProgramWithoutAWindow : public ::testing::TestWithParam<NoWindowCase> {};

TEST_P(ProgramWithoutAWindow, FallsBackToTheHeadlessRunAndKeepsToItsSeconds) {
#ifndef POMARIA_HAVE_SDL2
    GTEST_SKIP() << "the program was built without SDL2: it never tries a window";
#else
    const NoWindowCase& w = GetParam();
    ScratchFolder scratch("pomaria-program");
    Child c{with(kSmall, {"--demo", "--seconds", "1", "--shots", "s"}), scratch.path()};
    // The D-Bus library SDL loads keeps an allocation until exit, which the leak checker of
    // the sanitizer build would report as the program's; the headless run's own leaks are
    // caught by the other runs here.
    c.setEnv = {{"DISPLAY", unansweredDisplay()},
                {"SDL_AUDIODRIVER", "dummy"},
                {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    c.unsetEnv = {"WAYLAND_DISPLAY"};
    if (w.videoDriver)
        c.setEnv.emplace_back("SDL_VIDEODRIVER", w.videoDriver);
    else
        c.unsetEnv.push_back("SDL_VIDEODRIVER");
    c.deadlineSeconds = 30;  // the headless run of one second takes far less
    const Outcome o = run(c);
    ASSERT_FALSE(o.timedOut) << "the program outlived its --seconds: " << o.output;
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(o.output.find(std::string("SDL chose its \"") + w.driverNamed), std::string::npos)
        << o.output;
    EXPECT_NE(o.output.find("running headless"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("Done: 60 frames"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("1 screenshots in"), std::string::npos) << o.output;
    EXPECT_TRUE(fs::exists(scratch.path() / "s" / "demo-01.png"));
#endif
}

const NoWindowCase kNoWindowCases[] = {
    {"DisplayThatDoesNotAnswer", nullptr, "offscreen"},
    {"DummyVideoDriver", "dummy", "dummy"},
};

INSTANTIATE_TEST_SUITE_P(NoWindow, ProgramWithoutAWindow, ::testing::ValuesIn(kNoWindowCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The window and its sound come from a module loaded only when a window opens (the runs above
// reach it): the program itself needs none of SDL's libraries, so a headless run never maps
// them. The dynamic loader lists what the program needs and exits.
TEST(ProgramLibraries, TheProgramNeedsNoWindowLibraries) {
#ifndef POMARIA_HAVE_SDL2
    GTEST_SKIP() << "the program was built without SDL2";
#else
    ScratchFolder scratch("pomaria-program");
    Child c{{"--help"}, scratch.path()};
    c.setEnv = {{"LD_TRACE_LOADED_OBJECTS", "1"}};
    const Outcome o = run(c);
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(o.output.find("libpng"), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("libSDL2"), std::string::npos) << o.output;
#endif
}

}  // namespace
