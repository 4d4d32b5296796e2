// The scripted headless run through the real program: one answer a line on standard output,
// the commands and their refusals, the state object, shots, and a game played from the title
// to ten swaps on level 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "json_value.h"
#include "scripted_game.h"
#include "support/scratch_folder.h"

namespace pomaria::testing {
namespace {

namespace fs = std::filesystem;

// Drives the built program as a child process and compares the plain or JSON lines it answers. The
// fixture gives each test its own data and log folders and, through its start helper, a fixed
// clock, on which the rolled board and level goal depend. Tests that play copy the board arrays of
// a state answer into a small model, search it for a swap with the wanted effect, send that swap
// and let the board settle before reading the state again. The order matters, because a swap
// chosen from a board still in motion may not fit the one the program holds. The exit status is
// checked after the answers.
constexpr const char* kClockStart = "1767225600000000";  // 2026-01-01 00:00:00 UTC

class ScriptTest : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, so a build without generated resources
    // reports skipped tests instead of failures.
    void SetUp() override {
        if (!fs::exists(fs::path(POMARIA_RESOURCE_DIR) / "main.plist"))
            GTEST_SKIP() << "no generated resources (main.plist)";
    }
    // Extra arguments go after the fixed ones. The program reads commands from standard input
    // ("-"), so the caller can choose each command from the last answer. Games started in one test
    // share its data folder, so a later one sees what an earlier one left there.
    std::unique_ptr<ScriptedGame> start(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--headless", "--script", "-", "--clock-start",
                                         kClockStart};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<ScriptedGame>(args, data_.path().string(), errors());
    }
    // Each game started in a test opens this same path for writing, so the file holds the errors
    // of the latest one.
    std::string errors() const { return (logs_.path() / "stderr.txt").string(); }
    // A failed parse is recorded but does not stop the test, so the caller goes on with whatever
    // value was left. An answer that never came arrives here as an empty line and is reported as a
    // parse failure.
    static JsonValue parsed(const std::string& line) {
        JsonValue v;
        EXPECT_TRUE(JsonReader::parse(line, v)) << line;
        return v;
    }
    static JsonValue state(ScriptedGame& game) { return parsed(game.ask("state")); }
    // Title, start, the map's level 1, until the board waits for the player.
    static void openLevelOne(ScriptedGame& game) {
        // The assertions in this helper return from the helper only, not from the test. Callers
        // therefore check that "play" is not null before they use the board.
        ASSERT_EQ(game.ask("settle"), "ok");
        ASSERT_EQ(game.ask("press p1-03.png1"), "ok");
        ASSERT_EQ(game.ask("settle"), "ok");
        ASSERT_EQ(game.ask("wait 2.1"), "ok");  // the map's opening lights level 1
        ASSERT_EQ(game.ask("press #1"), "ok");
        ASSERT_EQ(game.ask("settle"), "ok");
        ASSERT_EQ(game.ask("press p11-02.png1"), "ok");  // the intro's Play
        ASSERT_EQ(game.ask("settle"), "ok");
    }

    // The data folder and the log folder are separate, so a test can empty the game's data without
    // touching the error log or a script file.
    ScratchFolder data_{"pomaria-script-data"};
    ScratchFolder logs_{"pomaria-script-logs"};
};

TEST_F(ScriptTest, EveryCommandAnswersOneLineAndSkippedLinesAnswerNothing) {
    // Thirteen lines are sent without reading: three are skipped, nine answer "ok", and the
    // "state" after "quit" gets nothing. The input is still open while the answers are read, so
    // the output ends only because "quit" ends the program.
    auto game = start();
    for (const char* line :
         {"", "   ", "# a comment", "wait 0.5", "settle 5", "tap 100 100", "swipe 100 100 200 200",
          "swipe 100 100 200 200 0.05", "background", "foreground", "back", "quit", "state"})
        game->send(line);
    EXPECT_EQ(game->readAll(),
              (std::vector<std::string>{"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"}))
        << "nothing after quit";
    EXPECT_EQ(game->wait(), 0);
}

