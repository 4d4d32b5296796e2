// The Pomaria program: the game in a desktop window where there is a display, headless otherwise.
//
//   pomaria [--headless] [--script FILE|-] [--clock-start US] [--seconds S] [--shots DIR]
//           [--frame WxH] [--demo]   (--help lists them)
//   pomaria --headless --bot LEVELS [--from L] [--clock-start US] [--no-render] [--shots DIR]
//   pomaria --headless --replay FILE [--no-render] [--shots DIR];  --record FILE records a run
//
// The headless run steps the engine on its virtual clock and saves a screenshot every second
// into the folder it names; with --script it is driven by the script's commands instead
// (host/script/). --demo shows the engine demo instead of the game, with taps on a timer.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "bot/player_bot.h"
#include "bot/replay.h"
#include "bridge/headless_bridge.h"
#include "demo/demo_scene.h"
#include "headless/headless_driver.h"
#include "script/script_runner.h"
#include "trellis/base/clock.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/services/file_utils.h"

#ifdef POMARIA_HAVE_SDL2
#include "desktop_loader.h"
#endif

namespace {

// The usage text and the refusal messages spell out this limit and the two frame limits below as
// plain numbers, so a change here has to be made there too.
constexpr double kLongestRunSeconds = 86400.0;
constexpr int kSmallestFrame = 64;
constexpr int kLargestFrame = 8192;
// The headless run saves a screenshot once a second of its virtual time.
constexpr int kFramesPerShot = pomaria::host::HeadlessDriver::kFramesPerSecond;

constexpr const char* kUsage =
    "usage: pomaria [--headless] [--script FILE|-] [--clock-start US] [--seconds S] "
    "[--shots DIR] [--frame WxH] [--demo] [--bot LEVELS [--from L]] [--no-render] "
    "[--record FILE] [--replay FILE]\n"
    "  --headless     run without a window even where there is a display\n"
    "  --script FILE  drive the headless game by the commands of FILE (- reads standard input)\n"
    "  --clock-start US  the virtual clock's time of day at start, microseconds since 1970\n"
    "  --seconds S    how long the headless run lasts: more than 0, at most 86400 (default 6)\n"
    "  --shots DIR    where the headless run saves a screenshot a second "
    "(default ./pomaria-screenshots)\n"
    "  --frame WxH    the phone's frame size in pixels, 64 to 8192 each way (default 720x1280)\n"
    "  --demo         show the engine demo instead of the game\n"
    "  --bot LEVELS   the player bot plays until LEVELS levels (1 to 105) are passed\n"
    "  --from L       the level the bot starts from (default 1)\n"
    "  --no-render    the bot or the replay draws nothing while it plays (faster)\n"
    "  --record FILE  write every input of the scripted run, the bot or the replay to FILE\n"
    "  --replay FILE  play back the inputs FILE recorded on the headless game\n"
    "  -h, --help     print this help and exit\n";

// What the command line asked for. An empty string or a zero botLevels means the option was
// absent, which is why parseOptions refuses an empty file name and a level count of 0 instead of
// storing them as a request.
struct Options {
    bool headless = false;
    bool demo = false;
    std::string script;  // empty: no script
    // shots has a default, so this flag is what tells a folder the user named from that default;
    // the script, bot and replay runs get a folder only when it is set.
    bool shotsGiven = false;
    // Optional rather than 0 for absent, because 0 is itself a valid start time.
    std::optional<int64_t> clockStartUs;
    double seconds = 6.0;
    std::string shots = "pomaria-screenshots";
    int frameWidth = 720;
    int frameHeight = 1280;
    int botLevels = 0;  // 0: no bot
    int botFrom = 1;
    bool noRender = false;
    std::string record;  // empty: no recording
    std::string replay;  // empty: no replay
};

// main turns Help into exit code 0 and Refused into 2; in both cases parseOptions has already
// printed what the user needs to see.
enum class Parsed { Run, Help, Refused };

// A whole decimal number between lo and hi, nothing before or after it.
bool parseInt(std::string_view text, int lo, int hi, int& out) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters such as "12a", and overflow arrives as an error.
    // out is written only when the range test passes too.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    if (value < lo || value > hi) return false;
    out = value;
    return true;
}

// "WIDTHxHEIGHT", both within the frame limits.
bool parseFrame(std::string_view text, int& width, int& height) {
    // Splits at the first x, so in "720x1280x2" the second part is "1280x2", which parseInt
    // refuses. width may already be set when the height fails; parseOptions then gives up on the
    // whole command line.
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    return parseInt(text.substr(0, x), kSmallestFrame, kLargestFrame, width) &&
           parseInt(text.substr(x + 1), kSmallestFrame, kLargestFrame, height);
}

