// The play page on boards chosen by the tests, driven by real touches through the headless
// driver on the virtual clock: the geometry, the swipe test, the exchange and its swing-back,
// removal, falls, refill and cascades, the settle step, the dead-board reshuffle and scoring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "layout/ZenLayerRect.h"
#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "pages/Page_Life.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "support/page_fixture.h"
#include "support/zen_init.h"
#include "support/zen_random.h"
#include "trellis/base/clock.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/services/audio_engine.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace {

using trellis::Vec2;

using pomaria::testing::filler;
using pomaria::testing::kCell;
using pomaria::testing::Rows;
using pomaria::testing::rowThreeLine;

// 0 over 0 at the top of column 0 with a 0 right of (2, 0): swiping (2, 1) left makes a line
// of three at the top of the column.
Rows columnTopLine() {
    // Each character is the kind of a fruit. The swap brings the 0 from (2, 1) to (2, 0), under
    // the two at (0, 0) and (1, 0), so no fruit stands above the line to fall into its place.
    Rows rows = filler(6);
    rows[0][0] = rows[1][0] = rows[2][1] = '0';
    return rows;
}

// Opens play pages on known boards and reads the board behind them. Cells are numbered row by row
// from the top left, as row * n + column, and that number is also the tag of the fruit's sprite.
class PlayPage : public pomaria::testing::PageFixture {
protected:
    PlayPage() : PageFixture("play-page", "play.plist") {}
    void SetUp() override {
        PageFixture::SetUp();
        if (IsSkipped()) return;
        // The tests judge many steps by the effects played, so sound has to be on; the tests of
        // silence switch it off themselves.
        PageData::byteField(PageData::kSoundOn) = 1;
        PageData::intField(PageData::kUnlockedItems) = 0x7F;  // no unlock chance unless asked
    }

    // Opens level L with side n on the given board (null: the generated one) and runs the
    // first frame; the page is then on the stage.
    Page_play* open(int level, int n, const Rows* rows = nullptr,
                    std::function<void(Page_play&)> extra = nullptr) {
        // The level gets 20 moves. extra works on the page before its board is drawn, so ice or
        // holes set there appear as if the level had come with them.
        return openPlay(level, n, 20, 1, rows, std::move(extra));
    }
    // Opens a page and lets the drop-in and the banner finish.
    Page_play* openSettled(int level, int n, const Rows& rows) {
        return settleOpening(open(level, n, &rows));
    }

    // A hole is told by its mark and not by its kind, so a hole still has a kind that can be read
    // here.
    static int kindAt(Page_play& page, int row, int col) {
        return page.board->cells[row][col].kind;
    }
    static int markAt(Page_play& page, int row, int col) {
        return page.board->cells[row][col].mark;
    }
    // The board after swapping two cells and marking its lines: how many cells are marked.
    static int markedAfterSwap(const Page_play& page, int r1, int c1, int r2, int c2) {
        // Works on a copy, so the running game is not touched. The result states what a swap would
        // do: 0 means that no line forms and the swap swings back, 3 means one line of three.
        // Tests assert it before they swipe.
        Page_boardData copy = *page.board;
        copy.Swap(r1, c1, r2, c2);
        copy.EliminateTag();
        int marked = 0;
        for (int r = 0; r < page.boardSize; ++r)
            for (int c = 0; c < page.boardSize; ++c)
                marked += copy.cells[r][c].mark == Page_boardData::kMarked;
        return marked;
    }
};

// ----- setup and layout -----

struct KindsCase {
    int level;
    int kinds;
};

class KindsPerLevel : public PlayPage, public testing::WithParamInterface<KindsCase> {};

// The kinds of a generated board grow by one after each thirty levels, as (level - 1) / 30 + 3:
// level 30 gives 3, level 31 gives 4 and level 91 gives 6.
TEST_P(KindsPerLevel, GeneratedBoardUsesTheLevelsKinds) {
    Page_play* page = open(GetParam().level, 6);
    std::set<int> kinds;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) kinds.insert(kindAt(*page, r, c));
    EXPECT_EQ(static_cast<int>(kinds.size()), GetParam().kinds);
    // The number of kinds and the highest one together prove that the board uses exactly the kinds
    // 0 to kinds - 1, with none left out.
    EXPECT_EQ(*kinds.rbegin(), GetParam().kinds - 1);
    EXPECT_EQ(page->board->Checkboard(), 1);
    // 1 means that the player can make a move; the dead pattern in the reshuffle tests gives 0.
    EXPECT_EQ(page->board->checkDeathLock(), 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, KindsPerLevel,
                         testing::Values(KindsCase{1, 3}, KindsCase{30, 3}, KindsCase{31, 4},
                                         KindsCase{61, 5}, KindsCase{91, 6}, KindsCase{105, 6}),
                         [](const testing::TestParamInfo<KindsCase>& p) {
                             return "level" + std::to_string(p.param.level);
                         });

// The board is centred on (384, 569), so its first centre lies (n - 1) / 2 cells to the left and
// above: 2.5 cells for side 6 and 4 for side 9.
struct CornerCase {
    int n;
    float cellsLeft;  // top-left centre = (384 - cellsLeft w, 569 + cellsLeft h)
};

class TopLeftCell : public PlayPage, public testing::WithParamInterface<CornerCase> {};

TEST_P(TopLeftCell, CentreAndDropIn) {
    const int n = GetParam().n;
    Rows rows = filler(n);
    Page_play* page = open(91, n, &rows);
    const Vec2 expected(384.f - GetParam().cellsLeft * kCell, 569.f + GetParam().cellsLeft * kCell);
    EXPECT_FLOAT_EQ(page->GetTopSize().x, expected.x);
    EXPECT_FLOAT_EQ(page->GetTopSize().y, expected.y);
    EXPECT_EQ(page->GetSMallSize(), (trellis::Size{kCell, kCell}));
    // Only the board's cells show: the fruits dropping in are clipped until they enter it.
    auto* clip = dynamic_cast<ZenLayerRect*>(page->boardLayer->parent());
    ASSERT_NE(clip, nullptr);
    const trellis::Rect shown = clip->getVisibleRect();
    // The centres lie half a cell inside the edge. y grows upwards, so the lower edge is n - 1
    // rows below the first centre and half a cell more.
    EXPECT_FLOAT_EQ(shown.origin.x, expected.x - kCell / 2);
    EXPECT_FLOAT_EQ(shown.origin.y, expected.y - (n - 1) * kCell - kCell / 2);
    EXPECT_FLOAT_EQ(shown.size.width, n * kCell);
    EXPECT_FLOAT_EQ(shown.size.height, n * kCell);

    // The fruits start three cells above their own and land 0.9 s after the 0.5 s delay, each
    // with "Cascade1.wav".
    driver_->advance(0.55);
    // At 0.55 s the delay has just ended and the fruit has hardly moved, so it is still more than
    // 2.5 of its 3 cells above its place.
    trellis::Node* first = page->boardLayer->findChildByTag(0);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->position().y, expected.y + 2.5f * kCell);
    EXPECT_FLOAT_EQ(first->position().x, expected.x);
    // This makes 1.5 s in all, just past the landing at 1.4 s.
    driver_->advance(0.95);
    EXPECT_FLOAT_EQ(first->position().y, expected.y);
    trellis::Node* last = page->boardLayer->findChildByTag(n * n - 1);
    ASSERT_NE(last, nullptr);
    // The last tag belongs to the lower right cell, which lies n - 1 cells to the right of and
    // below the first one. Checking both corners pins the whole grid.
    EXPECT_EQ(last->position(), page->cellCentre(n - 1, n - 1));
    EXPECT_EQ(last->position(), expected + Vec2((n - 1) * kCell, -(n - 1) * kCell));
    EXPECT_EQ(count(effects(), "Cascade1.wav"), n * n);
}