TEST_F(ScriptTest, AnswersComeAsEachLineArrives) {
    auto game = start();
    // Each answer is read before the next line is written: the program reads line by line and
    // flushes every answer.
    EXPECT_EQ(game->ask("wait 0.1"), "ok");
    JsonValue s = state(*game);
    EXPECT_EQ(s["scenes"].size(), 1u);
    EXPECT_EQ(game->ask("settle"), "ok");
    EXPECT_EQ(game->ask("quit"), "ok");
    EXPECT_EQ(game->wait(), 0);
}

// One command line and the exact text that must refuse it.
struct RefusalCase {
    const char* line;
    const char* answer;
};

TEST_F(ScriptTest, RefusalsAreErrorsAndStandardInputKeepsGoing) {
    // Some cases depend on the setting: the title has no board, so "swap" is refused, and the
    // helper passes no shots folder, so "shot" is refused. "nan" is worth its own case because it
    // compares false with both ends of a range.
    const RefusalCase cases[] = {
        {"frobnicate", "error: unknown command frobnicate"},
        {"wait", "error: wait: wrong number of arguments"},
        {"wait -1", "error: wait: SECONDS must be a number from 0 to 86400"},
        {"wait soon", "error: wait: SECONDS must be a number from 0 to 86400"},
        {"wait nan", "error: wait: SECONDS must be a number from 0 to 86400"},
        {"settle x", "error: settle: SECONDS must be a number from 0 to 86400"},
        {"tap 1", "error: tap: wrong number of arguments"},
        {"tap 1 y", "error: tap: X and Y must be numbers"},
        {"swipe 1 2 3", "error: swipe: wrong number of arguments"},
        {"swipe 1 2 3 4 100", "error: swipe: SECONDS must be a number from 0 to 60"},
        {"press nothing.png1", "error: no visible button nothing.png1"},
        {"press #99", "error: no visible button #99"},
        {"press #x", "error: press: #TAG must be a whole number"},
        {"swap 0 0 left", "error: no play page is running"},
        {"shot title", "error: shot: no shots folder (--shots DIR)"},
        {"state now", "error: state: wrong number of arguments"},
        {"quit now", "error: quit: wrong number of arguments"},
    };
    auto game = start();
    ASSERT_EQ(game->ask("settle"), "ok");
    for (const RefusalCase& c : cases) EXPECT_EQ(game->ask(c.line), c.answer) << c.line;
    // Zero is the lowest accepted time, so this also checks that the range includes its lower end.
    EXPECT_EQ(game->ask("wait 0"), "ok") << "the run goes on after errors from standard input";
    // Closing the input ends the run with status 0 in spite of the refusals; an error in a script
    // file gives status 1 instead.
    EXPECT_EQ(game->wait(), 0);
}

TEST_F(ScriptTest, SettleRefusesWhenTheTimeIsTooShort) {
    auto game = start();
    ASSERT_EQ(game->ask("settle"), "ok");
    ASSERT_EQ(game->ask("press p1-03.png1"), "ok");
    // A refused settle still lets the game run for the time it was given, so the next one only has
    // to cover the rest of the slide, which fits in 1 s.
    EXPECT_EQ(game->ask("settle 0.1"), "error: not settled") << "the slide takes 0.5 s";
    EXPECT_EQ(game->ask("settle 1"), "ok");
    EXPECT_EQ(state(*game)["running"].text, "Page_level");
}

TEST_F(ScriptTest, AnErrorInAScriptFileEndsTheRunWithStatusOne) {
    const fs::path script = logs_.path() / "bad.script";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program opens it.
    std::ofstream(script) << "# two good lines, a bad one, one never run\nwait 0.1\nsettle\n"
                             "press #42\nwait 0.1\n";
    ScriptedGame game({"--headless", "--script", script.string()}, data_.path().string(), errors());
    // The comment line answers nothing, the two good lines answer "ok", the third stops the run,
    // and the last wait leaves no answer.
    EXPECT_EQ(game.readAll(),
              (std::vector<std::string>{"ok", "ok", "error: no visible button #42"}));
    EXPECT_EQ(game.wait(), 1);

    // A script that cannot be opened gives no answer on standard output, only the failing status.
    ScriptedGame missing({"--headless", "--script", (logs_.path() / "none").string()},
                         data_.path().string(), errors());
    EXPECT_TRUE(missing.readAll().empty());
    EXPECT_EQ(missing.wait(), 1);
}

