// The play page: one level of the match-3 game. It owns the board model and the per-cell
// arrays that travel with the fruits, lays the board out in the middle of the screen, turns a
// swipe into a move and runs the fixed chain that resolves it: exchange, scoring, specials,
// props, removal, falls and refill, cascades until the board is quiet. Engine thread only.
//
// Cells are numbered cell = row x boardSize + column, row 0 at the top; the fruit sprite of a
// cell is the boardLayer child tagged with the cell number. Per-cell arrays hold 81 entries and
// use the first boardSize x boardSize. The members are public: the other play steps, the shop
// (through PageData::shareData2) and the scripted run read and write them by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board/Page_boardData.h"
#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/core/layer.h"

namespace trellis {
class LabelBMFont;
class Node;
class Sprite;
}  // namespace trellis

class ZenLayerRect;
class ZenMenu;
class ZenScene;
class ZenScrollView;

/// A score entry: a cell and a value counted in cells; it is worth value x scoreFactor x 60.
struct _PageScore {
    int32_t cell = 0;
    int32_t value = 0;
};

class Page_play : public trellis::Layer {
public:
    /// Cells of the per-cell arrays (a 9 x 9 board).
    static constexpr int kCells = 81;
    /// Points of one cell of a score entry (times scoreFactor).
    static constexpr int kPointsPerCell = 60;

    /// Children of hudLayer by tag.
    enum HudTag : int {
        kTagBackground = 200,
        kTagHudPanel = 201,
        kTagBoardBacking = 203,
        kTagPropBacking = 204,
        kTagExtraItemFrame = 212,
        kTagMovesLabel = 555,
        kTagTargetLabel = 666,
        kTagScoreLabel = 777,
        kTagCoinsLabel = 111,
        kTagGemsLabel = 99,
        kTagMapButton = 214,
        kTagPauseButton = 215,
        kTagSoundButton = 216,
        kTagSoundOffMark = 2170,
        kTagShareButton = 218,
        kTagProgressBar = 219,
        kTagStar1 = 88,
        kTagStar2 = 888,
        kTagStar3 = 8888,
        kTagMoreAppsButton = 220,
    };
    /// Children of boardLayer and of the page that are not fruit sprites.
    enum BoardTag : int {
        kTagMarkerA = 100,      ///< swap marker over the touched cell
        kTagMarkerB = 101,      ///< swap marker over its neighbour
        kTagMarkerEdge = 102,   ///< swap marker on the shared edge
        kTagScorePopup = 201,   ///< every score popup carries it
        kTagEffect = 500,       ///< removal particles
        kTagDeadNotice = 1200,  ///< the page's "no more moves" notice
        kTagBeam = 90000,       ///< a special's beam (the horizontal one of a cross)
        kTagBeam2 = 90001,      ///< the vertical beam of a cross
    };
    /// Children of the page and of the prop bar used by the props.
    enum PropTag : int {
        kTagUnlockOffer = 5,       ///< the page's unlock offer (a veil)
        kTagUnlockNotice = 88888,  ///< the page's unlocked notice
        kTagPropBarClip = 10000,   ///< the page's clip layer of the prop bar
        kTagPriceLabel = 40,       ///< the price on the unlock offer
        kTagBarButton = 1000,      ///< + k: bar item k's button
        kTagBarLock = 2000,        ///< + k: bar item k's lock
        kTagBarCount = 5000,       ///< + k: the count of bar item k (k = 0 to 4)
        kTagExtraButton = 511,     ///< + k: extra item k's button above the board (k = 0, 1)
        kTagExtraCount = 513,      ///< + k: its count
    };
    /// Bar items: lives, the four prop pieces, double score, reshuffle.
    static constexpr int kBarItems = 7;
    /// Coins an item's unlock costs.
    static constexpr int kUnlockPrice = 10;

    /// The page factory: a new page of the current level, built, in its scene "Page_play"
    /// (autoreleased); back-key delivery is off.
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();
    /// The play page a scene shows, or null when it shows another page.
    static Page_play* of(ZenScene* scene);

    /// Test-facing hook: while set, every page built afterwards is handed to preset right
    /// after its board is generated and its ice placed, before squares, ice sprites or fruits
    /// are made from them, so that a test can play on a chosen board (kinds, holes, ice).
    /// Null removes the hook.
    static void setBoardPreset(std::function<void(Page_play&)> preset);