INSTANTIATE_TEST_SUITE_P(Sides, TopLeftCell,
                         testing::Values(CornerCase{6, 2.5f}, CornerCase{7, 3.f},
                                         CornerCase{8, 3.5f}, CornerCase{9, 4.f}),
                         [](const testing::TestParamInfo<CornerCase>& p) {
                             return "side" + std::to_string(p.param.n);
                         });

// The holes are at (0, 2) and (5, 4), which are the cells 2 and 34. Of the 36 cells 34 are left,
// and each of those gets one square.
TEST_F(PlayPage, HolesGetNoSquareNoFruitAndNoIce) {
    Rows rows = filler(6);
    rows[0][2] = '#';
    rows[5][4] = '#';
    Page_play* page = open(91, 6, &rows, [](Page_play& p) {
        p.iceLayers[0 * 6 + 2] = 2;  // ice on a hole is never drawn
        p.iceLayers[1 * 6 + 1] = 2;
        p.iceLayers[3 * 6 + 3] = 1;
    });
    driver_->advance(1.5);
    int squares = 0;
    for (trellis::Node* child : page->boardLayer->children())
        if (shows(child, "p7-01.png1")) ++squares;
    EXPECT_EQ(squares, 34);
    EXPECT_EQ(page->boardLayer->findChildByTag(2), nullptr);
    EXPECT_EQ(page->boardLayer->findChildByTag(34), nullptr);
    EXPECT_NE(page->boardLayer->findChildByTag(3), nullptr);
    EXPECT_EQ(page->iceLayer->findChildByTag(2), nullptr);
    // Two layers of ice and one layer have different pictures. Cell 7 is (1, 1) with two layers
    // and cell 21 is (3, 3) with one.
    EXPECT_TRUE(shows(page->iceLayer->findChildByTag(7), "p7-14.png1"));
    EXPECT_TRUE(shows(page->iceLayer->findChildByTag(21), "p7-15.png1"));
    // The ice asked for on the hole was dropped, so the layer holds just the other two.
    EXPECT_EQ(page->iceLayer->childCount(), 2u);
}

TEST_F(PlayPage, TheFactoryBuildsThePageInItsSceneAndRegistersIt) {
    Rows rows = filler(6);
    Page_play* page = open(91, 6, &rows);
    auto* scene = dynamic_cast<ZenScene*>(driver_->runningScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->getSceneName(), "Page_play");
    EXPECT_EQ(scene->getSceneLayer(), page);
    EXPECT_FALSE(page->isBackKeyEnabled());
    EXPECT_EQ(PageData::shareData2(), page);
    EXPECT_EQ(PageData::intField(PageData::kMovesLeft), 20);

    // The clone is a new page of the same level; the registration follows the newest page and
    // is withdrawn when that page goes.
    trellis::RefPtr<ZenScene> clone(scene->cloneScene());
    Page_play* second = Page_play::of(clone.get());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, page);
    EXPECT_EQ(second->boardSize, 6);
    EXPECT_EQ(PageData::shareData2(), second);
    clone->cleanup();  // what the director does with a scene it drops: timers and actions go
    clone = trellis::RefPtr<ZenScene>();
    driver_->stepFrame();
    // The registration ends with the newest page and is not handed back to the first one, although
    // that page is still running.
    EXPECT_EQ(PageData::shareData2(), nullptr);
}

TEST_F(PlayPage, WithSoundOffTheSoundButtonShowsItsMark) {
    Rows rows = filler(6);
    Page_play* page = open(91, 6, &rows);
    EXPECT_EQ(page->hudLayer->findChildByTag(Page_play::kTagSoundOffMark), nullptr);
    // The old driver must be gone before the next one is built. Assigning the new one directly
    // would create it while the first still exists.
    driver_.reset();
    driver_ = std::make_unique<pomaria::host::HeadlessDriver>();
    // The mark is placed while the page is being built, so the setting has to be in the record
    // before open().
    PageData::byteField(PageData::kSoundOn) = 0;
    page = open(91, 6, &rows);
    trellis::Node* mark = page->hudLayer->findChildByTag(Page_play::kTagSoundOffMark);
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(shows(mark, "p5-09.png1"));
    // The mark has a picture of its own but stands where the layout puts the button, p5-10.png1.
    EXPECT_EQ(mark->position(), zen_pos(zen_point_of("p5-10.png1")));
    EXPECT_EQ(mark->zOrder(), 11);
}

TEST_F(PlayPage, ReadyGoBannerPlaysAtOneAndAHalfSecondsAndLeaves) {
    Rows rows = filler(6);
    Page_play* page = open(91, 6, &rows);
    // The looks at about 1.4 s and 1.6 s bracket the moment when the banner appears.
    driver_->advance(1.4);
    EXPECT_EQ(count(effects(), "ReadyGo.wav"), 0);
    driver_->advance(0.2);
    EXPECT_EQ(count(effects(), "ReadyGo.wav"), 1);
    // The children are counted while the banner is up. One fewer at about 4.2 s shows that it has
    // removed itself and left nothing behind.
    const size_t withBanner = page->childCount();
    driver_->advance(2.6);
    EXPECT_EQ(page->childCount(), withBanner - 1);
}

// ----- touch selection and swapping -----

struct SwipeCase {
    const char* name;
    int row, col;      // where the finger goes down
    float dCol, dRow;  // how far it slides, in cells (row down is positive)
    bool counts;       // a move is counted
    // The cell the swap should take as its partner. It is read only in rows where the move counts;
    // in the others it is a filler.
    int rowB, colB;
    // The number of events decides which cells the finger is seen on. With a single one it jumps
    // straight to the end and no cell in between is noticed.
    int steps = 4;  // move events on the way
};

class Swipes : public PlayPage, public testing::WithParamInterface<SwipeCase> {};

TEST_P(Swipes, GateAndDirections) {
    const SwipeCase& c = GetParam();
    Page_play* page = openSettled(91, 6, filler(6));
    const int before = movesLeft();
    swipe(*page, c.row, c.col, c.dCol, c.dRow, c.steps);
    EXPECT_EQ(movesLeft(), before - (c.counts ? 1 : 0));
    // The move is counted and the swap started within the gesture itself, so both can be checked
    // without running the clock.
    EXPECT_EQ(page->swapStarted, c.counts);
    if (c.counts) {
        EXPECT_EQ(page->rowB, c.rowB);
        EXPECT_EQ(page->colB, c.colB);
        EXPECT_EQ(page->posB, page->cellCentre(c.rowB, c.colB));
    }
}

