#include "bot/player_bot.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "headless/input_recording.h"
#include "pages/Page_Life.h"
#include "pages/Page_store.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "script/headless_game.h"
#include "script/script_touch.h"
#include "trellis/core/director.h"

namespace pomaria::host {

namespace {

constexpr int kFps = HeadlessDriver::kFramesPerSecond;
// Seconds of game time the bot waits for the game to settle before it looks anyway.
constexpr double kSettleSeconds = 30.0;
// Seconds a settled play page may go on without a legal swap (its dead-board test reshuffles
// every 9 s) or, out of moves, without ending the level, before the bot gives up.
constexpr double kStuckSeconds = 30.0;
// Seconds without a legal swap after which the bot spends a move on a swap that makes no
// line (past the dead-board test, which runs every 9 s).
constexpr int kNoMoveSeconds = 10;
// Seconds of game time without a game started, a move made or a game ended.
constexpr double kNoProgressSeconds = 600.0;
// Lost games of one level after which the bot passes it with gems when it has them.
constexpr int kAttemptsBeforePass = 3;
// Looks at the map for the level's button before the bot gives up.
constexpr int kMapLooks = 10;
constexpr int kResultSeconds = 4;  // the result page's stars and rewards have arrived by then
constexpr int kMovesPrice = 10;    // gems for ten more moves
constexpr int kPassPrice = 30;     // gems to pass a lost level
// Props: the bar's piece items the bot plays, their pack in the shop and when it reaches.
constexpr int kCrossProp = 1, kColourProp = 2, kBombProp = 3;
constexpr int kPropPackPrice = 200;  // coins for the shop's first pack of a piece prop
constexpr int kPropPack = 3;
constexpr int kPropsPerGame = 2;
constexpr int kPropLeastMoves = 2;  // one move drops the piece in, the next fires it
constexpr int kPropMostMoves = 3;
constexpr int kGoalScore = 1, kGoalIce = 3;
// Frames after a swipe setting off a special at which its effect is at its height.
constexpr int kSpecialShotFrames = 25;
// Moves of a game before its picture of a special: the first shows the level's banner.
constexpr int kSpecialShotAfterMoves = 2;

// A swap's worth on a board of kinds: the run through each swapped cell, longest first.
struct Lines {
    int longest = 0;
    int lines = 0;
    int specials = 0;
};

int at(const PlayState& s, int r, int c) {
    return s.kinds[static_cast<size_t>(r * s.boardSize + c)];
}

// The run of equal kinds through (r, c) along one axis, holes ending it; its specials counted.
void runThrough(const PlayState& s, int r, int c, int dr, int dc, Lines& out) {
    const int n = s.boardSize;
    const int kind = at(s, r, c);
    int length = 1, specials = s.specialLevel[static_cast<size_t>(r * n + c)] >= 2 ? 1 : 0;
    for (int sign : {-1, 1}) {
        for (int i = 1;; ++i) {
            const int rr = r + sign * dr * i, cc = c + sign * dc * i;
            if (rr < 0 || cc < 0 || rr >= n || cc >= n || at(s, rr, cc) != kind) break;
            ++length;
            if (s.specialLevel[static_cast<size_t>(rr * n + cc)] >= 2) ++specials;
        }
    }
    if (length < 3) return;
    out.longest = std::max(out.longest, length);
    ++out.lines;
    out.specials += specials;
}

int specialsOn(const PlayState& s) {
    int count = 0;
    for (int i = 0; i < s.boardSize * s.boardSize; ++i)
        if (s.specialLevel[static_cast<size_t>(i)] >= 2) ++count;
    return count;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

const char* goalName(int goal) {
    switch (goal) {
        case kGoalScore:
            return "score";
        case kGoalIce:
            return "ice";
        default:
            return "unknown";
    }
}

}  // namespace

BotMove choose_bot_move(const PlayState& board) {
    BotMove best;
    const int n = board.boardSize;
    PlayState s = board;
    for (int r = n - 1; r >= 0; --r) {
        for (int c = 0; c < n; ++c) {
            for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
                const int r2 = r + dr, c2 = c + dc;
                if (r2 >= n || c2 >= n || at(s, r, c) < 0 || at(s, r2, c2) < 0) continue;
                const size_t a = static_cast<size_t>(r * n + c),
                             b = static_cast<size_t>(r2 * n + c2);
                int worth = 0, fires = 0;
                if (s.specialLevel[a] >= 2 && s.specialLevel[a] == s.specialLevel[b]) {
                    worth = 1000 + s.specialLevel[a];  // two equal specials fire together
                    fires = 2;
                } else if (s.propMark[a] >= 1 || s.propMark[b] >= 1) {
                    worth = 900;  // a prop piece goes off when moved
                    fires = 1;
                } else if (at(s, r, c) != at(s, r2, c2)) {
                    std::swap(s.kinds[a], s.kinds[b]);
                    std::swap(s.specialLevel[a], s.specialLevel[b]);
                    Lines lines;
                    for (const auto& [rr, cc] : {std::pair{r, c}, std::pair{r2, c2}}) {
                        runThrough(s, rr, cc, 0, 1, lines);
                        runThrough(s, rr, cc, 1, 0, lines);
                    }
                    std::swap(s.kinds[a], s.kinds[b]);
                    std::swap(s.specialLevel[a], s.specialLevel[b]);
                    // A run of four or more leaves a special; a special in the run fires.
                    if (lines.longest >= 3) {
                        worth = lines.longest * 100 + lines.specials * 60 + lines.lines * 20;
                        fires = lines.specials;
                    }
                }
                if (worth > best.worth) best = {r, c, dr, dc, worth, fires};
            }
        }
    }
    return best;
}

BotMove any_bot_swap(const PlayState& board) {
    const int n = board.boardSize;
    for (int r = n - 1; r >= 0; --r)
        for (int c = 0; c + 1 < n; ++c)
            if (at(board, r, c) >= 0 && at(board, r, c + 1) >= 0) return {r, c, 0, 1, 1, 0};
    return {};
}

PropChoice choose_bot_prop(const PlayState& board, const PropSituation& s) {
    if (board.bonusPhase || s.piecePending || s.usedThisGame >= kPropsPerGame ||
        board.movesLeft < kPropLeastMoves || board.movesLeft > kPropMostMoves)
        return {};
    bool reached = board.score >= s.target;
    if (s.goal == kGoalIce) {
        reached = true;
        for (int i = 0; i < board.boardSize * board.boardSize; ++i)
            if (board.iceLayers[static_cast<size_t>(i)] > 0) reached = false;
    }
    if (reached) return {};
    const auto held = [&s](int k) {
        return ((s.unlocked >> k) & 1) != 0 && s.counts[static_cast<size_t>(k)] > 0;
    };
    // A cross reaches ice in a row and a column; a colour prop takes every fruit of one kind.
    const int wanted = s.goal == kGoalIce ? kCrossProp : kColourProp;
    if (held(wanted)) return {PropChoice::Act::Tap, wanted};
    int most = 0;
    for (int k : {kCrossProp, kColourProp, kBombProp})
        if (held(k) &&
            (most == 0 || s.counts[static_cast<size_t>(k)] > s.counts[static_cast<size_t>(most)]))
            most = k;
    if (most != 0) return {PropChoice::Act::Tap, most};
    const bool locked = ((s.unlocked >> wanted) & 1) == 0;
    if (s.coins >= kPropPackPrice + (locked ? Page_store::kUnlockPrice : 0))
        return {PropChoice::Act::Buy, wanted};
    return {};
}

PlayerBot::PlayerBot(HeadlessDriver& driver, std::FILE* out, const BotOptions& options)
    : driver_(driver), out_(out), options_(options), level_(options.from) {}

bool PlayerBot::fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
    std::fprintf(stderr, "pomaria: the bot stops: %s\n", why.c_str());
    return false;
}

