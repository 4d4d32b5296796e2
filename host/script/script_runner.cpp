/*
 * Turns lines of text into game input and gives each command its answer. runScript opens the
 * input, launches the game and passes each line to ScriptRunner::runLine, which splits it into
 * words and lets run pick a handler. A handler checks its words before it touches the driver and
 * reports failure by filling error, which replaces the answer. The words are views into the line,
 * so none may outlive it. The count of message boxes already reported is the one thing the runner
 * updates between commands.
 */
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
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "script/headless_game.h"
#include "script/script_state.h"
#include "script/script_touch.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace pomaria::host {

namespace {

constexpr int kFps = HeadlessDriver::kFramesPerSecond;
constexpr double kDefaultSettleSeconds = 30.0;
constexpr double kLongestWait = 24.0 * 3600.0;  // a day of game time at most per command

// Carriage returns count as blanks, so a script with CRLF line ends works: "tap 10 20\r" gives
// three words. No word is ever empty, which lets callers use front() unchecked.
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
    // strtod needs a terminated string, which a view into the line is not.
    std::string text(word);
    char* end = nullptr;
    // strtod sets errno but never clears it, so an old ERANGE would fail a good number.
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // end must reach the terminator, so 12px fails; inf and nan parse but are refused as not
    // finite, and 1e999 fails as out of range.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseInt(std::string_view word, int& out) {
    double v = 0;
    // Going through double lets 5.0 and 1e3 pass as 5 and 1000 while 2.5 fails. The limit of 1e9
    // lies within a 32-bit int, so the cast below is exact.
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
    // out is written even when the value is out of range, so callers must not use it after false.
    return parseNumber(word, out) && out >= 0.0 && out <= kLongestWait;
}

bool isTrulyVisible(const trellis::Node* node) {
    // A hidden ancestor hides the node too. Null passes as visible, which is why
    // zen_visible_buttons tests for it first.
    for (const trellis::Node* n = node; n; n = n->parent())
        if (!n->isVisible()) return false;
    return true;
}

void collectButtons(trellis::Node* node, std::vector<ZenMenu*>& out) {
    // A hidden node drops its whole subtree, so checking each node's own flag is enough once the
    // top node's ancestors have been checked.
    if (!node->isVisible()) return;
    if (auto* button = dynamic_cast<ZenMenu*>(node)) out.push_back(button);
    for (trellis::Node* child : node->children()) collectButtons(child, out);
}

// A plain file name for a shot: no folder part, not "." or "..".
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The cast keeps UTF-8 bytes above 127 from turning negative where char is signed and being
    // refused as control characters.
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
    // The name the button was made from, not a search by frame object: a sheet loaded again
    // after a page purged its unused frames makes new frame objects for the same names.
    return button->getNormalFrameName();
}

ScriptRunner::ScriptRunner(HeadlessDriver& driver, std::FILE* answers, std::string shots)
    : driver_(driver), answers_(answers), shots_(std::move(shots)) {
    // Boxes shown before the runner existed count as seen, so the first state reports only newer
    // ones.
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
    // A program that waits on the other end of a pipe needs this answer before it sends the next
    // command.
    std::fflush(answers_);
    if (!error.empty()) return ScriptOutcome::Failed;
    return quit ? ScriptOutcome::Quit : ScriptOutcome::Answered;
}

std::string ScriptRunner::run(const Words& w, std::string& error, bool& quit) {
    const std::string_view cmd = w[0];
    const size_t args = w.size() - 1;
    // Runs before the handler in each && below, so a handler may index the required words
    // unchecked; swipe, with 4 to 5 arguments, has to test only for w[5].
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
    // Tested after the command, since the game may end while it runs. That turns an otherwise good
    // command into an error, except for quit.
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
    // The test comes before each step, so a settled game takes no frame, settle 0 is a plain
    // check, and the state after the last frame still counts.
    for (long f = 0; !isSettled(); ++f) {
        if (f >= frames || !driver_.stepFrame()) {
            error = "not settled";
            return false;
        }
    }
    return true;
}