// Reads the arguments from left to right and stops at the first bad one or at a help option. A
// repeated option overwrites its earlier value. Rules that join several options are checked after
// the loop, so their order on the command line does not matter.
Parsed parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return Parsed::Help;
        }
        if (a == "--headless" || a == "--demo" || a == "--no-render") {
            (a == "--demo" ? o.demo : a == "--headless" ? o.headless : o.noRender) = true;
            continue;
        }
        // Checked before the value is fetched, so that a misspelt last option is called unknown
        // rather than short of a value. The final else below also relies on this list: once the
        // other names are ruled out, only --frame is left. A new option with a value needs both an
        // entry here and a branch of its own.
        if (a != "--seconds" && a != "--shots" && a != "--frame" && a != "--script" &&
            a != "--clock-start" && a != "--bot" && a != "--from" && a != "--record" &&
            a != "--replay") {
            std::fprintf(stderr, "pomaria: unknown option \"%s\"\n%s", a.c_str(), kUsage);
            return Parsed::Refused;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "pomaria: %s wants a value\n%s", a.c_str(), kUsage);
            return Parsed::Refused;
        }
        // Takes the next argument whatever it looks like, which lets "--script -" name standard
        // input; it also means "--shots --demo" names a folder called "--demo".
        const char* value = argv[++i];
        if (a == "--seconds") {
            char* end = nullptr;
            o.seconds = std::strtod(value, &end);
            // strtod accepts "nan", and every comparison with it is false, so the range is written
            // as a negated condition to refuse it. "inf" fails the upper bound, "6s" leaves
            // characters over, and a text with no number leaves end at value.
            if (end == value || *end != '\0' ||
                !(o.seconds > 0.0 && o.seconds <= kLongestRunSeconds)) {
                std::fprintf(stderr,
                             "pomaria: --seconds wants a number of seconds more than 0 and at "
                             "most 86400, not \"%s\"\n",
                             value);
                return Parsed::Refused;
            }
        } else if (a == "--script") {
            o.script = value;
            if (o.script.empty()) {
                std::fprintf(stderr, "pomaria: --script wants a file name or -\n");
                return Parsed::Refused;
            }
        } else if (a == "--bot" || a == "--from") {
            // Both options share one range, and the conditional picks which field parseInt writes
            // to.
            if (!parseInt(value, 1, PageData::kLevels, a == "--bot" ? o.botLevels : o.botFrom)) {
                std::fprintf(stderr, "pomaria: %s wants a number of 1 to 105, not \"%s\"\n",
                             a.c_str(), value);
                return Parsed::Refused;
            }
        } else if (a == "--record" || a == "--replay") {
            (a == "--record" ? o.record : o.replay) = value;
            if (!*value) {
                std::fprintf(stderr, "pomaria: %s wants a file name\n", a.c_str());
                return Parsed::Refused;
            }
        } else if (a == "--clock-start") {
            int64_t us = 0;
            const std::string_view text(value);
            // The same whole-text test as parseInt, done here in 64 bits because microseconds
            // since 1970 do not fit an int.
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), us);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
                us < 0) {
                std::fprintf(stderr,
                             "pomaria: --clock-start wants whole microseconds since 1970, not "
                             "\"%s\"\n",
                             value);
                return Parsed::Refused;
            }
            o.clockStartUs = us;
        } else if (a == "--shots") {
            o.shots = value;
            o.shotsGiven = true;
            if (o.shots.empty()) {
                std::fprintf(stderr, "pomaria: --shots wants a folder name, not an empty one\n");
                return Parsed::Refused;
            }
        } else if (!parseFrame(value, o.frameWidth, o.frameHeight)) {
            std::fprintf(stderr,
                         "pomaria: --frame wants WIDTHxHEIGHT, each 64 to 8192 (e.g. 720x1280), "
                         "not \"%s\"\n",
                         value);
            return Parsed::Refused;
        }
    }
    if (!o.script.empty() && (!o.headless || o.demo)) {
        std::fprintf(stderr,
                     "pomaria: --script drives the game headless only: add --headless "
                     "(and no --demo)\n");
        return Parsed::Refused;
    }
    // Each test counts as 0 or 1, so this is the number of sources of input asked for. "--bot 5
    // --replay FILE" gives 2 and is refused below; so does --script with --bot, which the check
    // above lets through when --headless is present.
    const int drivers = !o.script.empty() + (o.botLevels > 0) + !o.replay.empty();
    if ((o.botLevels > 0 || !o.replay.empty()) && (!o.headless || o.demo || drivers > 1)) {
        std::fprintf(stderr,
                     "pomaria: --bot and --replay run the game headless only, one of them and "
                     "no --script: add --headless (and no --demo)\n");
        return Parsed::Refused;
    }
    // The window and the plain headless run hand no recording path on, so the option is refused
    // there rather than ignored.
    if (!o.record.empty() && drivers == 0) {
        std::fprintf(stderr, "pomaria: --record goes with --script, --bot or --replay\n");
        return Parsed::Refused;
    }
    return Parsed::Run;
}

