// A player's journey through every page of the real program, from a fresh data folder: the
// title, the map, level 1's intro, play, pause and continue, the win and its result, the next
// level's map and intro, a lost game (out of moves, then the lost dialog), the map with one
// life fewer, the shop with an unlock and a purchase, the help page and back to the map. The
// test plays only through the scripted run's commands: a small player reads the board from
// `state` and chooses the swaps, the best it sees to win and ones that match nothing to lose.
// A second run goes to the background and back on every page and compares the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/script/json_value.h"
#include "host/script/scripted_game.h"
#include "support/scratch_folder.h"

namespace pomaria::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClockStart = "1767225600000000";  // 2026-01-01 00:00:00 UTC

using Board = std::vector<std::vector<int>>;
using Scenes = std::vector<std::string>;

// ----- reading the state -----

bool sameJson(const JsonValue& a, const JsonValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case JsonValue::Type::Null:
            return true;
        case JsonValue::Type::Bool:
            return a.boolean == b.boolean;
        case JsonValue::Type::Number:
            return a.number == b.number;
        case JsonValue::Type::String:
            return a.text == b.text;
        case JsonValue::Type::Array:
            if (a.items.size() != b.items.size()) return false;
            for (size_t i = 0; i < a.items.size(); ++i)
                if (!sameJson(a.items[i], b.items[i])) return false;
            return true;
        case JsonValue::Type::Object:
            if (a.members.size() != b.members.size()) return false;
            for (const auto& [key, value] : a.members) {
                auto it = b.members.find(key);
                if (it == b.members.end() || !sameJson(value, it->second)) return false;
            }
            return true;
    }
    return false;
}

// The record's fields whose values differ, for a readable failure.
std::string recordDifference(const JsonValue& a, const JsonValue& b) {
    std::string out;
    for (const auto& [key, value] : a.members)
        if (!sameJson(value, b[key])) out += (out.empty() ? "" : ", ") + key;
    return out.empty() ? "(none)" : out;
}

Scenes scenesOf(const JsonValue& state) {
    Scenes out;
    for (const JsonValue& s : state["scenes"].items) out.push_back(s.text);
    return out;
}

std::string joined(const Scenes& scenes) {
    std::string out;
    for (const std::string& s : scenes) out += (out.empty() ? "" : " > ") + s;
    return out;
}

int field(const JsonValue& state, const char* name) {
    return state["record"][name].asInt();
}

// Entry of level (1 to 105) of a per-level table of the record.
int levelField(const JsonValue& state, const char* table, int level) {
    return state["record"][table][static_cast<size_t>(level - 1)].asInt();
}

Board boardOf(const JsonValue& state) {
    Board board;
    for (const JsonValue& row : state["play"]["board"].items) {
        board.emplace_back();
        for (const JsonValue& cell : row.items) board.back().push_back(cell.asInt());
    }
    return board;
}

// ----- the small player -----

struct Swap {
    int row = 0;
    int col = 0;
    const char* dir = "right";
};

// Cells of every straight line of three or more equal fruits (holes, -1, never match).
std::set<std::pair<int, int>> lineCells(const Board& b) {
    std::set<std::pair<int, int>> cells;
    const int n = static_cast<int>(b.size());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int k = b[r][c];
            if (k < 0) continue;
            if (c + 2 < n && b[r][c + 1] == k && b[r][c + 2] == k)
                for (int i = 0; i < 3; ++i) cells.insert({r, c + i});
            if (r + 2 < n && b[r + 1][c] == k && b[r + 2][c] == k)
                for (int i = 0; i < 3; ++i) cells.insert({r + i, c});
        }
    return cells;
}

// Every exchange of two neighbouring fruits with the cells it would line up.
void forEachSwap(const Board& board,
                 const std::function<bool(const Swap&, const std::set<std::pair<int, int>>&)>& f) {
    const int n = static_cast<int>(board.size());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            for (const auto& [dr, dc, dir] :
                 {std::tuple{0, 1, "right"}, std::tuple{1, 0, "down"}}) {
                const int r2 = r + dr, c2 = c + dc;
                if (r2 >= n || c2 >= n || board[r][c] < 0 || board[r2][c2] < 0) continue;
                Board b = board;
                std::swap(b[r][c], b[r2][c2]);
                if (!f(Swap{r, c, dir}, lineCells(b))) return;
            }
}