TEST_F(ScriptTest, TheStateOfAFreshGameOnTheTitle) {
    auto game = start();
    // Asked before any command that lets time pass, so no frame has been drawn yet.
    JsonValue before = state(*game);
    EXPECT_TRUE(before["running"].isNull()) << "the first scene starts with the first frame";
    ASSERT_EQ(game->ask("settle"), "ok");
    JsonValue s = state(*game);
    ASSERT_EQ(s["scenes"].size(), 1u);
    EXPECT_EQ(s["scenes"][0].text, "Page_main");
    EXPECT_EQ(s["running"].text, "Page_main");
    EXPECT_EQ(s["boxes"].type, JsonValue::Type::Array);
    EXPECT_TRUE(s["play"].isNull());

    const JsonValue& record = s["record"];
    for (const char* table : {"levelUnlocked", "levelMoves", "levelTargetScore", "levelBoardSize",
                              "levelBestScore", "levelStars", "levelGoal"})
        EXPECT_EQ(record[table].size(), 105u) << table;
    // The tables count from 0 while levels count from 1, so index 1 is level 2.
    EXPECT_EQ(record["levelTargetScore"][1].asInt(), 5700);
    EXPECT_EQ(record["coins"].asInt(), 1000);
    EXPECT_EQ(record["currentLevel"].asInt(), 1);
    EXPECT_EQ(record["lives"].asInt(), 6);
    EXPECT_EQ(record["itemCount"].size(), 5u);
    EXPECT_EQ(record["itemCount"][0].asInt(), 6);
    EXPECT_EQ(record["unlockedItems"].asInt(), 1);
    EXPECT_DOUBLE_EQ(record["mapOffsetX"].number, -180.0);

    // The three buttons, by their normal pictures, tags and centres.
    const JsonValue& buttons = s["buttons"];
    // A fatal check, because the lines below index the three entries. The picture name and the tag
    // reported here are the two handles that "press" accepts.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]["frame"].text, "p1-03.png1");
    EXPECT_EQ(buttons[0]["tag"].asInt(), 2);
    EXPECT_EQ(buttons[1]["frame"].text, "p1-04.png1");
    EXPECT_EQ(buttons[2]["frame"].text, "p1-05.png1");
    ASSERT_EQ(game->ask("wait 1"), "ok");
    JsonValue arrived = state(*game);
    // The centre is compared with a tolerance of one unit, after a further second has been given
    // for the buttons to arrive.
    EXPECT_NEAR(arrived["buttons"][0]["x"].number, 384.0, 1.0) << "the start button's centre";
    EXPECT_EQ(game->wait(), 0);
}

