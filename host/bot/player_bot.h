// The player bot: plays the game from the title page through the real touch path (buttons
// pressed where they show, swipes on the board's cells), choosing each move from the board it
// reads the way the scripted run's `state` does. It prints one JSON line per finished game
// and a summary line. Engine thread only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "script/script_state.h"

namespace pomaria::host {

class HeadlessDriver;

/// How a bot run is set up.
struct BotOptions {
    int levels = 1;                       ///< levels to pass
    int from = 1;                         ///< the first level to play
    std::optional<int64_t> clockStartUs;  ///< the virtual clock's time of day at start
    bool render = true;                   ///< draw every frame (off: faster, no pictures)
    std::string shots;                    ///< where each level's end is saved; empty: nowhere
    std::string record;                   ///< where every input is recorded; empty: nowhere
    int frameWidth = 720;                 ///< the phone's frame, pixels
    int frameHeight = 1280;               ///< the phone's frame, pixels
};

/// A swap the bot can make: the cell and the direction of its neighbour.
struct BotMove {
    int row = 0, col = 0;
    int dr = 0, dc = 0;
    int worth = 0;  ///< the bot's preference: higher is better, 0 is no legal move
};

/// The best legal swap of a board as the bot sees it: a pair of equal specials, a prop piece,
/// or the swap making the longest line (more for specials in it and for two lines at once);
/// worth 0 when no swap is legal. Ties go to the first found from the bottom row up.
BotMove choose_bot_move(const PlayState& board);

/// The first two side-by-side fruits from the bottom row up, legal or not (worth 1); worth 0
/// when the board has none.
BotMove any_bot_swap(const PlayState& board);

/// What the bot plays, game by game.
class PlayerBot {
public:
    /// Lines go to out (flushed after each).
    PlayerBot(HeadlessDriver& driver, std::FILE* out, const BotOptions& options);

    /// Plays until options.levels levels are passed or the game cannot go on; returns the
    /// exit status: 0 when every level was passed, 1 otherwise (the reason on standard error).
    int run();

private:
    struct Game {
        int level = 0;
        int target = 0;
        int boardSize = 0;
        int goal = 0;
        int startFrame = 0;
        int movesUsed = 0;
        int specialsMade = 0;
        int propsUsed = 0;
        int score = 0;
        int stars = 0;
        int specialsOnBoard = 0;
    };

    /// The running page's scene name ("" during a transition).
    std::string running() const;
    bool press(const char* what);
    void settle(double seconds);
    void watchPlay();
    bool playMove();
    void startGame();
    void endGame(bool won, int stars);
    void printSummary(double realSeconds);
    void saveShot(const char* what);
    bool fail(const std::string& why);

    HeadlessDriver& driver_;
    std::FILE* out_;
    BotOptions options_;
    int level_ = 1;  // the level being played
    int passed_ = 0, lost_ = 0, games_ = 0, stars_ = 0;
    int attempts_ = 0;       // games lost on the current level
    int stuckFrames_ = 0;    // frames a settled play page went on without a move
    int progressFrame_ = 0;  // the frame of the last move, game started or game ended
    int mapLooks_ = 0;       // looks at the map without the level's button
    std::optional<Game> game_;
    std::string failure_;
};

/// Runs the bot with the options on a fresh headless game; the exit status of PlayerBot::run,
/// or 1 when the game cannot be set up.
int runBot(const BotOptions& options);

}  // namespace pomaria::host