// The swap that lines up the most cells, counting iced cells ten times over on an ice level.
std::optional<Swap> bestSwap(const JsonValue& state) {
    const Board board = boardOf(state);
    const JsonValue& ice = state["play"]["iceLayers"];
    std::optional<Swap> best;
    int bestValue = 0;
    forEachSwap(board, [&](const Swap& s, const std::set<std::pair<int, int>>& cells) {
        int value = 0;
        for (const auto& [r, c] : cells)
            value += ice[static_cast<size_t>(r)][static_cast<size_t>(c)].asInt() > 0 ? 10 : 1;
        if (value > bestValue) {
            bestValue = value;
            best = s;
        }
        return true;
    });
    return best;
}

// A swap that lines up nothing: it swings back and only costs its move.
std::optional<Swap> dudSwap(const JsonValue& state) {
    std::optional<Swap> dud;
    forEachSwap(boardOf(state), [&](const Swap& s, const std::set<std::pair<int, int>>& cells) {
        if (!cells.empty()) return true;
        dud = s;
        return false;
    });
    return dud;
}

// ----- the journey -----

// One page the journey stopped at, and what going to the background and back did there.
struct PageVisit {
    std::string name;        // the step, as the shot is called
    Scenes scenes;           // the scene stack there
    bool recordKept = true;  // the record after background and foreground equals the one before
    bool scenesKept = true;  // and so does the scene stack
    std::string changed;     // the record fields that changed
};

class Journey {
public:
    Journey(ScriptedGame& game, fs::path shots, bool backgroundEveryPage)
        : game_(game), shots_(std::move(shots)), background_(backgroundEveryPage) {}

    JsonValue state() {
        const std::string line = game_.ask("state");
        JsonValue v;
        EXPECT_TRUE(JsonReader::parse(line, v)) << line;
        return v;
    }
    void ok(const std::string& command) { ASSERT_EQ(game_.ask(command), "ok") << command; }

    // The page name is reached with the scene stack scenes: its state, a shot, and (on the
    // second run) the background and back. Returns the state.
    JsonValue at(const std::string& name, const Scenes& scenes) {
        JsonValue s = state();
        EXPECT_EQ(joined(scenesOf(s)), joined(scenes)) << "at " << name;
        EXPECT_EQ(s["running"].text, scenes.back()) << "at " << name;
        EXPECT_EQ(game_.ask("shot " + name), "ok") << name;
        EXPECT_GT(
            fs::exists(shots_ / (name + ".png")) ? fs::file_size(shots_ / (name + ".png")) : 0u, 0u)
            << name;
        if (background_) {
            EXPECT_EQ(game_.ask("background"), "ok");
            EXPECT_EQ(game_.ask("foreground"), "ok");
            JsonValue after = state();
            visits_.push_back({name, scenesOf(s), sameJson(s["record"], after["record"]),
                               scenesOf(s) == scenesOf(after),
                               recordDifference(s["record"], after["record"])});
            s = after;
        }
        return s;
    }

    // Plays swaps chosen by choose until the play page gives way to another page; the state
    // then. A free item offered on the way is taken and its dialog closed.
    JsonValue playUntilTheLevelEnds(
        const std::function<std::optional<Swap>(const JsonValue&)>& choose, int moves, int& swaps) {
        JsonValue s = state();
        swaps = 0;
        for (int guard = 0; guard < 2 * moves + 10; ++guard) {
            if (s["running"].text == "Page_unlock") {
                at("gift", {"Page_play", "Page_unlock"});
                ok("press p28-01.png1");
                ok("settle");
                s = state();
                continue;
            }
            if (s["running"].text != "Page_play") return s;
            std::optional<Swap> swap = choose(s);
            if (!swap) {
                ADD_FAILURE() << "the player finds no swap on the board";
                return s;
            }
            ok("swap " + std::to_string(swap->row) + " " + std::to_string(swap->col) + " " +
               swap->dir);
            ++swaps;
            ok("settle");
            s = state();
        }
        ADD_FAILURE() << "the level did not end";
        return s;
    }