TEST_F(ScriptTest, ShotsAreSavedUnderTheirNamesAndRefuseFolderParts) {
    ScratchFolder shots("pomaria-script-shots");
    auto game = start({"--shots", shots.path().string()});
    ASSERT_EQ(game->ask("wait 1"), "ok");
    EXPECT_EQ(game->ask("shot title"), "ok");
    EXPECT_EQ(game->ask("shot ../escape"), "error: shot: NAME must be a plain file name");
    EXPECT_EQ(game->wait(), 0);
    // The program has ended by now, so the picture is complete. A PNG file starts with an
    // eight-byte signature whose bytes 1 to 3 spell "PNG"; if the file is missing the buffer stays
    // zero and the comparison fails.
    std::ifstream png(shots.path() / "title.png", std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // "../escape" taken from the shots folder would land in its parent, so that is where a stray
    // picture is looked for.
    EXPECT_FALSE(fs::exists(shots.path().parent_path() / "escape.png"));
}

TEST_F(ScriptTest, TheClockStartMakesTheBoardRepeatable) {
    std::vector<std::string> boards;
    for (int run = 0; run < 2; ++run) {
        // Both runs must start from an empty data folder, or progress saved by the first could
        // change the second. The first program has been waited for by the time the folder is
        // removed again.
        fs::remove_all(data_.path() / "");
        fs::create_directories(data_.path());
        auto game = start();
        openLevelOne(*game);
        JsonValue s = state(*game);
        ASSERT_FALSE(s["play"].isNull());
        std::string board;
        // Rows are joined in order. The comma keeps different boards apart: without it the kinds
        // 1, 12 and 11, 2 would both read "112".
        for (const JsonValue& row : s["play"]["board"].items)
            for (const JsonValue& k : row.items) board += std::to_string(k.asInt()) + ",";
        boards.push_back(board);
        EXPECT_EQ(game->wait(), 0);
    }
    EXPECT_EQ(boards[0], boards[1]);
}

TEST_F(ScriptTest, TheCommittedDemoRunsThroughWithLegalSwapsAndItsShots) {
    ScratchFolder shots("pomaria-script-demo");
    // A small frame keeps the fourteen pictures quick to draw.
    ScriptedGame game({"--headless", "--frame", "180x320", "--clock-start", kClockStart, "--script",
                       std::string(POMARIA_SOURCE_DIR) + "/host/script/demo.script", "--shots",
                       shots.path().string()},
                      data_.path().string(), errors());
    std::vector<JsonValue> states;
    for (const std::string& line : game.readAll()) {
        // State answers are JSON objects and start with a brace. Any other line must be "ok", so a
        // refused command in the demo shows up here.
        if (line.front() == '{')
            states.push_back(parsed(line));
        else
            EXPECT_EQ(line, "ok");
    }
    EXPECT_EQ(game.wait(), 0);
    ASSERT_EQ(states.size(), 2u);
    // Its three swaps are legal moves of the boards they meet; the third wins the level: the
    // bonus phase spends the moves left and the result page records the score and the stars.
    const JsonValue& first = states[0]["play"];
    const JsonValue& result = states[1];
    EXPECT_EQ(result["running"].text, "Page_calculation");
    EXPECT_TRUE(result["play"].isNull());
    const JsonValue& record = result["record"];
    EXPECT_EQ(record["movesLeft"].asInt(), 0);
    // With more than three moves left at the first state, the three swaps alone cannot use them
    // up. The zero above therefore comes from the bonus phase.
    EXPECT_GT(first["movesLeft"].asInt(), 3);
    EXPECT_GE(record["lastScore"].asInt(), record["levelTargetScore"][0].asInt());
    EXPECT_GE(record["levelStars"][0].asInt(), 1);
    size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(shots.path()))
        pictures += entry.path().extension() == ".png";
    EXPECT_EQ(pictures, 14u);
}

// ---- a game: ten swaps on level 1 ---------------------------------------------------------

struct Board {
    // The side of the square board. It is set in the initializer list, before the constructor body
    // uses it to size the three tables.
    int n = 0;
    // Indexed by row, then column. A plain fruit has a kind of 0 or more, a special level of 1 and
    // a prop mark of 0.
    std::vector<std::vector<int>> kind, special, prop;

    // Copies the numbers out of the JSON, so the model stays valid when the state it came from is
    // replaced.
    explicit Board(const JsonValue& play) : n(play["boardSize"].asInt()) {
        auto read = [&](const JsonValue& rows) {
            std::vector<std::vector<int>> out(n, std::vector<int>(n));
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) out[r][c] = rows[r][c].asInt();
            return out;
        };
        kind = read(play["board"]);
        special = read(play["specialLevel"]);
        prop = read(play["propMark"]);
    }
    // The bounds are tested before the tables are read, so callers may pass a neighbour that lies
    // off the board and get false.
    bool plain(int r, int c) const {
        return r >= 0 && c >= 0 && r < n && c < n && kind[r][c] >= 0 && special[r][c] == 1 &&
               prop[r][c] == 0;
    }
    // The run through (r, c) along (dr, dc) of the kind there.
    int run(const std::vector<std::vector<int>>& k, int r, int c, int dr, int dc) const {
        // The kinds come from k, not from the member, so the same count works on a copy with a
        // swap already made. The cell itself counts as 1 and each direction adds to it: in a row 4
        // 2 2 2 5, starting from the middle 2, one more is found each way and the result is 3.
        auto same = [&](int rr, int cc) {
            return rr >= 0 && cc >= 0 && rr < n && cc < n && k[rr][cc] == k[r][c];
        };
        int len = 1;
        for (int i = 1; same(r + i * dr, c + i * dc); ++i) ++len;
        for (int i = 1; same(r - i * dr, c - i * dc); ++i) ++len;
        return len;
    }
};