    // ----- setup and layout -----
    /// Builds the page: members, board, HUD, board area, timers, drop-in and banner. True.
    bool init();
    /// The cell size: the content size of "p7-01.png1".
    trellis::Size GetSMallSize() const;
    /// The top-left corner of a 9 x 9 board: board centre + (-4.5 w, +4.5 h).
    trellis::Vec2 GetNaccTopSize() const;
    /// The centre (x0, y0) of the top-left cell of this board.
    trellis::Vec2 GetTopSize() const;
    /// The centre of a cell, in design points.
    trellis::Vec2 cellCentre(int row, int col) const;
    /// Lays out a square under every cell that is not a hole, and the ice.
    void AddBgsquare(int count, trellis::Node* panel, trellis::Node* layer);
    /// The first drop-in: every fruit falls in from three cells above its own.
    void Zenload();
    /// The ready-go banner.
    void BeginTo();
    /// Plays "Cascade1.wav" while sound is on.
    void SoundFull();
    /// Plays "IllegalMove.wav" while sound is on.
    void SoundMunsic();
    /// Removes the node given as data from the page.
    void Visible(trellis::Node* node, void* data);
    /// Removes the node given as data from boardLayer.
    void Visible1(trellis::Node* node, void* data);
    /// Does nothing; returns 0.
    int LoadModel();

    void onEnter() override;
    void onExit() override;
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;

    // ----- touch selection and swapping -----
    bool onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchMoved(trellis::Touch* touch, trellis::TouchEvent* event) override;
    /// The exchange of the touched cell and its neighbour: the first step of the move chain.
    void Swap_posCall();
    /// Sets the node's tag to the integer carried by tag (a fruit's tag follows its cell).
    void SwapbtoaFunn(trellis::Node* node, void* tag);
    /// Removes the three swap markers from boardLayer.
    void setVisable();

    // ----- match resolution, cascade and refill -----
    /// Starts the removal effect of every marked cell.
    void RemoveCall();
    /// The refill pass: popups, falls past holes, new fruits from above.
    void SerialElimination();
    /// One fall or drop has ended; the settle step runs when the last one ends. (Named apart
    /// from the design's "release" so that it cannot hide the reference count's release.)
    void releaseFalling();
    /// One more fall or drop in flight (the design's "retain", named apart likewise).
    void retainFalling();
    /// The dead-board test (every 9 s): a board without a possible move is reshuffled.
    void check(float dt);
    /// Removes the dead-board notice and reshuffles.
    void HideElves();
    /// The reshuffle: new kinds everywhere, holes and ice kept, specials and props dropped.
    void Refreshboard();
    /// The creation pass of special fruits.
    void getTagCALL();
    /// The creation pass, then the firing pass.
    void getNowTagCALL();
    /// The firing pass.
    void clearTagCALL();
    /// The joint firing of two swapped specials.
    void deleteCall();

    // ----- scoring -----
    /// Adds a score entry for every line of marked cells.
    void addScore();
    /// Adds the entry of a special or prop swap.
    void SwapScore();
    /// Shows one entry as a floating "+points" and adds its points to score.
    void showScore(const _PageScore& entry);
    /// Number of board cells whose previewMark is 1.
    int scanSize() const;

    // ----- special fruits -----
    /// The creation pass: runs of four to seven marked cells leave a special.
    void InsertUpgrade();
    /// The firing pass: specials in runs of three or more marked cells fire their pattern.
    void Propseliminate();
    /// Joint firing of two swapped specials of one level; 1 when it fired.
    int DoubleEliminate();
    /// Clear pattern: a row.
    void PremoveLine(int row);
    /// Clear pattern: a column.
    void PremoveColumn(int column);
    /// Clear pattern: the 3 x 3 block around a cell, shifted inward at the edges.
    void PremoveBomb(int cell);
    /// Clear pattern: a row and a column.
    void PremoveCross(int row, int column);
    /// Clear pattern: every fruit of one cell's kind.
    void PremoveCrossSimilar(int cell);
    /// The removal effect of one cell (its fruit sprite leaves the board).
    void Effect(trellis::Node* node, void* cell);
    /// Removes the beam tagged 90000 from boardLayer.
    void Hidelight();
    /// Removes the beam tagged 90001 from boardLayer.
    void Hidelight2();
    /// Appends every cell holding a special to glowCells, row by row.
    void scanProp();
    /// The glow of the specials on the board (every 5 s).
    void TimeCallFun(float dt);
    /// Raises the fruit of a cell by one special level (a colour special stays), its new
    /// picture at position.
    void Upgradeprop(int row, int column, trellis::Vec2 position);
    /// The drawing of an upgrade: the new picture at position and a flash over it.
    void addUpgradeprop(int row, int column, trellis::Vec2 position);