std::string PlayerBot::running() const {
    auto* scene = dynamic_cast<ZenScene*>(driver_.director().runningScene());
    return scene && scene->getSceneName() ? scene->getSceneName() : "";
}

bool PlayerBot::press(const char* what, const char* shot) {
    // A finger waits for a button that is still flying in to come to rest.
    ZenMenu* button = findVisibleButton(driver_, what);
    for (int f = 0; button && f < kFps * 2; ++f) {
        const trellis::Vec2 before = buttonCentre(button);
        driver_.stepFrame();
        button = findVisibleButton(driver_, what);
        if (button && buttonCentre(button) == before) break;
    }
    if (button && shot) driver_.saveCurrentFrame(options_.shots + "/" + shot + ".png");
    if (!button || !pressButton(driver_, button, ScrollBy::Finger)) return false;
    settle(kSettleSeconds);
    return true;
}

void PlayerBot::watchPlay() {
    if (!game_) return;
    Page_play* page = playPageOnStack();
    if (!page || !page->board) return;
    game_->score = page->score;
    game_->stars = page->stars;
}

void PlayerBot::settle(double seconds) {
    settleFrames(std::lround(seconds * kFps));
}

void PlayerBot::settleFrames(long frames) {
    for (long f = 0; f < frames && !isGameSettled(driver_); ++f) {
        if (!driver_.stepFrame()) return;
        watchPlay();
    }
}