// Row, column and direction are the arguments of the "swap" command. The direction points to a
// string literal, so it stays valid when the struct is returned.
struct Swap {
    int row, col;
    const char* dir;
    bool single;  // exactly one line of three, of plain fruits
};

// A swap that makes a line; one that makes exactly one line of three plain fruits first.
std::optional<Swap> chooseSwap(const Board& b) {
    // Holds the first swap that makes a line, as a fallback; a single line of three plain fruits
    // returns at once.
    std::optional<Swap> any;
    for (int r = 0; r < b.n; ++r) {
        for (int c = 0; c < b.n; ++c) {
            // Right and down are enough, since left and up would try the same pairs again from the
            // other cell.
            for (auto [dr, dc, dir] : {std::tuple{0, 1, "right"}, std::tuple{1, 0, "down"}}) {
                const int r2 = r + dr, c2 = c + dc;
                // The second cell must pass the plain test before its kind is read, because it may
                // be off the board. Swapping two equal kinds changes nothing, so such pairs are
                // skipped.
                if (!b.plain(r, c) || !b.plain(r2, c2) || b.kind[r][c] == b.kind[r2][c2]) continue;
                auto k = b.kind;
                std::swap(k[r][c], k[r2][c2]);
                std::vector<int> lines;
                bool allPlain = true;
                // A new line has to pass through one of the two moved cells, so four runs cover
                // the swap. The moved cells differ in kind and cannot share a run, so no line is
                // counted twice.
                for (auto [rr, cc] : {std::pair{r, c}, std::pair{r2, c2}}) {
                    for (auto [ar, ac] : {std::pair{0, 1}, std::pair{1, 0}}) {
                        int len = b.run(k, rr, cc, ar, ac);
                        if (len < 3) continue;
                        lines.push_back(len);
                        // A run of len cells reaches at most len - 1 from this cell, so the window
                        // covers it. It can also reach a cell of the same kind beyond a gap, which
                        // can only turn the single flag off. The plain test reads the board before
                        // the swap, which is sound because both moved cells are plain.
                        for (int i = -len; i <= len; ++i) {
                            int pr = rr + i * ar, pc = cc + i * ac;
                            if (pr >= 0 && pc >= 0 && pr < b.n && pc < b.n &&
                                k[pr][pc] == k[rr][cc] && !b.plain(pr, pc))
                                allPlain = false;
                        }
                    }
                }
                if (lines.empty()) continue;
                // Lengths {3} with plain fruits give a single. {4}, {3, 3} or a line holding a
                // special fruit do not, because the first points they score are not known to be
                // exactly 180.
                Swap s{r, c, dir, lines.size() == 1 && lines[0] == 3 && allPlain};
                if (s.single) return s;
                if (!any) any = s;
            }
        }
    }
    return any;
}

// A swap of two plain fruits of different kinds that makes no line.
std::optional<Swap> chooseIllegalSwap(const Board& b) {
    // Only pairs side by side in a row are tried. The result is empty when each such pair is
    // blocked, equal or makes a line.
    for (int r = 0; r < b.n; ++r) {
        for (int c = 0; c + 1 < b.n; ++c) {
            if (!b.plain(r, c) || !b.plain(r, c + 1) || b.kind[r][c] == b.kind[r][c + 1]) continue;
            auto k = b.kind;
            std::swap(k[r][c], k[r][c + 1]);
            bool line = false;
            // Both moved cells are checked along the row and the column, since either fruit may
            // complete a line at its new place.
            for (int cc : {c, c + 1})
                line |= b.run(k, r, cc, 0, 1) >= 3 || b.run(k, r, cc, 1, 0) >= 3;
            if (!line) return Swap{r, c, "right", false};
        }
    }
    return std::nullopt;
}