// A swap needs the finger on a direct neighbour. Sliding two cells in four events passes the
// neighbour at the second one, which starts the swap with column 3. The same slide in one event
// lands two cells away and does nothing. 3.5 cells up from row 2 lies above the board.
INSTANTIATE_TEST_SUITE_P(
    Table, Swipes,
    testing::Values(SwipeCase{"left", 2, 2, -1.f, 0.f, true, 2, 1},
                    SwipeCase{"right", 2, 2, 1.f, 0.f, true, 2, 3},
                    SwipeCase{"up", 2, 2, 0.f, -1.f, true, 1, 2},
                    SwipeCase{"down", 2, 2, 0.f, 1.f, true, 3, 2},
                    SwipeCase{"half a cell is not enough", 2, 2, 0.45f, 0.f, false, 0, 0},
                    SwipeCase{"left from the left column", 3, 0, -1.f, 0.f, false, 0, 0},
                    SwipeCase{"right from the right column", 3, 5, 1.f, 0.f, false, 0, 0},
                    SwipeCase{"down from the bottom row", 5, 2, 0.f, 1.f, false, 0, 0},
                    SwipeCase{"up above the top row", 0, 2, 0.f, -1.f, false, 0, 0},
                    SwipeCase{"a jump onto the diagonal neighbour", 2, 2, 1.f, 1.f, false, 0, 0, 1},
                    SwipeCase{"a jump two cells away", 2, 2, 2.f, 0.f, false, 0, 0, 1},
                    SwipeCase{"sliding two cells stops at the first", 2, 2, 2.f, 0.f, true, 2, 3},
                    SwipeCase{"outside the board area", 2, 2, 0.f, -3.5f, false, 0, 0, 1}),
    [](const testing::TestParamInfo<SwipeCase>& p) {
        // GoogleTest takes only letters, digits and underscores in a test name, so the spaces of
        // the readable names are replaced. The cast is needed because std::isalnum is undefined
        // for negative char values.
        std::string name = p.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(PlayPage, SlidingOnAfterASwapNeverStartsASecondOne) {
    Page_play* page = openSettled(91, 6, filler(6));
    const int before = movesLeft();
    const Vec2 from = page->cellCentre(2, 2);
    // The finger goes right, then up, then right again without being lifted. Each step reaches
    // another neighbouring cell, but the partner stays (2, 3) and one move is paid.
    driver_->touchDown(0, from);
    driver_->touchMove(0, from + Vec2(kCell, 0.f));
    driver_->touchMove(0, from + Vec2(kCell, -kCell));
    driver_->touchMove(0, from + Vec2(2 * kCell, -kCell));
    driver_->touchUp(0, from + Vec2(2 * kCell, -kCell));
    EXPECT_EQ(movesLeft(), before - 1);
    EXPECT_EQ(page->colB, 3);
    EXPECT_EQ(page->rowB, 2);
}

TEST_F(PlayPage, ASwipeOntoAHoleKeepsTheMoveAndInput) {
    Rows rows = filler(6);
    rows[0][2] = '#';
    Page_play* page = openSettled(91, 6, rows);
    const int before = movesLeft();
    swipe(*page, 1, 2, 0.f, -1.f);
    // The hole is refused as a partner before the move is counted, so the player loses nothing and
    // input stays on.
    EXPECT_EQ(movesLeft(), before);
    EXPECT_FALSE(page->swapStarted);
    EXPECT_TRUE(page->inputEnabled);
    driver_->advance(1.0);
    EXPECT_EQ(markAt(*page, 0, 2), Page_boardData::kHole);
    EXPECT_EQ(kindAt(*page, 1, 2), rows[1][2] - '0');
}

// The other way round from a swipe onto a hole: here the finger starts on the hole. The second
// move event is counted as a move, but the exchange does not take place, so the hole and the fruit
// below it stay as they were.
TEST_F(PlayPage, ATouchOnAHoleSwallowsTheFirstMoveThenStopsAtTheExchange) {
    Rows rows = filler(6);
    rows[0][3] = '#';
    Page_play* page = openSettled(91, 6, rows);
    const int before = movesLeft();
    const Vec2 from = page->cellCentre(0, 3);
    driver_->touchDown(0, from);
    EXPECT_TRUE(page->ignoreMove);
    driver_->touchMove(0, from + Vec2(0.f, -kCell));  // swallowed
    EXPECT_EQ(movesLeft(), before);
    driver_->touchMove(0, from + Vec2(0.f, -kCell));  // acts on the hole as the touched cell
    driver_->touchUp(0, from + Vec2(0.f, -kCell));
    EXPECT_EQ(movesLeft(), before - 1);
    driver_->advance(0.1);
    EXPECT_EQ(markAt(*page, 0, 3), Page_boardData::kHole);
    EXPECT_EQ(kindAt(*page, 1, 3), rows[1][3] - '0');
    EXPECT_EQ(page->boardLayer->findChildByTag(Page_play::kTagMarkerA), nullptr);
}

TEST_F(PlayPage, AnIllegalSwapCostsAMoveSwingsBackAndGivesInputBackWithTheRefill) {
    Rows rows = filler(6);
    Page_play* page = openSettled(91, 6, rows);
    // Confirms that the swap of (2, 2) and (2, 3) forms no line, without which the test would
    // follow a removal instead.
    ASSERT_EQ(markedAfterSwap(*page, 2, 2, 2, 3), 0);
    // Both sprites are fetched before the swipe because their tags follow them during the
    // exchange. Keeping the pointers makes it possible to check that each one came home with its
    // own tag.
    trellis::Node* a = page->boardLayer->findChildByTag(2 * 6 + 2);
    trellis::Node* b = page->boardLayer->findChildByTag(2 * 6 + 3);
    const int before = movesLeft();
    swipe(*page, 2, 2, 1.f, 0.f);
    EXPECT_EQ(movesLeft(), before - 1);
    EXPECT_FALSE(page->inputEnabled);
    EXPECT_NE(page->boardLayer->findChildByTag(Page_play::kTagMarkerEdge), nullptr);
    // By half a second the fruits are back and the sound has been played, but input stays off
    // until the refill step at about 0.8 s.
    driver_->advance(0.5);
    EXPECT_EQ(kindAt(*page, 2, 2), rows[2][2] - '0');
    EXPECT_EQ(kindAt(*page, 2, 3), rows[2][3] - '0');
    EXPECT_EQ(a->position(), page->cellCentre(2, 2));
    EXPECT_EQ(b->position(), page->cellCentre(2, 3));
    EXPECT_EQ(a->tag(), 2 * 6 + 2);
    EXPECT_EQ(b->tag(), 2 * 6 + 3);
    EXPECT_EQ(count(effects(), "IllegalMove.wav"), 1);
    EXPECT_FALSE(page->inputEnabled);
    driver_->advance(0.4);
    EXPECT_TRUE(page->inputEnabled);
    // The markers of the two cells and the edge must go before the next swipe, which would
    // otherwise find the old ones under the same tags.
    for (int tag : {Page_play::kTagMarkerA, Page_play::kTagMarkerB, Page_play::kTagMarkerEdge})
        EXPECT_EQ(page->boardLayer->findChildByTag(tag), nullptr);
}

TEST_F(PlayPage, WithSoundOffTheSwingBackIsSilent) {
    Page_play* page = openSettled(91, 6, filler(6));
    // The opening's effects are no longer in the list here, so an empty list at the end means that
    // the move itself was silent.
    PageData::byteField(PageData::kSoundOn) = 0;
    swipe(*page, 2, 2, 1.f, 0.f);
    driver_->advance(1.0);
    EXPECT_TRUE(effects().empty());
}

// ----- removal, falls, refill and cascades -----

TEST_F(PlayPage, FruitsFallPastAHoleAndTheHoleStaysEmpty) {
    Rows rows = rowThreeLine();
    // The line forms in row 3 at columns 0 to 2. The hole at (2, 1) stands right above its middle,
    // so the fruits of column 1 have to pass it.
    rows[2][1] = '#';
    Page_play* page = openSettled(91, 6, rows);
    ASSERT_EQ(markedAfterSwap(*page, 4, 2, 3, 2), 3);
    trellis::Node* topOfColumn = page->boardLayer->findChildByTag(1 * 6 + 1);
    swipe(*page, 4, 2, 0.f, -1.f);
    driver_->advance(0.9);  // the refill has started
    // The fruit at (1, 1) falls two rows to (3, 1), past the hole, and the one at (0, 1) falls a
    // single row to (1, 1). The hole keeps its mark.
    EXPECT_EQ(kindAt(*page, 3, 1), rows[1][1] - '0');
    EXPECT_EQ(kindAt(*page, 1, 1), rows[0][1] - '0');
    EXPECT_EQ(markAt(*page, 2, 1), Page_boardData::kHole);
    // The tag names the new cell as soon as the fall begins, while the sprite takes 0.4 s more to
    // be seen there.
    EXPECT_EQ(topOfColumn->tag(), 3 * 6 + 1);
    driver_->advance(0.4);
    EXPECT_EQ(topOfColumn->position(), page->cellCentre(3, 1));
    for (trellis::Node* child : page->boardLayer->children())
        EXPECT_NE(child->position(), page->cellCentre(2, 1)) << "something stands in the hole";
}

TEST_F(PlayPage, ALineAtTheTopOfAColumnIsRefilledFromThreeCellsAbove) {
    Rows rows = columnTopLine();
    Page_play* page = openSettled(91, 6, rows);
    ASSERT_EQ(markedAfterSwap(*page, 2, 1, 2, 0), 3);
    swipe(*page, 2, 1, -1.f, 0.f);
    // The refill pass runs 0.8 s after the exchange.
    int frames = 0;
    while (page->fallingCount == 0 && frames < 60) frames += driver_->stepFrames(1);
    // 0.06 s allows for between three and four frames of 1/60 s either way.
    EXPECT_NEAR(frames / 60.0, 0.8, 0.06);
    ASSERT_EQ(page->fallingCount, 3);
    for (int row = 0; row < 3; ++row) {
        trellis::Node* fruit = page->boardLayer->findChildByTag(row * 6);
        ASSERT_NE(fruit, nullptr);
        const Vec2 home = page->cellCentre(row, 0);
        EXPECT_FLOAT_EQ(fruit->position().x, home.x);
        // Each new fruit starts three cells above its own place, whatever its row, and has moved
        // for no more than a frame.
        EXPECT_GT(fruit->position().y, home.y + 2.5f * kCell) << "row " << row;
        EXPECT_LE(fruit->position().y, home.y + 3.f * kCell) << "row " << row;
    }
    EXPECT_EQ(kindAt(*page, 3, 0), rows[3][0] - '0');  // nothing fell from below
    // The whole pass runs in one instant of the virtual clock; its new fruits still differ.
    const int k0 = kindAt(*page, 0, 0), k1 = kindAt(*page, 1, 0), k2 = kindAt(*page, 2, 0);
    EXPECT_FALSE(k0 == k1 && k1 == k2) << "three new fruits of kind " << k0;
}

TEST_F(PlayPage, OnlyTheFirstNewFruitOfAPassTakesAPendingProp) {
    Rows rows = columnTopLine();
    Page_play* page = openSettled(91, 6, rows);
    // A queued kind waits for the next refill. 8 lies above the ordinary kinds 0 to 5 of level 91,
    // so it cannot come from the usual draw.
    page->pendingProps = {8};
    swipe(*page, 2, 1, -1.f, 0.f);
    driver_->advance(0.85);
    // Of the three empty cells the lowest, (2, 0), takes the prop: a column is filled from the
    // bottom up. The two above it get ordinary fruits and no marker.
    EXPECT_EQ(kindAt(*page, 2, 0), 8);
    EXPECT_EQ(page->propMark[2 * 6], 2);
    EXPECT_TRUE(shows(page->boardLayer->findChildByTag(2 * 6), "p8-05.png1"));
    EXPECT_LT(kindAt(*page, 1, 0), 6);
    EXPECT_LT(kindAt(*page, 0, 0), 6);
    EXPECT_EQ(page->propMark[1 * 6], 0);
    EXPECT_EQ(page->propMark[0], 0);
    EXPECT_TRUE(page->pendingProps.empty());
}

TEST_F(PlayPage, ACascadeRaisesTheCascadeSoundAndScoresEachPass) {
    // Removing 0 0 0 in row 3 lets the 1 above (3, 2) fall next to 1 1 in row 3.
    Rows rows = rowThreeLine();
    // Row 3 now reads 0 0 4 1 1. The swap brings the 0 up in place of the 4, the three 0s go, and
    // the 1 from (2, 2) drops to (3, 2), which makes 1 1 1 at columns 2 to 4.
    rows[2][2] = '1';
    rows[3][3] = '1';
    rows[3][4] = '1';
    rows[3][2] = '4';
    Page_play* page = openSettled(91, 6, rows);
    ASSERT_EQ(page->board->Checkboard(), 1);
    ASSERT_EQ(markedAfterSwap(*page, 4, 2, 3, 2), 3);
    EXPECT_TRUE(page->isWaitingForPlayer());
    swipe(*page, 4, 2, 0.f, -1.f);
    EXPECT_FALSE(page->isWaitingForPlayer());
    driver_->advance(1.3);  // first refill has landed: the cascade is marked
    EXPECT_EQ(page->scoreGroups, 1);
    // Three cells at 60 points each. The cascade is already marked but pays with its own refill,
    // so it is not in the score yet.
    EXPECT_EQ(page->score, 180);
    EXPECT_GE(count(effects(), "Cascade1.wav"), 3);
    EXPECT_EQ(count(effects(), "Cascade2.wav"), 0);
    driver_->advance(6.0);
    // Lower bounds are used from here on because the new fruits are drawn at random and may form
    // further lines.
    EXPECT_GE(page->scoreGroups, 2);
    EXPECT_GE(page->score, 360);
    EXPECT_GE(count(effects(), "Cascade2.wav"), 1);
    EXPECT_TRUE(page->isWaitingForPlayer());
    // No mark of a removal may be left once the page waits for the player again.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(markAt(*page, r, c), Page_boardData::kFruit);
}

// The same swipes on the same board from the same clock start give the same game.
TEST_F(PlayPage, AGameRepeatsFromTheSameClockStart) {
    auto play = [this] {
        // A new driver starts the virtual clock again and the record is reset. The random numbers
        // are seeded from the clock, so equal times give equal fruits in both games.
        driver_.reset();
        driver_ = std::make_unique<pomaria::host::HeadlessDriver>();
        PageData::shareInstance()->reset();
        Page_play* page = openSettled(91, 6, rowThreeLine());
        swipe(*page, 4, 2, 0.f, -1.f);
        driver_->advance(5.0);
        swipe(*page, 3, 3, 1.f, 0.f);
        driver_->advance(5.0);
        // The score, the moves left and all 36 kinds go into one string, so a single comparison
        // covers the whole outcome.
        std::string game = std::to_string(page->score) + " " + std::to_string(movesLeft()) + ":";
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) game += std::to_string(kindAt(*page, r, c));
        return game;
    };
    const std::string first = play();
    EXPECT_EQ(play(), first);
    // Two games in which nothing happened would also be equal. A score of zero is the one that
    // begins with "0 ", so this rules that case out.
    EXPECT_NE(first.substr(0, 2), "0 ");  // the first swipe scored
}

struct CascadeSoundCase {
    int scoreGroups;
    const char* sound;
};

class CascadeSounds : public PlayPage, public testing::WithParamInterface<CascadeSoundCase> {};

TEST_P(CascadeSounds, EveryFinishedFallPlaysTheSoundOfTheMoveSoFar) {
    Page_play* page = openSettled(91, 6, filler(6));
    // Two fruits are said to be falling so that one is left after the call. The board has then not
    // settled, and the sound of the fall is the only effect.
    page->fallingCount = 2;
    page->scoreGroups = GetParam().scoreGroups;
    page->releaseFalling();
    EXPECT_EQ(effects(), std::vector<std::string>{GetParam().sound});
    EXPECT_EQ(page->fallingCount, 1);
}

// Groups 1 to 4 play the sound of their own number and larger counts stay at the fifth. A count of
// 0 gets the fifth as well.
INSTANTIATE_TEST_SUITE_P(
    Table, CascadeSounds,
    testing::Values(CascadeSoundCase{0, "Cascade5.wav"}, CascadeSoundCase{1, "Cascade1.wav"},
                    CascadeSoundCase{2, "Cascade2.wav"}, CascadeSoundCase{3, "Cascade3.wav"},
                    CascadeSoundCase{4, "Cascade4.wav"}, CascadeSoundCase{5, "Cascade5.wav"},
                    CascadeSoundCase{9, "Cascade5.wav"}),
    [](const testing::TestParamInfo<CascadeSoundCase>& p) {
        return "popups" + std::to_string(p.param.scoreGroups);
    });

struct PraiseCase {
    int scoreGroups;
    const char* picture;  // null: no praise
    const char* sound;
};

class Praise : public PlayPage, public testing::WithParamInterface<PraiseCase> {};

TEST_P(Praise, TheQuietBoardPraisesTheMoveByItsPopups) {
    Page_play* page = openSettled(91, 6, filler(6));
    const size_t before = page->childCount();
    // Puts the page in the state of a move about to end: touch is off and one fruit is still
    // falling. Releasing it brings the count to 0, which settles the board and turns touch on
    // again.
    page->setTouchEnabled(false);
    page->fallingCount = 1;
    page->scoreGroups = GetParam().scoreGroups;
    page->releaseFalling();
    EXPECT_TRUE(page->isTouchEnabled());
    const std::vector<std::string> played = effects();
    // Below three groups there is no praise: no child is added, and the one effect is the sound of
    // the fall.
    if (!GetParam().picture) {
        EXPECT_EQ(page->childCount(), before);
        EXPECT_EQ(played.size(), 1u);
        return;
    }
    ASSERT_EQ(page->childCount(), before + 1);
    // The last child is a starting value; the praise is the child at z order 10, wherever it
    // stands in the list.
    trellis::Node* shown = page->children().back();
    for (trellis::Node* child : page->children())
        if (child->zOrder() == 10) shown = child;
    EXPECT_TRUE(shows(shown, GetParam().picture));
    EXPECT_EQ(shown->position(), Vec2(384.f, 640.f));
    EXPECT_EQ(played.back(), GetParam().sound);
    // The picture removes itself in a little over a second and leaves the child count as it was.
    driver_->advance(1.1);
    EXPECT_EQ(page->childCount(), before);
}

// Praise begins at three groups and rises one step with each further group up to eight; 12 shows
// that larger counts keep the last step.
INSTANTIATE_TEST_SUITE_P(Table, Praise,
                         testing::Values(PraiseCase{2, nullptr, nullptr},
                                         PraiseCase{3, "p9-01.png1", "Good .wav"},
                                         PraiseCase{4, "p9-02.png1", "delic.wav"},
                                         PraiseCase{5, "p9-03.png1", "Fresh.wav"},
                                         PraiseCase{6, "p9-04.png1", "tasty.wav"},
                                         PraiseCase{7, "p9-05.png1", "fanta.wav"},
                                         PraiseCase{8, "p9-06.png1", "Excel.wav"},
                                         PraiseCase{12, "p9-06.png1", "Excel.wav"}),
                         [](const testing::TestParamInfo<PraiseCase>& p) {
                             return "popups" + std::to_string(p.param.scoreGroups);
                         });

// The unlock chance of a settled board is the draw zen_rand_int(0, 50) == 25 right after a
// reseed from the clock; the test makes the same draw before each settle. A win pushes the gift
// dialog over the game, which unlocks item 6; the test closes it and locks the item again.
TEST_F(PlayPage, EverySettleWithItemsLockedHasOneChanceInFiftyOne) {
    Page_play* page = openSettled(91, 6, filler(6));
    int expected = 0;
    int dialogs = 0;
    for (int i = 0; i < 400; ++i) {
        // The dialog of a won round has unlocked item 6, so the mask is set back before each
        // settle. With nothing locked there would be no draw at all.
        PageData::intField(PageData::kUnlockedItems) = 0x3F;  // item 6 still locked
        // Moves the clock by 1 to 7 microseconds so that every round has another seed. The clock
        // then stands still until the page reseeds, so the test and the page draw the same number.
        driver_->clock().advance(1e-6 * (i % 7 + 1));
        zen_srand_now();
        expected += zen_rand_int(0, 50) == 25;
        page->fallingCount = 1;
        page->releaseFalling();
        // A pushed scene is on the stack at once but runs only from the next frame, so the stack
        // is asked and not the running scene.
        if (zen_get_scene_stack_name_array().back() != "Page_unlock") continue;
        ++dialogs;
        driver_->stepFrame();
        EXPECT_EQ(PageData::intField(PageData::kUnlockedItems), 0x7F);
        ASSERT_NE(driver_->runningScene(), nullptr);
        EXPECT_STREQ(static_cast<ZenScene*>(driver_->runningScene())->getSceneName(),
                     "Page_unlock");
        __zen_pop_scene(nullptr, 0);
        driver_->stepFrame();
        ASSERT_EQ(zen_get_scene_stack_name_array().back(), "Page_play");
    }
    // On average 400 rounds give about 8 wins. Without a single one the comparisons below would
    // hold even if the page never drew.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(page->unlockOffers(), expected);
    EXPECT_EQ(dialogs, expected);

    PageData::intField(PageData::kUnlockedItems) = 0x7F;
    page->bonusPhase = false;
    // With all items unlocked 200 more settles must not add an offer.
    for (int i = 0; i < 200; ++i) {
        driver_->clock().advance(1e-6);
        page->fallingCount = 1;
        page->releaseFalling();
    }
    EXPECT_EQ(page->unlockOffers(), expected);
}

TEST_F(PlayPage, ADeadBoardIsReshuffledWithinThirteenSecondsKeepingItsHoles) {
    Rows rows(6, std::string(6, '0'));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) rows[r][c] = static_cast<char>('0' + (r + c) % 3);
    Page_play* page = open(91, 6, &rows, [](Page_play& p) {
        p.iceLayers[8] = 1;
        p.board->cells[0][4].mark =
            Page_boardData::kHole;  // holes keep the kinds of the dead pattern
        p.board->cells[5][1].mark = Page_boardData::kHole;
    });
    ASSERT_EQ(page->board->checkDeathLock(), 0);
    // The looks at about 8.9 s and 9.1 s bracket the notice. The last step ends at about 13.05 s,
    // when the notice has gone and the reshuffle is done.
    driver_->advance(8.9);
    EXPECT_EQ(page->findChildByTag(Page_play::kTagDeadNotice), nullptr);
    driver_->advance(0.2);
    EXPECT_NE(page->findChildByTag(Page_play::kTagDeadNotice), nullptr);
    driver_->advance(3.95);
    EXPECT_EQ(page->findChildByTag(Page_play::kTagDeadNotice), nullptr);
    EXPECT_EQ(page->board->checkDeathLock(), 1);
    EXPECT_EQ(page->board->Checkboard(), 1);
    // The reshuffle draws new kinds for the fruits but must keep the shape of the level: both
    // holes and the ice on cell 8 stay.
    EXPECT_EQ(markAt(*page, 0, 4), Page_boardData::kHole);
    EXPECT_EQ(markAt(*page, 5, 1), Page_boardData::kHole);
    EXPECT_EQ(page->iceLayers[8], 1);
    int fruits = 0;
    for (int cell = 0; cell < 36; ++cell)
        fruits += page->boardLayer->findChildByTag(cell) != nullptr;
    EXPECT_EQ(fruits, 34);
    EXPECT_EQ(page->boardLayer->findChildByTag(4), nullptr);
    // Every fruit shows its cell's new kind.
    for (int cell = 0; cell < 36; ++cell) {
        const int row = cell / 6, col = cell % 6;
        if (markAt(*page, row, col) == Page_boardData::kHole) continue;
        // The picture numbers begin at 2, so kind 0 is p7-02.png1 and kind 5 is p7-07.png1.
        const std::string frame = "p7-0" + std::to_string(kindAt(*page, row, col) + 2) + ".png1";
        EXPECT_TRUE(shows(page->boardLayer->findChildByTag(cell), frame.c_str())) << cell;
    }
}