void PlayerBot::startGame() {
    Game g;
    g.level = level_;
    g.target = PageData::levelEntry(PageData::kLevelTargetScore, level_);
    g.boardSize = PageData::levelEntry(PageData::kLevelBoardSize, level_);
    g.goal = PageData::levelEntry(PageData::kLevelGoal, level_);
    g.startFrame = driver_.framesStepped();
    if (Page_play* page = playPageOnStack(); page && page->board)
        g.specialsOnBoard = specialsOn(read_play_state(*page));
    game_ = g;
}

void PlayerBot::endGame(bool won, int stars) {
    if (!game_) return;
    const Game& g = *game_;
    const double seconds = static_cast<double>(driver_.framesStepped() - g.startFrame) / kFps;
    std::fprintf(out_,
                 "{\"level\":%d,\"won\":%s,\"score\":%d,\"target\":%d,\"stars\":%d,"
                 "\"movesUsed\":%d,\"boardSize\":%d,\"goal\":\"%s\",\"specialsMade\":%d,"
                 "\"propsUsed\":%d,\"simulatedSeconds\":%s}\n",
                 g.level, won ? "true" : "false", g.score, g.target, stars, g.movesUsed,
                 g.boardSize, goalName(g.goal), g.specialsMade, g.propsUsed,
                 number(seconds).c_str());
    std::fflush(out_);
    ++games_;
    if (won) {
        stars_ += stars;
    } else {
        ++lost_;
    }
    game_.reset();
}