// A legal swap whose lines cover the most cells with ice (any legal one when none does).
std::optional<Swap> chooseIceSwap(const Board& b, const JsonValue& ice) {
    std::optional<Swap> best;
    // Starts below zero so that a legal swap touching no ice still beats it. The comparison is
    // strict, so the first of several equal swaps is kept.
    int bestIce = -1;
    for (int r = 0; r < b.n; ++r) {
        for (int c = 0; c < b.n; ++c) {
            for (auto [dr, dc, dir] : {std::tuple{0, 1, "right"}, std::tuple{1, 0, "down"}}) {
                const int r2 = r + dr, c2 = c + dc;
                if (!b.plain(r, c) || !b.plain(r2, c2) || b.kind[r][c] == b.kind[r2][c2]) continue;
                auto k = b.kind;
                std::swap(k[r][c], k[r2][c2]);
                int iced = 0;
                bool line = false;
                for (auto [rr, cc] : {std::pair{r, c}, std::pair{r2, c2}}) {
                    for (auto [ar, ac] : {std::pair{0, 1}, std::pair{1, 0}}) {
                        if (b.run(k, rr, cc, ar, ac) < 3) continue;
                        line = true;
                        // Going from -n to n spans the whole row or column from any cell. The sum
                        // takes each iced cell of the line's kind met on the way, and a cell
                        // shared by two lines counts twice, so it ranks swaps and is not an exact
                        // count of cleared cells.
                        for (int i = -b.n; i <= b.n; ++i) {
                            const int pr = rr + i * ar, pc = cc + i * ac;
                            if (pr < 0 || pc < 0 || pr >= b.n || pc >= b.n) continue;
                            if (k[pr][pc] == k[rr][cc] && ice[pr][pc].asInt() > 0) ++iced;
                        }
                    }
                }
                if (line && iced > bestIce) {
                    bestIce = iced;
                    best = Swap{r, c, dir, false};
                }
            }
        }
    }
    return best;
}

TEST_F(ScriptTest, ALevelIsLostByRunningOutOfMoves) {
    auto game = start();
    openLevelOne(*game);
    JsonValue s = state(*game);
    ASSERT_FALSE(s["play"].isNull());
    const int allowance = s["play"]["movesLeft"].asInt();
    ASSERT_GT(allowance, 0);
    // Swaps that make no line still cost their move and swing back.
    for (int move = 0; move < allowance; ++move) {
        // The model is rebuilt from the latest state, so each swap is chosen from the board the
        // program now shows.
        auto swap = chooseIllegalSwap(Board(s["play"]));
        ASSERT_TRUE(swap.has_value());
        ASSERT_EQ(game->ask("swap " + std::to_string(swap->row) + " " + std::to_string(swap->col) +
                            " " + swap->dir),
                  "ok");
        ASSERT_EQ(game->ask("settle"), "ok");
        s = state(*game);
        ASSERT_EQ(s["running"].text, "Page_play") << "move " << move;
    }
    EXPECT_EQ(s["record"]["movesLeft"].asInt(), 0);
    // Nothing happens until the next swipe, which finds no move left.
    ASSERT_EQ(game->ask("wait 1"), "ok");
    EXPECT_EQ(state(*game)["running"].text, "Page_play");
    // The state from the last move still serves here: a swap without a line swings back, and
    // nothing has been played since.
    auto swap = chooseIllegalSwap(Board(s["play"]));
    ASSERT_TRUE(swap.has_value());
    ASSERT_EQ(game->ask("swap " + std::to_string(swap->row) + " " + std::to_string(swap->col) +
                        " " + swap->dir),
              "ok");
    ASSERT_EQ(game->ask("wait 0.1"), "ok");
    s = state(*game);
    EXPECT_EQ(s["running"].text, "Page_Life");
    // The swipe that finds no move left still lowers the counter, from 0 to -1.
    EXPECT_EQ(s["record"]["movesLeft"].asInt(), -1);
    EXPECT_EQ(s["record"]["lifeDialogMode"].asInt(), 0);
    // Guards the index below, which would wrap round with fewer than two scenes. The running scene
    // is the last in the list, with the play page kept under it.
    ASSERT_GE(s["scenes"].size(), 2u);
    EXPECT_EQ(s["scenes"][s["scenes"].size() - 2].text, "Page_play");
    // Ending the game there loses the level.
    ASSERT_EQ(game->ask("press p15-03.png1"), "ok");
    ASSERT_EQ(game->ask("settle"), "ok");
    s = state(*game);
    EXPECT_EQ(s["running"].text, "Page_Life");
    // The page name is the same as before, so the mode tells the two dialogs apart: 0 when the
    // moves ran out, 1 after the game was ended.
    EXPECT_EQ(s["record"]["lifeDialogMode"].asInt(), 1);
    EXPECT_EQ(s["record"]["levelStars"][0].asInt(), 0);
    EXPECT_EQ(game->wait(), 0);
}