// The notice of a dead board ends while a move is being resolved: the reshuffle waits for the
// board to settle, so that no cell is left with two fruit sprites (the old one a ghost that
// no longer matches the board) and the move's line is still removed and scored.
TEST_F(PlayPage, AReshuffleDueInTheMiddleOfAMoveWaitsForTheBoardToSettle) {
    Rows rows(6, std::string(6, '0'));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) rows[r][c] = static_cast<char>('0' + (r + c) % 3);
    Page_play* page = open(91, 6, &rows);
    ASSERT_EQ(page->board->checkDeathLock(), 0);
    driver_->advance(9.1);
    ASSERT_NE(page->findChildByTag(Page_play::kTagDeadNotice), nullptr);
    driver_->advance(3.6);  // 12.7 s: the notice ends at 13 s
    // The board changes under the notice (as a move in flight changes it): swiping (4, 2) up
    // now makes a line of three in row 3.
    page->board->cells[3][0].kind = page->board->cells[3][1].kind = 5;
    page->board->cells[4][2].kind = 5;
    page->board->cells[3][2].kind = 4;
    ASSERT_EQ(markedAfterSwap(*page, 4, 2, 3, 2), 3);
    swipe(*page, 4, 2, 0.f, -1.f);
    driver_->advance(0.3);  // 13 s passed: the notice is gone, the move is in flight
    EXPECT_EQ(page->findChildByTag(Page_play::kTagDeadNotice), nullptr);
    // Long enough for the move to end and for the waiting reshuffle to follow it.
    driver_->advance(8.0);
    EXPECT_TRUE(page->isWaitingForPlayer());
    EXPECT_GE(page->score, 180);  // the line was removed and scored
    EXPECT_EQ(page->board->checkDeathLock(), 1);
    for (int cell = 0; cell < 36; ++cell) {
        int sprites = 0;
        // Counts all the children with this tag. findChildByTag() would give one of them and hide
        // a second sprite on the same cell.
        for (trellis::Node* child : page->boardLayer->children()) sprites += child->tag() == cell;
        EXPECT_EQ(sprites, 1) << "cell " << cell;
    }
}