bool PlayerBot::playMove() {
    Page_play* page = playPageOnStack();
    if (!page || !page->board || !page->boardLayer) return fail("no play page to play on");
    const PlayState before = read_play_state(*page);
    if (before.movesLeft < 0) {
        // A swipe with no move left has asked for the out-of-moves page: give it time.
        stuckFrames_ += kFps / 2;
        driver_.stepFrames(kFps / 2);
        watchPlay();
        if (stuckFrames_ > kStuckSeconds * kFps)
            return fail("level " + std::to_string(level_) +
                        " did not end after its last move (no result or out-of-moves page)");
        return true;
    }
    BotMove move = choose_bot_move(before);
    if (move.worth == 0 && stuckFrames_ >= kNoMoveSeconds * kFps) {
        // The dead-board test reads the kinds under holes too, so it may keep a board on which
        // no swap makes a line: a swap that makes none costs a move and swings back.
        move = any_bot_swap(before);
    }
    if (move.worth == 0) {
        stuckFrames_ += kFps;
        driver_.stepFrames(kFps);
        if (stuckFrames_ > kStuckSeconds * kFps)
            return fail("no legal swap on level " + std::to_string(level_) + " for " +
                        std::to_string(static_cast<int>(kStuckSeconds)) + " s");
        return true;
    }
    stuckFrames_ = 0;
    swipeCell(driver_, *page, move.row, move.col, move.dr, move.dc);
    if (move.fires > 0 && !specialShot_ && !options_.shots.empty() && game_ &&
        game_->movesUsed >= kSpecialShotAfterMoves) {
        // The first special or piece set off is caught in the middle of its effect; the
        // frames run are the same as without the picture.
        settleFrames(kSpecialShotFrames);
        if (const char* shot = namedShot("special", specialShot_))
            driver_.saveCurrentFrame(options_.shots + "/" + shot + ".png");
    }
    settle(kSettleSeconds);
    // A swipe that a dialog left on the page swallows costs no move: that is no progress.
    bool progress = true;
    if (Page_play* after = playPageOnStack(); after == page && game_) {
        const PlayState now = read_play_state(*page);
        progress = now.movesLeft != before.movesLeft || running() != "Page_play";
        // The swipe past the last move only opens the out-of-moves page: it is not counted.
        const int used = std::max(0, before.movesLeft) - std::max(0, now.movesLeft);
        if (used > 0) game_->movesUsed += used;
        const int specials = specialsOn(now);
        if (specials > game_->specialsOnBoard)
            game_->specialsMade += specials - game_->specialsOnBoard;
        game_->specialsOnBoard = specials;
    } else if (game_ && before.movesLeft > 0) {
        ++game_->movesUsed;  // the move that ended the game
    }
    if (progress) progressFrame_ = driver_.framesStepped();
    return true;
}

void PlayerBot::saveShot(const char* what) {
    if (options_.shots.empty()) return;
    char name[64];
    std::snprintf(name, sizeof name, "/level-%03d-%s.png", level_, what);
    driver_.saveCurrentFrame(options_.shots + name);
}

const char* PlayerBot::namedShot(const char* name, bool& taken) const {
    if (options_.shots.empty() || taken) return nullptr;
    taken = true;
    return name;
}

bool PlayerBot::reachForProp() {
    Page_play* page = playPageOnStack();
    if (!game_ || !page || !page->board) return false;
    const PlayState board = read_play_state(*page);
    if (game_->propMoves == board.movesLeft) return false;  // once at each count of moves
    int32_t* counts = &PageData::intField(PageData::kItemCount);
    PropSituation s;
    for (size_t k = 0; k < s.counts.size(); ++k) s.counts[k] = counts[k];
    s.unlocked = PageData::intField(PageData::kUnlockedItems);
    s.coins = PageData::intField(PageData::kCoins);
    s.goal = game_->goal;
    s.target = game_->target;
    s.usedThisGame = game_->propsUsed;
    s.piecePending = !page->pendingProps.empty();
    for (int i = 0; i < board.boardSize * board.boardSize; ++i)
        if (board.propMark[static_cast<size_t>(i)] > 0) s.piecePending = true;
    const PropChoice choice = choose_bot_prop(board, s);
    if (choice.act == PropChoice::Act::None) return false;
    game_->propMoves = board.movesLeft;
    const int k = choice.item;
    const std::string button = "#" + std::to_string(Page_store::kTagItem + k);
    if (choice.act == PropChoice::Act::Tap) {
        // A prop counts as used once the record holds one fewer: its piece is on its way.
        const int before = counts[k];
        if (!press(button.c_str()))
            std::fprintf(stderr, "pomaria: the bot: the prop bar has no item %d to tap\n", k);
        if (counts[k] == before - 1) {
            ++game_->propsUsed;
            ++propsUsed_;
        }
        return true;
    }
    // Buying: a locked item is unlocked on the play page and its notice closed; the item, open
    // with none left, then opens the shop on itself. (The notice's own shop button is not
    // used: after it the page's unlock handler runs again every frame.)
    shopErrand_ = k;
    if (!press(button.c_str())) {
        shopErrand_ = -1;
        std::fprintf(stderr, "pomaria: the bot: the prop bar has no item %d to buy\n", k);
        return true;
    }
    if ((s.unlocked >> k & 1) == 0 &&
        (!press("p28-04.png1") || (PageData::intField(PageData::kUnlockedItems) >> k & 1) == 0 ||
         !press("p28-01.png1") || !press(button.c_str()))) {
        shopErrand_ = -1;
        fail("the play page's unlock offer for item " + std::to_string(k) +
             " did not open the shop");
    }
    return true;
}