TEST_F(ScriptTest, AnIceLevelIsWonByClearingItsIce) {
    // Two seconds later the clock rolls level 1 as an ice level.
    auto game = std::make_unique<ScriptedGame>(
        std::vector<std::string>{"--headless", "--script", "-", "--clock-start",
                                 "1767225602000000"},
        data_.path().string(), errors());
    openLevelOne(*game);
    JsonValue s = state(*game);
    ASSERT_FALSE(s["play"].isNull());
    // A fatal check that this clock start really gave the ice goal, since the choice of swaps
    // below makes sense only for it.
    ASSERT_EQ(s["record"]["levelGoal"][0].asInt(), 3);
    int iced = 0;
    // Counts the cells that carry ice, not their layers.
    for (const JsonValue& row : s["play"]["iceLayers"].items)
        for (const JsonValue& layers : row.items) iced += layers.asInt() > 0;
    ASSERT_GT(iced, 0);
    const int allowance = s["play"]["movesLeft"].asInt();
    // Ends when the play page gives way to another or when the moves first granted are used up.
    // The page test also ensures there is a board to read for the next choice.
    for (int move = 0; move < allowance && s["running"].text == "Page_play"; ++move) {
        auto swap = chooseIceSwap(Board(s["play"]), s["play"]["iceLayers"]);
        ASSERT_TRUE(swap.has_value()) << "a settled board always has a move";
        ASSERT_EQ(game->ask("swap " + std::to_string(swap->row) + " " + std::to_string(swap->col) +
                            " " + swap->dir),
                  "ok");
        // Three kinds cascade long: a move and its bonus phase may take more than one settle.
        std::string settled;
        // A settle that runs out of time leaves the game where it got to, so asking again
        // continues the same cascade. Four tries bound the wait.
        for (int tries = 0; tries < 4 && settled != "ok"; ++tries) settled = game->ask("settle");
        s = state(*game);
        ASSERT_EQ(settled, "ok") << s["running"].text << " with "
                                 << s["record"]["movesLeft"].asInt() << " moves left";
    }
    ASSERT_EQ(s["running"].text, "Page_calculation") << "the ice was not cleared in time";
    EXPECT_EQ(s["record"]["movesLeft"].asInt(), 0);  // the bonus phase spent the moves left
    // The stars are those of the bar, full at 1.4 x target: one from 60 %, two from 80 %,
    // three above 99 %.
    const float target = static_cast<float>(s["record"]["levelTargetScore"][0].asInt());
    // For a target of 5000 the bar is full at 7000, so one percent is 70 points: 4200 gives 60 and
    // one star, 5600 gives 80 and two.
    const float percent = s["record"]["lastScore"].asInt() / ((target + target * 0.4f) / 100.f);
    const int stars = percent > 99.f ? 3 : percent >= 80.f ? 2 : percent >= 60.f ? 1 : 0;
    // Clearing the ice wins whatever the score, so no minimum is set against the target and even
    // no stars would be a valid result.
    EXPECT_GT(s["record"]["lastScore"].asInt(), 0);
    EXPECT_EQ(s["record"]["levelStars"][0].asInt(), stars);
    EXPECT_EQ(game->wait(), 0);
}