// Unlike a generated board, a reshuffle changes its kinds on the thirtieth level itself: level 30
// gives 30 / 30 + 3 = 4, where its first board had 3.
struct ReshuffleCase {
    int level;
    int kinds;  // kinds a reshuffle draws: level / 30 + 3
};

class ReshuffleKinds : public PlayPage, public testing::WithParamInterface<ReshuffleCase> {};

TEST_P(ReshuffleKinds, OneMoreKindOnTheLastLevelOfEachThirty) {
    Page_play* page = openSettled(GetParam().level, 6, filler(6));
    std::set<int> kinds;
    // Collects the kinds of six reshuffles, 216 fruits in all, so that a kind missing by chance
    // from one board hardly matters.
    for (int round = 0; round < 6; ++round) {
        page->Refreshboard();
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) kinds.insert(kindAt(*page, r, c));
        EXPECT_EQ(page->board->Checkboard(), 1);
        EXPECT_EQ(page->board->checkDeathLock(), 1);
    }
    EXPECT_EQ(static_cast<int>(kinds.size()), GetParam().kinds);
    EXPECT_EQ(*kinds.rbegin(), GetParam().kinds - 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReshuffleKinds,
                         testing::Values(ReshuffleCase{29, 3}, ReshuffleCase{30, 4},
                                         ReshuffleCase{31, 4}, ReshuffleCase{90, 6}),
                         [](const testing::TestParamInfo<ReshuffleCase>& p) {
                             return "level" + std::to_string(p.param.level);
                         });