void PlayerBot::visitShop() {
    const int k = shopErrand_;
    shopErrand_ = -1;
    if (k == 0) {
        // The lives panel, opened from the no-lives page.
        int32_t& lives = PageData::intField(PageData::kItemCount);
        const int before = lives;
        if (PageData::intField(PageData::kGems) >= Page_store::kLivesPrice &&
            press("p20-04.png1") && lives > before)
            livesBought_ += lives - before;
    } else if (k > 0) {
        const int before = (&PageData::intField(PageData::kItemCount))[k];
        if (PageData::intField(PageData::kCoins) >= kPropPackPrice) press("#10");
        if ((&PageData::intField(PageData::kItemCount))[k] != before + kPropPack)
            std::fprintf(stderr, "pomaria: the bot: the shop did not sell a pack of item %d\n", k);
        else if (game_)
            game_->propMoves = -1;  // the prop bought is tapped at once
    }
    // The panel's close button leads back where the shop came from.
    if (!press("p10-02.png1")) fail("the shop has no close button");
}

void PlayerBot::buyLives() {
    if (PageData::intField(PageData::kGems) < Page_store::kLivesPrice) return;
    shopErrand_ = 0;
    if (!press("p17-03.png1")) shopErrand_ = -1;
}

int PlayerBot::run() {
    const auto realStart = std::chrono::steady_clock::now();
    progressFrame_ = driver_.framesStepped();
    while (passed_ < options_.levels && failure_.empty()) {
        if (driver_.hasEnded()) {
            fail("the game has ended");
            break;
        }
        settle(kSettleSeconds);
        if (driver_.framesStepped() - progressFrame_ > kNoProgressSeconds * kFps) {
            fail("no game went on for " + std::to_string(static_cast<int>(kNoProgressSeconds)) +
                 " s");
            break;
        }
        const std::string name = running();
        if (name == "Page_main") {
            // The title is pictured once its start button has flown in.
            if (!press("p1-03.png1", namedShot("title", titleShot_)))
                fail("the title has no start button");
        } else if (name == "Page_level") {
            // The map may light its levels a moment after it opens: look again a second later.
            const std::string tag = "#" + std::to_string(level_);
            if (++mapLooks_ > kMapLooks) {
                fail("the map does not open level " + std::to_string(level_) +
                     " (no button, or it is locked)");
            } else if (!press(tag.c_str(),
                              level_ > options_.from ? namedShot("map", mapShot_) : nullptr) ||
                       running() == "Page_level") {
                driver_.stepFrames(kFps);
            }
        } else if (name == "Page_Initin") {
            mapLooks_ = 0;
            if (!press("p11-02.png1")) fail("the level's intro has no play button");
        } else if (name == "Page_play") {
            if (!game_) {
                startGame();
                progressFrame_ = driver_.framesStepped();
                stuckFrames_ = 0;
            }
            if (!isGameSettled(driver_)) {
                // A long cascade (a three-kind board can refill into lines for over a minute)
                // is waited out; the no-progress limit above still bounds it.
                Page_play* page = playPageOnStack();
                if (page && page->isRunning() && page->isResolving()) continue;
                // A page that takes no touch and has nothing left to do is a fault in the game:
                // said loudly, then the game is given up and played again from the pause page
                // (no life is spent there).
                std::fprintf(stderr,
                             "pomaria: the bot: FAULT: the play page of level %d takes no touch "
                             "and has no move left to resolve; it is played again\n",
                             level_);
                if (!press("p5-08.png1") || running() != "Page_Pause" || !press("p12-03.png1")) {
                    fail("level " + std::to_string(level_) +
                         " takes no touch and cannot be played again");
                    break;
                }
                endGame(false, 0);
                ++attempts_;
                continue;
            }
            if (!reachForProp()) playMove();
        } else if (name == "Page_calculation") {
            // The result page: the level is passed (by play, or by gems after losing).
            if (game_) {
                // The stars fly in one second apart after half a second: the picture shows them.
                driver_.stepFrames(kResultSeconds * kFps);
                saveShot("won");
                endGame(true, game_->stars);
            }
            ++passed_;
            attempts_ = 0;
            progressFrame_ = driver_.framesStepped();
            if (passed_ >= options_.levels) break;
            if (!press("p14-03.png1")) fail("the result page has no next button");
            ++level_;
        } else if (name == "Page_Life") {
            const int mode = PageData::intField(PageData::kLifeDialogMode);
            const int gems = PageData::intField(PageData::kGems);
            if (mode == Page_Life::kModeOutOfMoves) {
                if (gems >= kMovesPrice && press("p15-02.png1")) continue;
                if (!press("p15-03.png1")) fail("the out-of-moves page has no way on");
            } else if (mode == Page_Life::kModeLost) {
                if (game_) {
                    saveShot("lost");
                    endGame(false, 0);
                    ++attempts_;
                }
                progressFrame_ = driver_.framesStepped();
                if (attempts_ >= kAttemptsBeforePass && gems >= kPassPrice && press("p16-05.png1"))
                    continue;
                if (!press("p16-06.png1")) fail("the lost page has no try-again button");
            } else {
                // No lives: bought in the shop with gems, or the next one waited for and then
                // back to the map.
                buyLives();
                if (running() != "Page_Life") continue;
                driver_.stepFrames((Page_Life::kSecondsPerLife + 1) * kFps);
                progressFrame_ = driver_.framesStepped();
                if (!press("#2")) fail("the no-lives page has no close button");
            }
        } else if (name == "Page_unlock") {
            // The gift dialog over a settled game: its item is taken and the game goes on.
            if (!press("p28-06.png1")) fail("the gift dialog has no button to take its item");
        } else if (name == "Page_store") {
            visitShop();
        } else if (name == "Page_Pause") {
            if (!press("p12-02.png1")) fail("the pause page has no continue button");
        } else if (!press("p10-02.png1")) {
            // Another dialog (the shop, the unlock gift, help): closed where it can be.
            fail("no way on from the page " + (name.empty() ? std::string("(none)") : name));
        }
    }
    printSummary(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count());
    return failure_.empty() && passed_ >= options_.levels ? 0 : 1;
}