    // ----- props -----
    /// Builds the prop bar over its backing picture.
    void LoadProp(trellis::Node* panel, trellis::Node* layer, trellis::Node* backing);
    /// Shows the extra-item buttons and refreshes the bar's counts.
    void addProcess();
    /// The prop step of the move chain: fires the prop pieces of the two swapped cells.
    void EliminateBuyProps();
    /// Handler of every bar button: queues a prop piece, opens the shop or offers the unlock.
    void isUnlock(ZenMenu* button);
    /// Handler of the unlock offer's button: ten coins unlock the item last tapped.
    void UnlockValue(ZenMenu* button);
    /// Places an unlocked item's picture on the notice's panel.
    void AddUnlockSp(const char* picture, trellis::Node* panel, trellis::Node* layer);
    /// Removes the unlock offer and the unlocked notice.
    void CloseChild(ZenMenu* button);
    /// Removes the offer and the notice, then opens the shop.
    void UnclockShop(ZenMenu* button);
    /// Opens the shop over the page; with no button, focused on the bar item last tapped.
    void Shop(ZenMenu* button);
    /// Handler of the two extra-item buttons: double score, reshuffle.
    void removePross1(ZenMenu* button);
    /// Removes the lock of bar item k (child 2000 + k of the bar's content; the unlock page
    /// calls it).
    void removeLock(int k);

    // ----- goals, moves and level end -----
    /// The end test after a move and after a settled board.
    void PassLevel();
    /// One tick of the bonus countdown: a move less, until none is left.
    void TimeCallFun2(float dt);
    /// One clearing step of the bonus phase: a whole fruit kind vanishes.
    void endSel();
    /// 1 when no cell of the board has ice left, else 0.
    int isIce() const;
    /// Writes coins and gems into their labels.
    void UpdataG();
    /// A score popup has finished: removes one popup and shows the score.
    void hidden();
    /// Updates the progress bar and the stars.
    void ModProgress();
    /// Places the ice of an ice level.
    void Randice();
    /// Back to the level map.
    void goToIndex(ZenMenu* button);
    /// Pause.
    void stopGame(ZenMenu* button);
    /// Sound on or off.
    void Sound(ZenMenu* button);
    /// Share a screenshot.
    void Shared(ZenMenu* button);
    /// The more-apps wall.
    void MoreApp(ZenMenu* button);

    /// True while the page waits for the player: selection and touch delivery are on, no fall
    /// is in flight and no step of a move (or of the opening) is pending on the page.
    bool isWaitingForPlayer() const;
    /// True while a move, its cascade or the bonus phase is under way: a fall is in flight or
    /// a step of it is pending on the page (a reshuffle waiting for the board does not count).
    /// A page that is neither waiting for the player nor resolving will not take touches again.
    bool isResolving() const;

    /// Asks for the unlock dialog over the page (the one-in-51 chance of a settled board).
    void showUnlockDialog();
    /// Times the gift dialog was pushed since the page was built (diagnostics for tests).
    int unlockOffers() const { return unlockOffers_; }