// ----- scoring -----

struct EntryCase {
    const char* name;
    std::vector<std::pair<int, int>> marked;   // (row, col)
    std::vector<std::pair<int, int>> entries;  // (cell, value)
};

class ScoreEntries : public PlayPage, public testing::WithParamInterface<EntryCase> {};

TEST_P(ScoreEntries, LinesOfMarkedCells) {
    Page_play* page = openSettled(91, 6, filler(6));
    // Marks the cells by hand, so addScore() is tested on any shape without a board that would
    // produce it.
    for (auto [r, c] : GetParam().marked) page->board->retain(r, c);
    page->addScore();
    std::vector<std::pair<int, int>> got;
    for (const _PageScore& e : page->scorePopups) got.emplace_back(e.cell, e.value);
    // The vectors are compared in order, so the sequence of the entries is checked as well.
    EXPECT_EQ(got, GetParam().entries);
}

// An entry stands at the middle cell of its line, or at the one before the middle when the length
// is even: the second of four and the third of six. Lines that meet in a corner give one entry at
// the corner, there cell 2 * 6 + 1 with value 4. The two rows about a line that ends its row leave
// the other line without an entry.
INSTANTIATE_TEST_SUITE_P(
    Table, ScoreEntries,
    testing::Values(
        EntryCase{"three_at_the_middle_cell", {{2, 1}, {2, 2}, {2, 3}}, {{2 * 6 + 2, 3}}},
        EntryCase{"four_at_the_second_cell", {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, {{1 * 6 + 1, 4}}},
        EntryCase{
            "four_down_at_the_second_cell", {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, {{2 * 6 + 2, 4}}},
        EntryCase{"five_at_the_third_cell", {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}, {{3, 5}}},
        EntryCase{"two_stacked_lines_are_one_run_of_six",
                  {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}},
                  {{2 * 6 + 3, 6}}},
        EntryCase{"three_and_three_at_a_corner_is_one_entry_of_four",
                  {{2, 1}, {3, 1}, {4, 1}, {2, 2}, {2, 3}},
                  {{2 * 6 + 1, 4}}},
        EntryCase{"two_separate_lines_give_two_entries",
                  {{0, 0}, {0, 1}, {0, 2}, {4, 3}, {4, 4}, {4, 5}},
                  {{1, 3}, {4 * 6 + 4, 3}}},
        EntryCase{"a_marked_cell_below_a_line_top_ends_its_row",
                  {{0, 0}, {1, 0}, {2, 0}, {1, 2}, {1, 3}, {1, 4}},
                  {{1 * 6 + 0, 3}}},
        EntryCase{"a_marked_cell_right_of_a_line_start_ends_its_row",
                  {{2, 0}, {2, 1}, {2, 2}, {2, 4}, {3, 4}, {4, 4}},
                  {{2 * 6 + 1, 3}}},
        EntryCase{"two_marked_cells_are_no_line", {{3, 3}, {3, 4}}, {}}),
    [](const testing::TestParamInfo<EntryCase>& p) { return std::string(p.param.name); });

TEST_F(PlayPage, AHoleEndsARunOfMarkedCells) {
    Rows rows = filler(6);
    rows[5][2] = '#';
    Page_play* page = openSettled(91, 6, rows);
    // The hole at column 2 splits the bottom row into two and three marked cells. Two are too few
    // for a line, and the three at columns 3 to 5 pay at their middle, column 4.
    for (int c : {0, 1, 3, 4, 5}) page->board->retain(5, c);
    page->addScore();
    ASSERT_EQ(page->scorePopups.size(), 1u);
    EXPECT_EQ(page->scorePopups[0].cell, 5 * 6 + 4);
    EXPECT_EQ(page->scorePopups[0].value, 3);
}

// The points are value * 60 * factor: 3 * 60 = 180, and 360 with factor 2.
struct PopupCase {
    int factor;
    int value;
    const char* text;
    int points;
};

class Popups : public PlayPage, public testing::WithParamInterface<PopupCase> {};

TEST_P(Popups, ShowAnEntryOverItsCellAndAddItsPoints) {
    Page_play* page = openSettled(91, 6, filler(6));
    page->scoreFactor = GetParam().factor;
    page->showScore({2 * 6 + 2, GetParam().value});
    EXPECT_EQ(page->score, GetParam().points);
    auto* popup = dynamic_cast<trellis::LabelBMFont*>(
        page->boardLayer->findChildByTag(Page_play::kTagScorePopup));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->string(), GetParam().text);
    EXPECT_EQ(popup->position(), page->cellCentre(2, 2));
    EXPECT_EQ(popup->zOrder(), 100);
    // The popup is gone after about a second, and the score label by then shows the new total.
    driver_->advance(1.05);
    EXPECT_EQ(page->boardLayer->findChildByTag(Page_play::kTagScorePopup), nullptr);
    auto* label = dynamic_cast<trellis::LabelBMFont*>(
        page->hudLayer->findChildByTag(Page_play::kTagScoreLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), std::to_string(GetParam().points));
}