    // Presses button (a frame name or #TAG), waits until the game waits for the player, and
    // checks the page reached as at() does.
    JsonValue press(const std::string& button, const std::string& name, const Scenes& scenes) {
        ok("press " + button);
        ok("settle");
        return at(name, scenes);
    }

    const std::vector<PageVisit>& visits() const { return visits_; }

private:
    ScriptedGame& game_;
    fs::path shots_;
    bool background_;
    std::vector<PageVisit> visits_;
};

class JourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(fs::path(POMARIA_RESOURCE_DIR) / "main.plist"))
            GTEST_SKIP() << "no generated resources (main.plist)";
        // POMARIA_JOURNEY_SHOTS keeps the screenshots, at the phone's frame, for a person to
        // look at. Otherwise they go to a scratch folder at a small frame: a run with shots
        // draws every frame, and the small one keeps that quick.
        const char* keep = std::getenv("POMARIA_JOURNEY_SHOTS");
        const bool kept = keep && *keep;
        shots_ =
            kept ? fs::path(keep) / ::testing::UnitTest::GetInstance()->current_test_info()->name()
                 : shotsScratch_.path();
        std::error_code ec;
        fs::create_directories(shots_, ec);
        game_ = std::make_unique<ScriptedGame>(
            std::vector<std::string>{"--headless", "--script", "-", "--clock-start", kClockStart,
                                     "--frame", kept ? "720x1280" : "180x320", "--shots",
                                     shots_.string()},
            data_.path().string(), (logs_.path() / "stderr.txt").string());
    }

    // The whole journey; every step checks the scene stack and the record.
    void run(Journey& j) {
        // The title: a fresh record.
        j.ok("settle");
        j.ok("wait 1");
        JsonValue s = j.at("01-title", {"Page_main"});
        EXPECT_EQ(field(s, "coins"), 1000);
        EXPECT_EQ(field(s, "gems"), 0);
        EXPECT_EQ(field(s, "lives"), 6);
        EXPECT_EQ(field(s, "currentLevel"), 1);
        EXPECT_EQ(field(s, "highestUnlocked"), 1);
        EXPECT_EQ(levelField(s, "levelUnlocked", 1), 0);

        // The map opens level 1 with its opening animation (2 s).
        j.ok("press p1-03.png1");
        j.ok("settle");
        j.ok("wait 2.1");
        s = j.at("02-map", {"Page_level"});
        EXPECT_EQ(levelField(s, "levelUnlocked", 1), 1);
        EXPECT_EQ(field(s, "unlockShownLevel"), 1);

        // Level 1's intro rolls its parameters.
        s = j.press("#1", "03-intro", {"Page_Initin"});
        const int size = levelField(s, "levelBoardSize", 1);
        const int goal = levelField(s, "levelGoal", 1);
        const int moves = levelField(s, "levelMoves", 1);
        EXPECT_GE(size, 6);
        EXPECT_LE(size, 9);
        EXPECT_TRUE(goal == 1 || goal == 3) << goal;
        const int iceMoves = goal == 3 ? 10 : 0;
        EXPECT_GE(moves, 2 * size + 1 + iceMoves);
        EXPECT_LE(moves, 2 * size + 5 + iceMoves);

        // Play: the board of the rolled size, all moves left.
        s = j.press("p11-02.png1", "04-play", {"Page_play"});
        EXPECT_EQ(s["play"]["boardSize"].asInt(), size);
        EXPECT_EQ(field(s, "movesLeft"), moves);
        EXPECT_EQ(s["play"]["score"].asInt(), 0);

        // A swap, and the pause button in the middle of its cascade (by tag: the pause button).
        std::optional<Swap> first = bestSwap(s);
        ASSERT_TRUE(first);
        j.ok("swap " + std::to_string(first->row) + " " + std::to_string(first->col) + " " +
             first->dir);
        j.ok("wait 0.3");
        s = j.press("#215", "05-pause", {"Page_play", "Page_Pause"});
        EXPECT_EQ(field(s, "movesLeft"), moves - 1) << "the swap has cost its move";
        EXPECT_FALSE(s["play"]["inputEnabled"].boolean)
            << "the board under the pause is still busy";

        // Continue: back on the play page at once, the cascade going on where it stopped
        // (it may win the level by itself: the win below then has no swap left to play).
        j.ok("press p12-02.png1");
        s = j.at("06-continue", {"Page_play"});
        EXPECT_EQ(field(s, "movesLeft"), moves - 1);
        EXPECT_FALSE(s["play"]["inputEnabled"].boolean) << "the cascade is still running";
        j.ok("settle");

        // Win: the best swaps until the result page replaces the play page.
        int swaps = 0;
        s = j.playUntilTheLevelEnds(bestSwap, moves, swaps);
        ASSERT_EQ(s["running"].text, "Page_calculation") << "level 1 was not won";
        ASSERT_EQ(j.state()["running"].text, "Page_calculation");
        j.ok("wait 6");  // the stars fly in one second apart, then the rewards
        s = j.at("07-result", {"Page_calculation"});
        const int stars = levelField(s, "levelStars", 1);
        if (goal == 1) {
            EXPECT_GE(stars, 1) << "a won score level has at least one star";
        }
        EXPECT_GT(field(s, "lastScore"), 0);
        EXPECT_EQ(levelField(s, "levelBestScore", 1), field(s, "lastScore"));
        EXPECT_EQ(levelField(s, "levelUnlocked", 2), 1);
        EXPECT_EQ(field(s, "highestUnlocked"), 2);
        EXPECT_EQ(field(s, "coins"), 1000 + stars) << "first pass: one coin a star";
        EXPECT_EQ(field(s, "gems"), stars) << "first pass: one gem a star";
        EXPECT_EQ(field(s, "lives"), 6) << "a won level costs no life";
        std::printf(
            "[ journey  ] level 1 (%d x %d, goal %d, %d moves, target %d) won in %d swaps "
            "after the first, %d stars, %d points\n",
            size, size, goal, moves, levelField(s, "levelTargetScore", 1), swaps, stars,
            field(s, "lastScore"));
        const int coinsAfterWin = field(s, "coins");

        // Next level: the map, where the marker walks to level 2.
        j.ok("press p14-03.png1");
        j.ok("settle");
        j.ok("wait 2.1");
        s = j.at("08-map-next", {"Page_level"});
        EXPECT_EQ(field(s, "currentLevel"), 2);
        EXPECT_EQ(field(s, "unlockShownLevel"), 2);
        EXPECT_EQ(field(s, "newUnlockPending"), 0);

        s = j.press("#2", "09-intro-2", {"Page_Initin"});
        const int moves2 = levelField(s, "levelMoves", 2);
        EXPECT_GT(moves2, 0);
        EXPECT_EQ(levelField(s, "levelStars", 1), stars) << "a passed level keeps its stars";

        s = j.press("p11-02.png1", "10-play-2", {"Page_play"});
        EXPECT_EQ(field(s, "movesLeft"), moves2);

        // Lose: swaps that match nothing until the swipe with no moves left.
        s = j.playUntilTheLevelEnds(dudSwap, moves2, swaps);
        EXPECT_EQ(swaps, moves2 + 1) << "every move used, then one swipe with none left";
        s = j.at("11-out-of-moves", {"Page_play", "Page_Life"});
        EXPECT_EQ(field(s, "lifeDialogMode"), 0);
        EXPECT_EQ(field(s, "movesLeft"), -1);
        EXPECT_EQ(field(s, "lives"), 6);
        EXPECT_EQ(s["play"]["score"].asInt(), 0);

        // No more moves bought: the lost dialog takes a life.
        s = j.press("p15-03.png1", "12-lost", {"Page_play", "Page_Life"});
        EXPECT_EQ(field(s, "lifeDialogMode"), 1);
        EXPECT_EQ(field(s, "lives"), 5);
        EXPECT_EQ(levelField(s, "levelStars", 2), 0);
        EXPECT_EQ(levelField(s, "levelUnlocked", 3), 0);

        // Closed: the map with one life fewer. The lost game's play page stays under it; the
        // next intro's play pops to it.
        s = j.press("p10-02.png1", "13-map-one-life-fewer", {"Page_play", "Page_level"});
        EXPECT_EQ(field(s, "lives"), 5);
        EXPECT_EQ(field(s, "lifeTimerState"), 6) << "lives have not run out";
        EXPECT_EQ(field(s, "coins"), coinsAfterWin);

        // The shop's overview; the locked upgrade item offers its unlock for 10 coins.
        s = j.press("p4-06.png1", "14-shop", {"Page_play", "Page_store"});
        EXPECT_EQ(field(s, "unlockedItems") & (1 << 4), 0);
        s = j.press("#1004", "15-shop-unlock-offer", {"Page_play", "Page_store"});
        EXPECT_EQ(field(s, "coins"), coinsAfterWin);
        s = j.press("p28-04.png1", "16-shop-upgrade-panel", {"Page_play", "Page_store"});
        EXPECT_EQ(field(s, "coins"), coinsAfterWin - 10);
        EXPECT_NE(field(s, "unlockedItems") & (1 << 4), 0);

        // Buy: three upgrades for 100 coins.
        s = j.press("#10", "17-shop-bought", {"Page_play", "Page_store"});
        EXPECT_EQ(s["boxes"].size(), 0u) << "no refusal";
        EXPECT_EQ(field(s, "coins"), coinsAfterWin - 110);
        EXPECT_EQ(s["record"]["itemCount"][4].asInt(), 3);

        // Back: the panel closes to the overview, the overview to the map.
        s = j.press("p10-02.png1", "18-shop-overview-again", {"Page_play", "Page_store"});
        s = j.press("p10-02.png1", "19-map-after-shop", {"Page_play", "Page_level"});
        EXPECT_EQ(field(s, "coins"), coinsAfterWin - 110);
        EXPECT_EQ(s["record"]["itemCount"][4].asInt(), 3);
        EXPECT_EQ(field(s, "lives"), 5);

        // The help page, and back to the map.
        s = j.press("p4-01.png1", "20-help", {"Page_play", "Page_help"});
        s = j.press("p34-04.png1", "21-map-after-help", {"Page_play", "Page_level"});
        EXPECT_EQ(field(s, "lives"), 5);
        EXPECT_EQ(field(s, "currentLevel"), 2);

        j.ok("quit");
        EXPECT_EQ(game_->wait(), 0);
    }

    ScratchFolder data_{"pomaria-journey-data"};
    ScratchFolder logs_{"pomaria-journey-logs"};
    ScratchFolder shotsScratch_{"pomaria-journey-shots"};
    fs::path shots_;
    std::unique_ptr<ScriptedGame> game_;
};

TEST_F(JourneyTest, EveryPageFromAFreshDataFolder) {
    Journey journey(*game_, shots_, false);
    run(journey);
}

TEST_F(JourneyTest, BackgroundAndBackLosesNothingOnEveryPage) {
    Journey journey(*game_, shots_, true);
    run(journey);
    // Every page the journey reached, each once at least.
    std::set<std::string> pages;
    for (const PageVisit& v : journey.visits()) {
        SCOPED_TRACE(v.name + " (" + joined(v.scenes) + ")");
        EXPECT_TRUE(v.recordKept) << "changed: " << v.changed;
        EXPECT_TRUE(v.scenesKept);
        pages.insert(v.scenes.back());
    }
    const std::set<std::string> expected = {"Page_main", "Page_level", "Page_Initin",
                                            "Page_play", "Page_Pause", "Page_calculation",
                                            "Page_Life", "Page_store", "Page_help"};
    for (const std::string& page : expected) EXPECT_EQ(pages.count(page), 1u) << page;
    EXPECT_GE(journey.visits().size(), 21u);
}

}  // namespace
}  // namespace pomaria::testing