    // ----- members, in the order of the page's design -----
    std::unique_ptr<Page_boardData> board;            ///< the logical board (owned)
    trellis::RefPtr<trellis::Layer> hudLayer;         ///< the display (page z 0)
    trellis::RefPtr<trellis::Sprite> hudPanel;        ///< top panel "p5-02.png1"
    trellis::RefPtr<trellis::Sprite> extraItemFrame;  ///< "p8-02.png1"
    int lastBarTag = 0;                               ///< tag of the prop-bar button last tapped
    bool ignoreMove = false;                          ///< the current touch began on a hole
    trellis::Vec2 posA;                               ///< centre of the touched cell
    int rowA = 0, colA = 0;
    trellis::Vec2 posB;  ///< centre of the neighbour cell of a swipe
    int rowB = 0, colB = 0;
    bool swapStarted = false;                     ///< the current swipe reached a neighbour
    int fallingCount = 0;                         ///< fall and drop animations in flight
    trellis::RefPtr<trellis::Sprite> background;  ///< "p5-01.png"; anchors the board
    int32_t specialLevel[kCells] = {};            ///< 1 ordinary, 2 line, 3 bomb, 4 cross, 5 colour
    int32_t propMark[kCells] = {};                ///< prop piece marker
    int32_t effectKind[kCells] = {};              ///< removal effect
    int32_t iceLayers[kCells] = {};               ///< ice layers, 0 to 2
    int32_t previewMark[kCells] = {};             ///< cells a pattern would clear (scoring)
    std::vector<int> pendingProps;                ///< prop kinds waiting for the next refill
    std::vector<int> glowCells;                   ///< specials to glow
    trellis::RefPtr<ZenLayerRect> propBarClip;    ///< the prop bar's clip layer
    trellis::RefPtr<ZenScrollView> propBar;       ///< the prop bar's scroll view
    trellis::RefPtr<trellis::Layer> boardLayer;   ///< fruits (z 3), squares (z 2), popups, effects
    trellis::RefPtr<trellis::Layer> iceLayer;     ///< ice sprites (tag = cell), page z 4
    bool inputEnabled = true;                     ///< touches may select cells
    bool previewMode = false;                     ///< clear patterns only set previewMark
    std::vector<_PageScore> scorePopups;          ///< entries waiting for the next refill
    bool firstRefill = false;                     ///< the next new fruit may be a prop piece
    int scoreGroups = 0;                          ///< popups shown since the last swap
    int score = 0;
    int scoreFactor = 1;  ///< 1, or 2 after the double-score item
    int boardSize = 6;    ///< n, 6 to 9
    int stars = 0;
    bool starPending[3] = {true, true, true};
    bool bonusPhase = false;

    Page_play();
    ~Page_play() override;

private:
    void resetMembers();
    void buildHud();
    void buildLevelBadge();
    void buildBoardArea();
    void buildButtons();
    ZenMenu* addButton(const char* frame, void (Page_play::*handler)(ZenMenu*), const char* name,
                       int tag);
    void buildProgressBar();
    /// The level being played, 1 to 105.
    static int level();
    /// Fruit kinds of the level's generated boards and refills.
    int kindCount() const;
    bool isHole(int row, int col) const {
        return board->getRefCount(row, col) == Page_boardData::kHole;
    }
    bool isFruit(int row, int col) const {
        return board->getRefCount(row, col) == Page_boardData::kFruit;
    }
    bool isMarked(int row, int col) const {
        return board->getRefCount(row, col) == Page_boardData::kMarked;
    }
    trellis::Node* fruitAt(int cell) const;
    trellis::Sprite* addFruitSprite(int kind, int row, int col, trellis::Vec2 start);
    void setLabel(int tag, int value);
    void runMoveChain(bool left);
    void praise();
    int previewRun(bool vertical, int fixed, int from, int to);
    /// The first and last row (vertical) or column of a run of marked cells.
    struct MarkedRun {
        int first, last;
    };
    MarkedRun markedRun(int row, int col, bool vertical) const;
    bool runHoldsSpecial(int row, int col, bool vertical, MarkedRun run) const;
    void makeSpecial(int row, int col, bool vertical, MarkedRun run);
    void fireRun(int row, int col, bool vertical, MarkedRun run);
    /// The clear step of every pattern on one cell.
    void clearCell(int row, int col);
    void addBeam(bool horizontal, const char* state, trellis::Vec2 position, float scale, int tag);
    void addBarCounts();
    void showUnlockOffer();
    trellis::Node* barContent() const;

    /// The wait of a due reshuffle for the board to settle: one more look.
    void retryReshuffle();

    int unlockOffers_ = 0;
    int reshuffleWaits_ = 0;  ///< reshuffle waits pending on the page (no step of a move)
};