INSTANTIATE_TEST_SUITE_P(Table, Popups,
                         testing::Values(PopupCase{1, 3, "+180", 180}, PopupCase{2, 3, "+360", 360},
                                         PopupCase{1, 4, "+240", 240},
                                         PopupCase{1, 5, "+300", 300}),
                         [](const testing::TestParamInfo<PopupCase>& p) {
                             return "value" + std::to_string(p.param.value) + "_factor" +
                                    std::to_string(p.param.factor);
                         });

TEST_F(PlayPage, AMoveScoresSixtyPointsACellRemoved) {
    Rows rows = rowThreeLine();
    Page_play* page = openSettled(91, 6, rows);
    ASSERT_EQ(markedAfterSwap(*page, 4, 2, 3, 2), 3);
    swipe(*page, 4, 2, 0.f, -1.f);
    driver_->advance(0.5);
    // The entry waits in scorePopups from the marking of the line until the refill starts at about
    // 0.8 s. It is still there at 0.5 s, at the middle cell (3, 1), and has been turned into
    // points by 0.9 s.
    ASSERT_EQ(page->scorePopups.size(), 1u);
    EXPECT_EQ(page->scorePopups[0].cell, 3 * 6 + 1);
    driver_->advance(0.4);
    EXPECT_TRUE(page->scorePopups.empty());
    EXPECT_EQ(page->scoreGroups, 1);
    // The line's points are added when the refill starts; a cascade, if any, scores later.
    EXPECT_EQ(page->score, 180);
}

TEST_F(PlayPage, TwoSpecialsOfOneLevelSwappedAddAnEntryEvenWithoutALine) {
    Page_play* page = openSettled(91, 6, filler(6));
    // Sets the two swapped cells directly, (1, 1) and (1, 2), which are the cells 7 and 8.
    // SwapScore() then works without a swipe.
    page->rowA = 1;
    page->colA = 1;
    page->rowB = 1;
    page->colB = 2;
    page->specialLevel[7] = 3;
    page->specialLevel[8] = 3;
    page->SwapScore();
    ASSERT_EQ(page->scorePopups.size(), 1u);
    EXPECT_EQ(page->scorePopups[0].cell, 7);
    EXPECT_EQ(page->scorePopups[0].value, 2);
    // The list keeps its entries between calls, so it is emptied before the second case, where the
    // levels 3 and 2 differ and nothing is paid.
    page->scorePopups.clear();
    page->specialLevel[8] = 2;
    page->SwapScore();
    EXPECT_TRUE(page->scorePopups.empty());
}

// markA and markB are the markers on the touched piece and on its neighbour; 0 stands for no
// marker.
struct PropSwapCase {
    int markA, markB;
    bool entry;  // {A, 2} is added
};

class PropSwaps : public PlayPage, public testing::WithParamInterface<PropSwapCase> {};

// A prop piece swapped with something else pays {A, 2} when B carries a marker.
TEST_P(PropSwaps, PayWhenTheNeighbourCarriesAMarker) {
    Page_play* page = openSettled(91, 6, filler(6));
    page->rowA = 2;
    page->colA = 3;
    page->rowB = 3;
    page->colB = 3;
    page->propMark[2 * 6 + 3] = GetParam().markA;
    page->propMark[3 * 6 + 3] = GetParam().markB;
    page->SwapScore();
    std::vector<std::pair<int, int>> got;
    for (const _PageScore& e : page->scorePopups) got.emplace_back(e.cell, e.value);
    std::vector<std::pair<int, int>> expected;
    if (GetParam().entry) expected.emplace_back(2 * 6 + 3, 2);
    EXPECT_EQ(got, expected);
}

// It pays when B has a marker that differs from A's, so (0, 3) and (1, 4) pay. Two equal markers
// do not, nor does a marker on A alone.
INSTANTIATE_TEST_SUITE_P(Table, PropSwaps,
                         testing::Values(PropSwapCase{0, 0, false}, PropSwapCase{2, 2, false},
                                         PropSwapCase{2, 0, false}, PropSwapCase{0, 3, true},
                                         PropSwapCase{1, 4, true}),
                         [](const testing::TestParamInfo<PropSwapCase>& p) {
                             return "A" + std::to_string(p.param.markA) + "_B" +
                                    std::to_string(p.param.markB);
                         });

