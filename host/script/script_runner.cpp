#include "script/script_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "bridge/headless_bridge.h"
#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "script/script_state.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace pomaria::host {

namespace {

constexpr int kFps = HeadlessDriver::kFramesPerSecond;
constexpr double kDefaultSettleSeconds = 30.0;
constexpr double kDefaultSwipeSeconds = 0.2;
constexpr double kLongestWait = 24.0 * 3600.0;  // a day of game time at most per command

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A finite number that is the whole word.
bool parseNumber(std::string_view word, double& out) {
    std::string text(word);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseInt(std::string_view word, int& out) {
    double v = 0;
    if (!parseNumber(word, v) || v != std::floor(v) || std::fabs(v) > 1e9) return false;
    out = static_cast<int>(v);
    return true;
}

// Design points from two words.
bool parsePoint(std::string_view x, std::string_view y, trellis::Vec2& out) {
    double a = 0, b = 0;
    if (!parseNumber(x, a) || !parseNumber(y, b)) return false;
    out = {static_cast<float>(a), static_cast<float>(b)};
    return true;
}

// A duration in seconds, 0 to a day.
bool parseSeconds(std::string_view word, double& out) {
    return parseNumber(word, out) && out >= 0.0 && out <= kLongestWait;
}

// The centre of a button's picture in world space (design points).
trellis::Vec2 buttonCentre(ZenMenu* button) {
    trellis::Node* item = button->getMenuItemSprite();
    trellis::Node* node = item ? item : static_cast<trellis::Node*>(button);
    trellis::Size s = node->contentSize();
    return node->convertToWorldSpace({s.width * 0.5f, s.height * 0.5f});
}

ZenScrollView* enclosingScrollView(trellis::Node* node) {
    for (trellis::Node* p = node->parent(); p; p = p->parent())
        if (auto* view = dynamic_cast<ZenScrollView*>(p)) return view;
    return nullptr;
}

// True when world (design points) lies in the window of view.
bool inWindow(ZenScrollView* view, trellis::Vec2 world) {
    const trellis::Vec2 local = view->convertToNodeSpace(world);
    const trellis::Size size = view->getViewSize();
    return local.x >= 0.f && local.y >= 0.f && local.x <= size.width && local.y <= size.height;
}

// Scrolls the view holding button (if any) until the button's centre is in its window, where
// a finger can press it; false when it cannot get there.
bool scrollIntoView(ZenMenu* button) {
    ZenScrollView* view = enclosingScrollView(button);
    if (!view || inWindow(view, buttonCentre(button))) return true;
    const trellis::Size size = view->getViewSize();
    const trellis::Vec2 centre = view->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
    trellis::Vec2 delta = centre - buttonCentre(button);
    const ZenScrollViewDirection dir = view->getDirection();
    if (dir == ZenScrollViewDirectionVertical) delta.x = 0.f;
    if (dir == ZenScrollViewDirectionHorizontal) delta.y = 0.f;
    view->setContentOffset(view->getContentOffset() + delta, false);
    return inWindow(view, buttonCentre(button));
}

bool isTrulyVisible(const trellis::Node* node) {
    for (const trellis::Node* n = node; n; n = n->parent())
        if (!n->isVisible()) return false;
    return true;
}

void collectButtons(trellis::Node* node, std::vector<ZenMenu*>& out) {
    if (!node->isVisible()) return;
    if (auto* button = dynamic_cast<ZenMenu*>(node)) out.push_back(button);
    for (trellis::Node* child : node->children()) collectButtons(child, out);
}

// A plain file name for a shot: no folder part, not "." or "..".
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

}  // namespace

std::vector<ZenMenu*> zen_visible_buttons(trellis::Node* node) {
    std::vector<ZenMenu*> buttons;
    if (node && isTrulyVisible(node)) collectButtons(node, buttons);
    return buttons;
}

std::string zen_button_frame(ZenMenu* button) {
    trellis::Sprite* normal = button->getNormalSprite();
    if (!normal || !normal->spriteFrame()) return "";
    ZenPositionsOfPlist* registry = ZenPositionsOfPlist::shareZenPositionsOfPlist();
    std::string plain;
    for (const std::string& name : zen_registered_frame_names()) {
        trellis::SpriteFrame* frame = registry->frameOf(name);
        if (!frame || frame != normal->spriteFrame()) continue;
        if (name.back() == '1') return name;
        plain = name;
    }
    return plain;
}

ScriptRunner::ScriptRunner(HeadlessDriver& driver, std::FILE* answers, std::string shots)
    : driver_(driver), answers_(answers), shots_(std::move(shots)) {
    boxesSeen_ = trellis::headlessMessageBox().records().size();
}

ScriptOutcome ScriptRunner::runLine(std::string_view line) {
    Words words = splitWords(line);
    if (words.empty() || words[0].front() == '#') return ScriptOutcome::Skipped;
    std::string error;
    bool quit = false;
    std::string answer = run(words, error, quit);
    if (!error.empty()) answer = "error: " + error;
    std::fprintf(answers_, "%s\n", answer.c_str());
    std::fflush(answers_);
    if (!error.empty()) return ScriptOutcome::Failed;
    return quit ? ScriptOutcome::Quit : ScriptOutcome::Answered;
}

std::string ScriptRunner::run(const Words& w, std::string& error, bool& quit) {
    const std::string_view cmd = w[0];
    const size_t args = w.size() - 1;
    auto want = [&](size_t lo, size_t hi) {
        if (args >= lo && args <= hi) return true;
        error = std::string(cmd) + ": wrong number of arguments";
        return false;
    };
    if (cmd == "state") {
        if (want(0, 0)) return stateJson();
        return "";
    }
    bool ok = false;
    if (cmd == "wait") {
        ok = want(1, 1) && wait(w, error);
    } else if (cmd == "settle") {
        ok = want(0, 1) && settle(w, error);
    } else if (cmd == "tap") {
        ok = want(2, 2) && tap(w, error);
    } else if (cmd == "swipe") {
        ok = want(4, 5) && swipe(w, error);
    } else if (cmd == "press") {
        ok = want(1, 1) && press(w, error);
    } else if (cmd == "swap") {
        ok = want(3, 3) && swap(w, error);
    } else if (cmd == "shot") {
        ok = want(1, 1) && shot(w, error);
    } else if (cmd == "back" || cmd == "background" || cmd == "foreground" || cmd == "quit") {
        ok = want(0, 0);
        if (ok && cmd == "back") driver_.backKey();
        if (ok && cmd == "background") driver_.enterBackground();
        if (ok && cmd == "foreground") driver_.enterForeground();
        if (ok && cmd == "quit") quit = true;
    } else {
        error = "unknown command " + std::string(cmd);
    }
    if (ok && driver_.hasEnded() && !quit) {
        error = "the game has ended";
        return "";
    }
    return ok ? "ok" : "";
}

bool ScriptRunner::wait(const Words& w, std::string& error) {
    double seconds = 0;
    if (!parseSeconds(w[1], seconds)) {
        error = "wait: SECONDS must be a number from 0 to 86400";
        return false;
    }
    driver_.advance(seconds);
    return true;
}

bool ScriptRunner::settle(const Words& w, std::string& error) {
    double seconds = kDefaultSettleSeconds;
    if (w.size() > 1 && !parseSeconds(w[1], seconds)) {
        error = "settle: SECONDS must be a number from 0 to 86400";
        return false;
    }
    const long frames = std::lround(seconds * kFps);
    for (long f = 0; !isSettled(); ++f) {
        if (f >= frames || !driver_.stepFrame()) {
            error = "not settled";
            return false;
        }
    }
    return true;
}

bool ScriptRunner::isSettled() const {
    trellis::Director& d = driver_.director();
    // A transition runs as its own scene, and a scene asked for starts at the next frame.
    if (d.nextScene() || !dynamic_cast<ZenScene*>(d.runningScene())) return false;
    Page_play* page = playPage();
    if (!page || !page->isRunning()) return true;
    return page->isWaitingForPlayer();
}

Page_play* ScriptRunner::playPage() {
    return dynamic_cast<Page_play*>(__zen_find_scene_in_statck("Page_play"));
}

bool ScriptRunner::tap(const Words& w, std::string& error) {
    trellis::Vec2 p;
    if (!parsePoint(w[1], w[2], p)) {
        error = "tap: X and Y must be numbers";
        return false;
    }
    driver_.tap(p);
    return true;
}

void ScriptRunner::swipeFrames(float ax, float ay, float bx, float by, double seconds) {
    const int moves = std::max(1, static_cast<int>(std::lround(seconds * kFps)));
    const trellis::Vec2 a{ax, ay}, b{bx, by};
    driver_.touchDown(0, a);
    driver_.stepFrame();
    for (int i = 1; i <= moves; ++i) {
        driver_.touchMove(0, a + (b - a) * (static_cast<float>(i) / static_cast<float>(moves)));
        driver_.stepFrame();
    }
    driver_.touchUp(0, b);
    driver_.stepFrame();
}

bool ScriptRunner::swipe(const Words& w, std::string& error) {
    trellis::Vec2 a, b;
    double seconds = kDefaultSwipeSeconds;
    if (!parsePoint(w[1], w[2], a) || !parsePoint(w[3], w[4], b)) {
        error = "swipe: X1 Y1 X2 Y2 must be numbers";
        return false;
    }
    if (w.size() > 5 && (!parseSeconds(w[5], seconds) || seconds > 60.0)) {
        error = "swipe: SECONDS must be a number from 0 to 60";
        return false;
    }
    swipeFrames(a.x, a.y, b.x, b.y, seconds);
    return true;
}

bool ScriptRunner::press(const Words& w, std::string& error) {
    const std::string_view what = w[1];
    int tag = 0;
    const bool byTag = what.front() == '#';
    if (byTag && !parseInt(what.substr(1), tag)) {
        error = "press: #TAG must be a whole number";
        return false;
    }
    ZenMenu* found = nullptr;
    for (ZenMenu* button : zen_visible_buttons(driver_.director().runningScene())) {
        if (byTag ? button->tag() == tag : zen_button_frame(button) == what) {
            found = button;
            break;
        }
    }
    if (!found) {
        error = "no visible button " + std::string(what);
        return false;
    }
    if (!scrollIntoView(found)) {
        error = "button " + std::string(what) + " cannot be scrolled into view";
        return false;
    }
    driver_.tap(buttonCentre(found));
    return true;
}

bool ScriptRunner::swap(const Words& w, std::string& error) {
    Page_play* page = playPage();
    if (!page || !page->isRunning() || !page->boardLayer) {
        error = "no play page is running";
        return false;
    }
    int row = 0, col = 0;
    const int n = page->boardSize;
    if (!parseInt(w[1], row) || !parseInt(w[2], col) || row < 0 || col < 0 || row >= n ||
        col >= n) {
        error = "swap: ROW and COL must be cells of the " + std::to_string(n) + " x " +
                std::to_string(n) + " board";
        return false;
    }
    int dr = 0, dc = 0;
    if (w[3] == "left") {
        dc = -1;
    } else if (w[3] == "right") {
        dc = 1;
    } else if (w[3] == "up") {
        dr = -1;
    } else if (w[3] == "down") {
        dr = 1;
    } else {
        error = "swap: the direction is left, right, up or down";
        return false;
    }
    // Row 0 is the top row: one row up is one cell height higher on the screen.
    const trellis::Size cell = page->GetSMallSize();
    const trellis::Vec2 from = page->cellCentre(row, col);
    const trellis::Vec2 to{from.x + static_cast<float>(dc) * cell.width,
                           from.y - static_cast<float>(dr) * cell.height};
    const trellis::Vec2 a = page->boardLayer->convertToWorldSpace(from);
    const trellis::Vec2 b = page->boardLayer->convertToWorldSpace(to);
    swipeFrames(a.x, a.y, b.x, b.y, kDefaultSwipeSeconds);
    return true;
}

bool ScriptRunner::shot(const Words& w, std::string& error) {
    if (shots_.empty()) {
        error = "shot: no shots folder (--shots DIR)";
        return false;
    }
    if (!isPlainName(w[1])) {
        error = "shot: NAME must be a plain file name";
        return false;
    }
    trellis::Director& d = driver_.director();
    trellis::Scene* running = d.runningScene();
    if (!running) {
        error = "shot: nothing is shown yet";
        return false;
    }
    // Draws the current frame without stepping time: the director's renderer is the one the
    // clipping layers reach while the scene is visited.
    const trellis::Size frame = d.frameSize();
    trellis::FrameBuffer buffer(static_cast<int>(frame.width), static_cast<int>(frame.height));
    trellis::Renderer renderer(buffer, d.view().visibleRect());
    trellis::Renderer* previous = d.renderer();
    d.setRenderer(&renderer);
    renderer.clear({0, 0, 0, 255});
    running->visit(renderer, trellis::AffineTransform::identity());
    d.setRenderer(previous);
    const std::string path = shots_ + "/" + std::string(w[1]) + ".png";
    if (!buffer.savePng(path)) {
        error = "shot: cannot write " + path;
        return false;
    }
    return true;
}

std::string ScriptRunner::stateJson() {
    const auto& records = trellis::headlessMessageBox().records();
    std::vector<std::string> boxes;
    for (size_t i = std::min(boxesSeen_, records.size()); i < records.size(); ++i)
        boxes.push_back(records[i].text);
    boxesSeen_ = records.size();

    trellis::Scene* running = driver_.director().runningScene();
    auto* zenScene = dynamic_cast<ZenScene*>(running);
    std::vector<ButtonState> buttons;
    if (zenScene)
        for (ZenMenu* button : zen_visible_buttons(running))
            buttons.push_back({zen_button_frame(button), button->tag(), buttonCentre(button)});
    return script_state_json(zen_get_scene_stack_name_array(),
                             zenScene ? zenScene->getSceneName() : nullptr, boxes, buttons,
                             playPage());
}

int runScript(const ScriptOptions& o) {
    namespace fs = std::filesystem;
    // Answers alone go to standard output: everything else the program prints (the engine's
    // log, message boxes, the services) is sent to standard error.
    std::fflush(stdout);
    int answerFd = ::dup(STDOUT_FILENO);
    std::FILE* answers = answerFd >= 0 ? ::fdopen(answerFd, "w") : nullptr;
    if (!answers) {
        std::fprintf(stderr, "pomaria: cannot keep standard output for the answers\n");
        return 1;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    std::FILE* in = stdin;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    const bool fromFile = o.script != "-";
    if (fromFile) {
        file.reset(std::fopen(o.script.c_str(), "r"));
        if (!file) {
            std::fprintf(stderr, "pomaria: cannot read the script %s: %s\n", o.script.c_str(),
                         std::strerror(errno));
            std::fclose(answers);
            return 1;
        }
        in = file.get();
    }
    std::string shots;
    if (!o.shots.empty()) {
        std::error_code ec;
        fs::create_directories(o.shots, ec);
        shots = fs::absolute(o.shots, ec).string();
    }
    const std::string data = trellis::FileUtils::writablePathFromEnvironment();
    {
        std::error_code ec;
        fs::create_directories(data, ec);
    }
    trellis::FileUtils::shared().setWritablePath(data);

    int status = 0;
    {
        HeadlessDriver driver(
            {static_cast<float>(o.frameWidth), static_cast<float>(o.frameHeight)});
        if (o.clockStartUs) driver.clock().setEpochMicros(*o.clockStartUs);
        HeadlessBridge bridge;
        ZenAdmobNative::init(&bridge);
        if (!driver.launch(std::make_unique<AppDelegate>())) {
            std::fprintf(stderr, "pomaria: the game did not launch\n");
            status = 1;
        }
        ScriptRunner runner(driver, answers, shots);
        char* line = nullptr;
        size_t capacity = 0;
        while (status == 0 && ::getline(&line, &capacity, in) >= 0) {
            std::string_view text(line);
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            ScriptOutcome outcome = runner.runLine(text);
            if (outcome == ScriptOutcome::Quit) break;
            if (outcome == ScriptOutcome::Failed && fromFile) status = 1;
            if (driver.hasEnded()) break;
        }
        std::free(line);
        std::fprintf(stderr, "pomaria: %s\n", driver.memoryReport().c_str());
        ZenAdmobNative::shutdown();
    }
    std::fclose(answers);
    return status;
}

}  // namespace pomaria::host