void PlayerBot::printSummary(double realSeconds) {
    std::string stopped = failure_.empty() ? "null" : json_quote(failure_);
    std::fprintf(out_,
                 "{\"summary\":true,\"levels\":%d,\"passed\":%d,\"games\":%d,\"lost\":%d,"
                 "\"stars\":%d,\"propsUsed\":%d,\"livesBought\":%d,\"simulatedSeconds\":%s,"
                 "\"stopped\":%s,\"realSeconds\":%s}\n",
                 options_.levels, passed_, games_, lost_, stars_, propsUsed_, livesBought_,
                 number(static_cast<double>(driver_.framesStepped()) / kFps).c_str(),
                 stopped.c_str(), number(realSeconds).c_str());
    std::fflush(out_);
}

int runBot(const BotOptions& o) {
    std::FILE* out = keepStandardOutput();
    if (!out) return 1;
    useRunFolders(o.shots);
    int status = 1;
    {
        HeadlessGame game(o.frameWidth, o.frameHeight, o.clockStartUs);
        HeadlessDriver& driver = game.driver();
        if (o.render) driver.enableRendering();
        // The recording starts before the first frame, so it holds every input of the run.
        if (game.launched() && game.startRecording(o.record)) {
            PlayerBot bot(driver, out, o);
            status = bot.run();
        }
        if (!game.saveLastFrame(o.shots) || !game.finishRecording()) status = 1;
        std::fprintf(stderr, "pomaria: %s\n", driver.memoryReport().c_str());
    }
    std::fclose(out);
    return status;
}

}  // namespace pomaria::host