// Makes the screenshot folder and proves a file can be written there, so that a bad folder
// is refused before the run rather than at its first screenshot. Returns the folder's
// absolute path, or an empty string after printing why it cannot be used.
std::string prepareShotsFolder(const std::string& shots) {
    namespace fs = std::filesystem;
    // The overloads that take an error code report failure through it instead of throwing, so the
    // messages below can name the folder.
    std::error_code ec;
    const fs::path folder = fs::absolute(shots, ec);
    if (ec) {
        std::fprintf(stderr, "pomaria: --shots %s: %s\n", shots.c_str(), ec.message().c_str());
        return {};
    }
    // The return value is no use as a test, since it is false for a folder that already exists; ec
    // tells a failure apart from that.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        std::fprintf(stderr, "pomaria: --shots %s: the folder cannot be made (%s)\n",
                     folder.c_str(), ec ? ec.message().c_str() : "a file of that name exists");
        return {};
    }
    // mkstemp replaces the six X characters in place and creates a file of a name not yet in use,
    // so the probe cannot overwrite something in the folder. The string has to be writable and
    // keeps the final name for unlink.
    std::string probe = (folder / ".pomaria-write-check-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        std::fprintf(stderr, "pomaria: --shots %s: the folder cannot be written (%s)\n",
                     folder.c_str(), std::strerror(errno));
        return {};
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return folder.string();
}

// main calls this once before it picks a kind of run, so the resource root is set before a game or
// scene starts.
void useResourceFolder() {
    auto& files = trellis::FileUtils::shared();
    files.setResourceRoot(trellis::FileUtils::resourceRootFromEnvironment(POMARIA_RESOURCE_DIR));
}

// Runs the game or the demo for a fixed number of frames without a window. The result is the
// program's exit code: 2 for an unusable screenshot folder, 1 when the game does not launch or a
// screenshot cannot be saved, otherwise 0.
int runHeadless(const Options& o) {
    using pomaria::host::DemoLayer;
    const std::string shots = prepareShotsFolder(o.shots);
    if (shots.empty()) return 2;
    std::printf("Pomaria headless %s: %dx%d frame, %.1f s, screenshots in %s\n",
                o.demo ? "demo" : "game", o.frameWidth, o.frameHeight, o.seconds, shots.c_str());

    pomaria::host::HeadlessBridge bridge;  // the host services, outliving the driver's teardown
    pomaria::host::HeadlessDriver driver(
        {static_cast<float>(o.frameWidth), static_cast<float>(o.frameHeight)});
    // Set before the launch, so the game starts at the requested time of day; without the option
    // the driver keeps its own start.
    if (o.clockStartUs) driver.clock().setEpochMicros(*o.clockStartUs);
    driver.enableRendering();
    ZenAdmobNative::init(&bridge);
    // The demo is only a scene and is handed straight to the director, while the game needs its
    // delegate launched, which can fail.
    if (o.demo) {
        driver.director().runWithScene(DemoLayer::createScene());
    } else if (!driver.launch(std::make_unique<AppDelegate>())) {
        std::fprintf(stderr, "pomaria: the game did not launch\n");
        return 1;
    }

    // The cast drops a fraction of a frame, so a very short run can come to 0 frames; the loop
    // then does not run at all.
    const int frames =
        static_cast<int>(o.seconds * pomaria::host::HeadlessDriver::kFramesPerSecond);
    if (frames < kFramesPerShot)
        std::printf("  a run of %.2f s is too short for a screenshot: one is saved each second\n",
                    o.seconds);
    trellis::Vec2 origin = driver.director().visibleOrigin();
    trellis::Size visible = driver.director().visibleSize();
    int shotsSaved = 0;
    // The taps press on one frame and lift on the next inside this loop, so the run lasts its
    // frames exactly; none starts on the last frame, where it could not be lifted.
    constexpr int kFramesPerTap = pomaria::host::HeadlessDriver::kFramesPerSecond / 2;
    bool fingerDown = false;
    trellis::Vec2 tapAt;
    // Counting from 1 makes f the number of frames stepped once stepFrame returns, so the first
    // screenshot comes after one full second. A run of 2.5 seconds saves two.
    for (int f = 1; f <= frames; ++f) {
        // A false result ends the run early but not as a failure: the closing lines are still
        // printed, with the driver's own frame count.
        if (!driver.stepFrame()) break;
        // The lift comes before a new press is considered, so finger 0 is up again before it goes
        // down elsewhere. It uses the point of the press, which makes a tap without movement.
        if (fingerDown) {
            driver.touchUp(0, tapAt);
            fingerDown = false;
        }
        if (o.demo && f % kFramesPerTap == 0 && f < frames) {
            // A tap every half second, walking across the screen.
            float t = static_cast<float>(f) / frames;
            // t is the share of the run done. Halfway, at 0.5, the tap lands at 0.15 + 0.35 = 0.5
            // of the width and 0.8 - 0.3 = 0.5 of the height; over the run the factors stay within
            // 0.15 to 0.85 and 0.2 to 0.8, away from the edges.
            tapAt = {origin.x + visible.width * (0.15f + 0.7f * t),
                     origin.y + visible.height * (0.8f - 0.6f * t)};
            driver.touchDown(0, tapAt);
            fingerDown = true;
            std::printf("  frame %4d: tap at (%.0f, %.0f)\n", f, tapAt.x, tapAt.y);
        }
        if (f % kFramesPerShot == 0) {
            char name[64];
            // The leading slash joins the name to the folder, and the message below skips it with
            // name + 1. The counter goes up first, so the first file is game-01.png or
            // demo-01.png.
            std::snprintf(name, sizeof name, "/%s-%02d.png", o.demo ? "demo" : "game",
                          ++shotsSaved);
            bool ok = driver.saveScreenshot(shots + name);
            std::printf("  frame %4d: %s %s\n", f, ok ? "saved" : "could not save", name + 1);
            if (!ok) return 1;
        }
    }
    // Only the demo scene holds this layer, so the game leaves the pointer null and the summary
    // prints 0 taps.
    auto* layer = o.demo ? static_cast<DemoLayer*>(driver.nodeByTagPath({DemoLayer::kDemoLayerTag}))
                         : nullptr;
    std::printf("Done: %d frames, %d taps received, %d screenshots in %s\n", driver.framesStepped(),
                layer ? layer->taps() : 0, shotsSaved, shots.c_str());
    std::fprintf(stderr, "pomaria: %s\n", driver.memoryReport().c_str());
    return 0;
}