TEST_F(ScriptTest, TenLegalSwapsOnLevelOneEachCostAMoveAndScoreTheirLines) {
    auto game = start();
    openLevelOne(*game);
    JsonValue s = state(*game);
    EXPECT_EQ(s["running"].text, "Page_play");
    EXPECT_EQ(s["scenes"].size(), 1u);
    ASSERT_FALSE(s["play"].isNull());
    // The exact point values below hold only for a score factor of 1.
    EXPECT_EQ(s["play"]["scoreFactor"].asInt(), 1);
    int singles = 0, played = 0;
    for (int move = 1; move <= 10; ++move) {
        // This refers into the state held in s, which is replaced once the move has settled. The
        // moves and the score are copied out first, and later checks read from s afresh.
        const JsonValue& play = s["play"];
        const int moves = play["movesLeft"].asInt();
        const int score = play["score"].asInt();
        if (moves <= 0) break;  // a rolled allowance of fewer than ten moves
        ASSERT_TRUE(play["inputEnabled"].boolean);
        auto swap = chooseSwap(Board(play));
        ASSERT_TRUE(swap.has_value()) << "a settled board always has a move";
        ASSERT_EQ(game->ask("swap " + std::to_string(swap->row) + " " + std::to_string(swap->col) +
                            " " + swap->dir),
                  "ok");
        // The score is watched every 0.05 s until the board is quiet again: the move's own line
        // comes first, then each cascade adds its entries.
        std::vector<int> gains;
        int last = score;
        // Giving "settle" no time makes it a question: "ok" means the board is already quiet, and
        // any other answer lets the game run one more step. 600 steps of 0.05 s make the 30 s
        // limit.
        for (int step = 0; game->ask("settle 0") != "ok"; ++step) {
            ASSERT_LT(step, 600) << "move " << move << " did not settle in 30 s";
            ASSERT_EQ(game->ask("wait 0.05"), "ok");
            JsonValue now = state(*game);
            if (now["play"].isNull()) break;
            const int points = now["play"]["score"].asInt();
            // Entries that fall within one step are seen as a single gain, so two lines of three
            // at once show as 360.
            if (points != last) gains.push_back(points - last);
            last = points;
        }
        s = state(*game);
        if (s["play"].isNull()) break;  // the level ended
        // Counts only the moves after which the play page is still there, so a level won on the
        // fourth move leaves this at 3.
        ++played;
        EXPECT_EQ(s["play"]["movesLeft"].asInt(), moves - 1) << "move " << move;
        EXPECT_EQ(s["record"]["movesLeft"].asInt(), moves - 1) << "move " << move;
        EXPECT_EQ(s["play"]["score"].asInt(), last) << "move " << move;
        ASSERT_FALSE(gains.empty()) << "move " << move << " scored nothing";
        // A line of three is 3 x 60 points; every entry after it is a line of at least three
        // cells, each worth 60.
        if (swap->single) {
            ++singles;
            EXPECT_EQ(gains[0], 180) << "move " << move;
        } else {
            EXPECT_GE(gains[0], 180) << "move " << move;
        }
        for (int g : gains) {
            // Any sum of whole cells divides by 60, so this holds for merged entries too: 240 for
            // a line of four, 360 for two lines of three.
            EXPECT_EQ(g % 60, 0) << "move " << move;
            EXPECT_GE(g, 180) << "move " << move;
        }
    }
    // Level 1 of this clock start is won before ten moves: the result page follows.
    if (played < 10) {
        EXPECT_EQ(s["running"].text, "Page_calculation") << "after " << played << " moves";
        EXPECT_GE(played, 1);
    }
    // Makes sure the exact check of 180 points ran at least once, as the swaps depend on the
    // boards that fall.
    EXPECT_GT(singles, 0);
    EXPECT_EQ(game->wait(), 0);
}

}  // namespace
}  // namespace pomaria::testing
