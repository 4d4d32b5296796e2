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
    int fires = 0;  ///< specials or prop pieces the swap sets off
};

/// The best legal swap of a board as the bot sees it: a pair of equal specials, a prop piece,
/// or the swap making the longest line (more for specials in it and for two lines at once);
/// worth 0 when no swap is legal. Ties go to the first found from the bottom row up.
BotMove choose_bot_move(const PlayState& board);

/// The first two side-by-side fruits from the bottom row up, legal or not (worth 1); worth 0
/// when the board has none.
BotMove any_bot_swap(const PlayState& board);

/// What the bot holds and needs when it thinks of a prop before a swap.
struct PropSituation {
    std::array<int, 5> counts{};  ///< the record's item counts: [1] to [3] the piece props
    int unlocked = 0;             ///< the record's unlocked-item bits
    int coins = 0;
    int goal = 1;               ///< 1 reach the target score, 3 clear all ice
    int target = 0;             ///< the target score
    int usedThisGame = 0;       ///< props the bot has taken from the bar this game
    bool piecePending = false;  ///< a piece waits for a refill or stands on the board
};

/// What the bot does about props before its next swap.
struct PropChoice {
    enum class Act { None, Tap, Buy };
    Act act = Act::None;
    int item = 0;  ///< the bar item, 1 to 3
};

/// The bot's rule for props: with two or three moves left, the goal not reached,
/// no piece waiting and fewer than two props taken this game, tap a held piece prop (the cross
/// for ice, the colour prop for a score, else the one held most) or, holding none, buy a pack
/// of the goal's prop when the coins pay for it (and for its unlock).
PropChoice choose_bot_prop(const PlayState& board, const PropSituation& s);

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
        int propMoves = -1;  // moves left when the bot last reached for a prop
        int score = 0;
        int stars = 0;
        int specialsOnBoard = 0;
    };

    /// The running page's scene name ("" during a transition).
    std::string running() const;
    /// Taps the visible button what once it has come to rest; the picture shot (a file name
    /// without ".png" in the shots folder) is saved just before the tap, when not null.
    bool press(const char* what, const char* shot = nullptr);
    void settle(double seconds);
    void settleFrames(long frames);
    void watchPlay();
    bool playMove();
    /// Taps, or buys and unlocks, a prop as choose_bot_prop says; true when it touched the game.
    bool reachForProp();
    /// On the shop: buys what the bot came for, if it can pay, then closes the shop.
    void visitShop();
    /// On the no-lives page: opens the shop on the lives when the gems pay for them.
    void buyLives();
    void startGame();
    void endGame(bool won, int stars);
    void printSummary(double realSeconds);
    void saveShot(const char* what);
    /// name the first time it is asked for with shots on (taken set), else null.
    const char* namedShot(const char* name, bool& taken) const;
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
    int propsUsed_ = 0;      // props taken from the bar, all games
    int livesBought_ = 0;    // lives bought in the shop
    int shopErrand_ = -1;    // the shop item the bot opened the shop to buy; -1 none
    bool titleShot_ = false, mapShot_ = false, specialShot_ = false;
    std::optional<Game> game_;
    std::string failure_;
};

/// Runs the bot with the options on a fresh headless game; the exit status of PlayerBot::run,
/// or 1 when the game cannot be set up.
int runBot(const BotOptions& options);

}  // namespace pomaria::host