// A variable that is set but empty counts as no display, for X11 and Wayland alike.
bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

// Tries the scripted run, the bot and the replay first, then the window, then the plain headless
// run. parseOptions has already made sure that at most one of the first three is asked for and
// that it comes with --headless, so the order among them decides nothing.
int main(int argc, char** argv) {
    Options o;
    switch (parseOptions(argc, argv, o)) {
        case Parsed::Help:
            return 0;
        case Parsed::Refused:
            return 2;
        case Parsed::Run:
            break;
    }
    useResourceFolder();
    if (!o.script.empty()) {
        pomaria::host::ScriptOptions so;
        so.script = o.script;
        // Passes the folder on only when the user named one; the default folder is for the plain
        // headless run.
        so.shots = o.shotsGiven ? o.shots : std::string();
        so.frameWidth = o.frameWidth;
        so.frameHeight = o.frameHeight;
        so.clockStartUs = o.clockStartUs;
        so.record = o.record;
        return pomaria::host::runScript(so);
    }
    if (o.botLevels > 0) {
        pomaria::host::BotOptions bo;
        bo.levels = o.botLevels;
        bo.from = o.botFrom;
        bo.clockStartUs = o.clockStartUs;
        bo.render = !o.noRender;
        bo.shots = o.shotsGiven ? o.shots : std::string();
        bo.record = o.record;
        bo.frameWidth = o.frameWidth;
        bo.frameHeight = o.frameHeight;
        return pomaria::host::runBot(bo);
    }
    if (!o.replay.empty())
        return pomaria::host::runReplay(
            {o.replay, !o.noRender, o.shotsGiven ? o.shots : std::string(), o.record});
#ifdef POMARIA_HAVE_SDL2
    if (!o.headless && haveDisplay()) {
        // The lambda holds o by reference, which is enough while main waits in this call. Its
        // result tells whether the launch went through.
        int rc = pomaria::host::runDesktopFromModule(o.frameWidth, o.frameHeight, [&o] {
            trellis::Director& d = trellis::Director::instance();
            if (o.demo) {
                d.runWithScene(pomaria::host::DemoLayer::createScene());
                return true;
            }
            // The delegate has to be in place before the director is told that the launch has
            // finished.
            d.setApplicationDelegate(std::make_unique<AppDelegate>());
            return d.notifyLaunchFinished();
        });
        // A negative result means that no window came up, and the run goes on headless; anything
        // else becomes the exit code.
        if (rc >= 0) return rc;
        std::fprintf(stderr, "pomaria: no window could be opened; running headless\n");
    }
#endif
    return runHeadless(o);
}