// ----- busy or stuck -----

// A page that is neither waiting for the player nor resolving a move never takes a touch
// again. Every path of a move keeps the page in one of the two at every frame, until it waits
// again or (a won level) the result page takes its place.
struct MoveCase {
    const char* name;
    Rows rows;
    int target;  // 60: the first line wins the level and the bonus phase follows
    std::function<void(Page_play&, pomaria::host::HeadlessDriver&)> gesture;
    bool endsWaiting;  // false: the result page replaces the play page
};

class MovePaths : public PlayPage, public testing::WithParamInterface<MoveCase> {};

TEST_P(MovePaths, ThePageIsAlwaysWaitingOrResolving) {
    const MoveCase& m = GetParam();
    Page_play* page = openSettled(91, 6, m.rows);
    // The target is written once the page is open and before the gesture, so it is in force when
    // the move is judged.
    PageData::levelEntry(PageData::kLevelTargetScore, 91) = m.target;
    ASSERT_TRUE(page->isWaitingForPlayer());
    EXPECT_FALSE(page->isResolving());
    const trellis::RefPtr<Page_play> keep(page);  // the result page may drop the scene
    m.gesture(*page, *driver_);
    int frames = 0;
    bool sawResolving = false;
    // Ends when the page waits again or has been replaced, and after 30 s at the latest. The state
    // is checked on every frame in between, since a gap of a single frame would be enough to fail
    // the rule.
    while (page->isRunning() && !page->isWaitingForPlayer() && frames < 60 * 30) {
        ASSERT_TRUE(page->isResolving()) << "frame " << frames;
        sawResolving = true;
        frames += driver_->stepFrames(1);
    }
    // Guards against a gesture that did nothing: the page would still be waiting, the loop would
    // not run and the checks below would pass.
    EXPECT_TRUE(sawResolving);
    if (m.endsWaiting) {
        EXPECT_TRUE(page->isRunning());
        EXPECT_TRUE(page->isWaitingForPlayer());
        EXPECT_TRUE(page->isTouchEnabled());
        EXPECT_FALSE(page->isResolving());
    } else {
        // A won level leaves the play page. The object is still held by the test, so its bonus
        // phase can be read afterwards.
        EXPECT_FALSE(page->isRunning());
        EXPECT_TRUE(page->bonusPhase);
    }
}

Rows cascadeRows() {
    Rows rows = rowThreeLine();
    // The 1 from (2, 2) falls beside the two 1s once the 0s of row 3 are gone, so the path
    // includes a second pass.
    rows[2][2] = rows[3][3] = rows[3][4] = '1';
    rows[3][2] = '4';
    return rows;
}

Rows holeRows() {
    Rows rows = filler(6);
    rows[0][3] = '#';
    return rows;
}

// Stands outside the fixture so that the gestures in the table, which have no test object, can use
// it. y grows upwards, so adding a cell moves the finger to the row above.
void swipeUpFrom(Page_play& page, pomaria::host::HeadlessDriver& d, int row, int col) {
    const Vec2 from = page.cellCentre(row, col);
    d.touchDown(0, from);
    d.stepFrame();
    d.touchMove(0, from + Vec2(0.f, kCell));
    d.touchUp(0, from + Vec2(0.f, kCell));
}

// A target of 1000000 is out of reach, so those moves end with the page waiting. With 60 the first
// line, worth 180, wins the level and leads into the bonus phase.
INSTANTIATE_TEST_SUITE_P(
    Play, MovePaths,
    testing::Values(
        MoveCase{"Cascade", cascadeRows(), 1000000,
                 [](Page_play& p, pomaria::host::HeadlessDriver& d) { swipeUpFrom(p, d, 4, 2); },
                 true},
        MoveCase{"IllegalSwap", filler(6), 1000000,
                 [](Page_play& p, pomaria::host::HeadlessDriver& d) {
                     const Vec2 from = p.cellCentre(2, 2);
                     d.touchDown(0, from);
                     d.stepFrame();
                     d.touchMove(0, from + Vec2(kCell, 0.f));
                     d.touchUp(0, from + Vec2(kCell, 0.f));
                 },
                 true},
        MoveCase{"TouchOnAHole", holeRows(), 1000000,
                 [](Page_play& p, pomaria::host::HeadlessDriver& d) {
                     const Vec2 from = p.cellCentre(0, 3);
                     d.touchDown(0, from);
                     d.touchMove(0, from + Vec2(0.f, -kCell));  // swallowed
                     d.touchMove(0, from + Vec2(0.f, -kCell));  // the hole as the touched cell
                     d.touchUp(0, from + Vec2(0.f, -kCell));
                 },
                 true},
        MoveCase{"MovesBoughtOnTheOutOfMovesPage", rowThreeLine(), 1000000,
                 [](Page_play& p, pomaria::host::HeadlessDriver& d) {
                     PageData::intField(PageData::kMovesLeft) = 0;
                     PageData::intField(PageData::kGems) = 10;
                     swipeUpFrom(p, d, 4, 2);  // no move left: the out-of-moves page opens
                     d.stepFrames(2);
                     // The page on top is reached through the running scene, and a failed cast
                     // gives null. The ASSERT then leaves the gesture before the page is used.
                     auto* life = dynamic_cast<Page_Life*>(
                         dynamic_cast<ZenScene*>(d.runningScene())->getSceneLayer());
                     ASSERT_NE(life, nullptr);
                     life->AddStep(nullptr);  // from -1 to 10 for ten gems; the swipe goes on
                     d.stepFrames(2);
                     EXPECT_EQ(PageData::intField(PageData::kMovesLeft), 10);
                     EXPECT_TRUE(p.isRunning());
                 },
                 true},
        MoveCase{"BonusPhase", rowThreeLine(), 60,
                 [](Page_play& p, pomaria::host::HeadlessDriver& d) { swipeUpFrom(p, d, 4, 2); },
                 false}),
    [](const testing::TestParamInfo<MoveCase>& p) { return std::string(p.param.name); });

TEST_F(PlayPage, APageWithTouchOffAndNothingPendingIsStuckEvenWithAReshuffleWaiting) {
    Page_play* page = openSettled(91, 6, filler(6));
    PageData::levelEntry(PageData::kLevelTargetScore, 91) = 1000000;
    // Touch is off as in the middle of a move, but no step has been scheduled to turn it on again.
    // That is neither of the two good states.
    page->setTouchEnabled(false);
    EXPECT_FALSE(page->isWaitingForPlayer());
    EXPECT_FALSE(page->isResolving());
    // A due reshuffle waits for the board to settle by looking again every 0.1 s: an action
    // on the page, but no step of a move.
    page->HideElves();
    // Time for about five looks at the board. Touch is still off, so each one puts the reshuffle
    // off, and exactly one action stays on the page.
    driver_->advance(0.55);
    EXPECT_EQ(page->runningActionCount(), 1u);
    EXPECT_FALSE(page->isResolving());
    page->setTouchEnabled(true);
    // With touch on again the board counts as settled. The next look comes within 0.1 s,
    // reshuffles and leaves no action behind.
    driver_->advance(0.2);  // the next look reshuffles
    EXPECT_EQ(page->runningActionCount(), 0u);
    EXPECT_TRUE(page->isWaitingForPlayer());
    EXPECT_EQ(page->board->checkDeathLock(), 1);
}

}  // namespace