bool ScriptRunner::isSettled() const {
    return isGameSettled(driver_);
}

Page_play* ScriptRunner::playPage() {
    return playPageOnStack();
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
    swipePoints(driver_, a, b, seconds);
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
    // The tag is printed again from its number, so #007 looks for #7.
    ZenMenu* found = findVisibleButton(driver_, byTag ? "#" + std::to_string(tag) : what);
    if (!found) {
        error = "no visible button " + std::string(what);
        return false;
    }
    if (!pressButton(driver_, found, ScrollBy::Jump)) {
        error = "button " + std::string(what) + " cannot be scrolled into view";
        return false;
    }
    return true;
}

bool ScriptRunner::swap(const Words& w, std::string& error) {
    Page_play* page = playPage();
    // The page may be on the stack yet not running, and then swap refuses rather than send touches
    // to another scene.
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
    // Rows count downwards from the top, so up is row - 1; exactly one of dr and dc ends up
    // nonzero.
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
    swipeCell(driver_, *page, row, col, dr, dc);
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
    if (!driver_.runningScene()) {
        error = "shot: nothing is shown yet";
        return false;
    }
    const std::string path = shots_ + "/" + std::string(w[1]) + ".png";
    if (!driver_.saveCurrentFrame(path)) {
        error = "shot: cannot write " + path;
        return false;
    }
    return true;
}

std::string ScriptRunner::stateJson() {
    const auto& records = trellis::headlessMessageBox().records();
    std::vector<std::string> boxes;
    // With 2 boxes seen and 5 on record, entries 2 to 4 are reported. min covers a list that has
    // become shorter than the mark, in which case none is.
    for (size_t i = std::min(boxesSeen_, records.size()); i < records.size(); ++i)
        boxes.push_back(records[i].text);
    boxesSeen_ = records.size();

    trellis::Scene* running = driver_.director().runningScene();
    // Any other kind of scene gives a null name and no buttons.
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
    // Answers alone go to standard output.
    std::FILE* answers = keepStandardOutput();
    if (!answers) return 1;

    std::FILE* in = stdin;
    // Owns only a file opened here; standard input is read through in and never closed.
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
    useRunFolders(o.shots);
    std::string shots;
    if (!o.shots.empty()) {
        std::error_code ec;
        shots = fs::absolute(o.shots, ec).string();
    }

    int status = 0;
    {
        // The game lives in this block so that it is gone before answers, which the runner writes
        // to, is closed.
        HeadlessGame game(o.frameWidth, o.frameHeight, o.clockStartUs);
        HeadlessDriver& driver = game.driver();
        // A run that keeps pictures draws every frame, as a phone does, so the dialogs' still
        // pictures of the screen they cover show that screen and not an empty frame.
        if (!shots.empty()) driver.enableRendering();
        // Recording starts only after a good launch. On failure the loop is skipped, but the
        // recording is still finished and the memory report printed.
        if (!game.launched() || !game.startRecording(o.record)) status = 1;
        ScriptRunner runner(driver, answers, shots);
        char* line = nullptr;
        size_t capacity = 0;
        while (status == 0 && ::getline(&line, &capacity, in) >= 0) {
            std::string_view text(line);
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            ScriptOutcome outcome = runner.runLine(text);
            if (outcome == ScriptOutcome::Quit) break;
            // A failed command ends a script from a file; on standard input the sender has seen
            // the error and may go on.
            if (outcome == ScriptOutcome::Failed && fromFile) status = 1;
            if (driver.hasEnded()) break;
        }
        // getline grows and reuses one buffer, so it is freed once, after the last read.
        std::free(line);
        if (!game.finishRecording()) status = 1;
        std::fprintf(stderr, "pomaria: %s\n", driver.memoryReport().c_str());
    }
    std::fclose(answers);
    return status;
}

}  // namespace pomaria::host
