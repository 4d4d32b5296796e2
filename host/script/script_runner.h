// The scripted headless run: the game launched on the virtual clock and driven by one command a
// line, each answered by exactly one line on the answer stream ("ok", the JSON object of
// "state", or "error: REASON"). Coordinates are design points (768 x 1280 canvas, origin at the
// bottom left). Engine thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellis {
class Node;
}

class Page_play;
class ZenMenu;

namespace pomaria::host {

class HeadlessDriver;

/// How the scripted run is set up.
struct ScriptOptions {
    std::string script;                   ///< the script's path, or "-" for standard input
    std::string shots;                    ///< where `shot` saves pictures; empty: no shots
    int frameWidth = 720;                 ///< the phone's frame, pixels
    int frameHeight = 1280;               ///< the phone's frame, pixels
    std::optional<int64_t> clockStartUs;  ///< the virtual clock's time of day at start
    std::string record;                   ///< where every input is recorded; empty: nowhere
};

/// The outcome of one script line.
enum class ScriptOutcome {
    Skipped,   ///< blank or a comment: nothing answered
    Answered,  ///< "ok" or the state
    Failed,    ///< "error: ..."
    Quit,      ///< "ok", and the run ends
};

/// Runs the commands of one game against a launched headless driver.
class ScriptRunner {
public:
    /// Answers go to answers (flushed after each line); shots (may be empty) is the folder of
    /// `shot`.
    ScriptRunner(HeadlessDriver& driver, std::FILE* answers, std::string shots);

    /// Runs one line of a script and writes its answer.
    ScriptOutcome runLine(std::string_view line);

    /// The JSON object `state` answers (it forgets the message boxes it reports).
    std::string stateJson();

private:
    using Words = std::vector<std::string_view>;
    /// Runs one command; returns the answer ("ok", JSON) or sets error.
    std::string run(const Words& words, std::string& error, bool& quit);

    bool wait(const Words& w, std::string& error);
    bool settle(const Words& w, std::string& error);
    bool tap(const Words& w, std::string& error);
    bool swipe(const Words& w, std::string& error);
    bool press(const Words& w, std::string& error);
    bool swap(const Words& w, std::string& error);
    bool shot(const Words& w, std::string& error);

    /// True while the game waits for the player.
    bool isSettled() const;
    /// The play page on the scene stack, or null.
    static Page_play* playPage();

    HeadlessDriver& driver_;
    std::FILE* answers_;
    std::string shots_;
    size_t boxesSeen_ = 0;  // message boxes already reported by state
};

/// Runs a whole scripted game with the options: launches the game on a headless driver and
/// answers every command on standard output. Returns the exit status: 0 at the end of the
/// script or at `quit`, 1 when a command from a file failed or the script cannot be read.
int runScript(const ScriptOptions& options);

/// The visible buttons of node's subtree, in drawing order.
std::vector<ZenMenu*> zen_visible_buttons(trellis::Node* node);
/// The registered frame name a button's normal picture shows ("" when none is known); a
/// design-frame name wins over the plain one.
std::string zen_button_frame(ZenMenu* button);

}  // namespace pomaria::host
