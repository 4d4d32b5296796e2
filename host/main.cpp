// The Pomaria program: a desktop window where there is a display, the headless demo otherwise.
//
//   pomaria [--headless] [--seconds S] [--shots DIR] [--frame WxH]
//
// The headless run steps the engine on its virtual clock, injects touches on a timer, prints
// what it does and saves a screenshot every second into the folder it names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bridge/headless_bridge.h"
#include "demo/demo_scene.h"
#include "headless/headless_driver.h"
#include "trellis/base/clock.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/services/file_utils.h"

#ifdef POMARIA_HAVE_SDL2
#include "desktop/desktop_app.h"
#endif

namespace {

struct Options {
    bool headless = false;
    double seconds = 6.0;
    std::string shots = "pomaria-screenshots";
    int frameWidth = 720;
    int frameHeight = 1280;
};

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--seconds" && hasValue) {
            char* end = nullptr;
            o.seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(o.seconds > 0.0 && o.seconds <= 86400.0)) {
                std::fprintf(stderr, "pomaria: --seconds wants a number of seconds, 0 to 86400\n");
                return false;
            }
        } else if (a == "--shots" && hasValue) {
            o.shots = argv[++i];
        } else if (a == "--frame" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &o.frameWidth, &o.frameHeight) != 2 ||
                o.frameWidth < 64 || o.frameHeight < 64 || o.frameWidth > 8192 ||
                o.frameHeight > 8192) {
                std::fprintf(stderr, "pomaria: --frame wants WIDTHxHEIGHT, e.g. 720x1280\n");
                return false;
            }
        } else {
            std::fprintf(stderr,
                         "usage: pomaria [--headless] [--seconds S] [--shots DIR] [--frame WxH]\n");
            return false;
        }
    }
    return true;
}

void useResourceFolder() {
    auto& files = trellis::FileUtils::shared();
    files.setResourceRoot(trellis::FileUtils::resourceRootFromEnvironment(POMARIA_RESOURCE_DIR));
}

int runHeadless(const Options& o) {
    using pomaria::host::DemoLayer;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(o.shots, ec);
    std::string shots = fs::absolute(o.shots, ec).string();
    std::printf("Pomaria headless demo: %dx%d frame, %.1f s, screenshots in %s\n", o.frameWidth,
                o.frameHeight, o.seconds, shots.c_str());

    pomaria::host::HeadlessBridge bridge;  // the host services, outliving the driver's teardown
    pomaria::host::HeadlessDriver driver(
        {static_cast<float>(o.frameWidth), static_cast<float>(o.frameHeight)});
    driver.enableRendering();
    ZenAdmobNative::init(&bridge);
    driver.director().runWithScene(DemoLayer::createScene());

    const int frames =
        static_cast<int>(o.seconds * pomaria::host::HeadlessDriver::kFramesPerSecond);
    trellis::Vec2 origin = driver.director().visibleOrigin();
    trellis::Size visible = driver.director().visibleSize();
    int shotsSaved = 0;
    for (int f = 1; f <= frames; ++f) {
        if (!driver.stepFrame()) break;
        if (f % 30 == 0) {
            // A tap every half second, walking across the screen.
            float t = static_cast<float>(f) / frames;
            trellis::Vec2 at{origin.x + visible.width * (0.15f + 0.7f * t),
                             origin.y + visible.height * (0.8f - 0.6f * t)};
            driver.tap(at);
            std::printf("  frame %4d: tap at (%.0f, %.0f)\n", f, at.x, at.y);
        }
        if (f % 60 == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "/demo-%02d.png", ++shotsSaved);
            bool ok = driver.saveScreenshot(shots + name);
            std::printf("  frame %4d: %s %s\n", f, ok ? "saved" : "could not save", name + 1);
            if (!ok) return 1;
        }
    }
    auto* layer = static_cast<DemoLayer*>(driver.nodeByTagPath({DemoLayer::kDemoLayerTag}));
    std::printf("Done: %d frames, %d taps received, %d screenshots in %s\n", driver.framesStepped(),
                layer ? layer->taps() : 0, shotsSaved, shots.c_str());
    return 0;
}

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) return 2;
    useResourceFolder();
#ifdef POMARIA_HAVE_SDL2
    if (!o.headless && haveDisplay()) {
        int rc = pomaria::host::runDesktop(o.frameWidth, o.frameHeight,
                                           &pomaria::host::DemoLayer::createScene);
        if (rc >= 0) return rc;
        std::fprintf(stderr, "pomaria: no window could be opened; running headless\n");
    }
#endif
    return runHeadless(o);
}
