// The play page's level end, special fruits and props on boards chosen by the tests, driven by
// real touches through the headless driver on the virtual clock: moves and the end test, the
// bonus phase, the progress bar and its stars, ice, the HUD buttons, special creation and
// firing, the clear patterns, the removal effects and the glow, the prop bar, its pieces, the
// unlock offer and the extra items; and a property test over many games played by a simple
// player. Screenshots of a bomb firing, a colour special and the bonus phase are saved for a
// person to look at ($POMARIA_PLAY_END_SHOTS, or a folder under the system's temporary folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "support/page_fixture.h"
#include "support/zen_init.h"
#include "support/zen_random.h"
#include "trellis/base/clock.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/nodes/progress_timer.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/services/audio_engine.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace {

using trellis::Vec2;
using Cells = std::set<std::pair<int, int>>;  // (row, col)

using pomaria::testing::filler;
using pomaria::testing::kCell;
using pomaria::testing::Rows;
using pomaria::testing::rowThreeLine;

std::string shotFolder() {
    return pomaria::testing::shotFolder("POMARIA_PLAY_END_SHOTS", "pomaria-play-end-shots");
}

// The defaults describe a 6 by 6 score level with 20 moves. As the tests use them, goal 1 is won
// on score, goal 3 on clearing the ice, and goal 2 is neither won nor lost. A test overrides just
// the fields its case depends on.
struct LevelSetup {
    int level = 91;
    int n = 6;
    int moves = 20;
    int goal = 1;
    int target = 1000000;  // out of reach unless a test wants the level won
};

// Fixture shared by the suites here. The opening helpers write the level's preset into PageData
// and start the page, settle steps frames on the virtual clock, and the static cell helpers turn
// the board into sets of (row, col), so a clear pattern can be compared as a whole and a wrong
// cell shows up in the failure text.
class PlayEnd : public pomaria::testing::PageFixture {
protected:
    PlayEnd() : PageFixture("play-end", "play.plist") {}
    void SetUp() override {
        PageFixture::SetUp();
        // A skip raised inside the base SetUp ends that function but not this one, so without the
        // check the lines below would still run for a skipped test.
        if (IsSkipped()) return;
        PageData::byteField(PageData::kSoundOn) = 1;
        // One bit for each of the seven bar items, bits 0 to 6. With all of them set no item is
        // locked; a test that wants a lock clears the item's bit before it opens the page.
        PageData::intField(PageData::kUnlockedItems) = 0x7F;  // no unlock chance unless asked
    }

    // Opens the level on the given board (null: the generated one) with the preset's extra
    // changes, and runs the first frame.
    Page_play* open(const LevelSetup& s, const Rows* rows,
                    std::function<void(Page_play&)> extra = nullptr) {
        // The target goes into the level's entry before openPlay, because the page is started by
        // that call and the opening frame already runs inside it.
        PageData::levelEntry(PageData::kLevelTargetScore, s.level) = s.target;
        openPlay(s.level, s.n, s.moves, s.goal, rows, std::move(extra));
        return running();
    }
    // Opens the level and lets the drop-in and the banner finish.
    Page_play* openSettled(const LevelSetup& s, const Rows& rows,
                           std::function<void(Page_play&)> extra = nullptr) {
        // The address of the board is passed, and open treats a null address as a request for the
        // generated board. This helper takes a reference, so it always plays a preset one.
        return settleOpening(open(s, &rows, std::move(extra)));
    }

    Page_play* running() const { return PageFixture::running<Page_play>(); }

    // Runs frames until the page waits for the player again (at most seconds); false if not.
    bool settle(Page_play& page, double seconds = 30.0) {
        // The state is tested before the step, so a page that is already waiting uses no time. At
        // 60 frames a second the default of 30 seconds allows 1800 frames; the check after the
        // loop covers the state reached by the last of them.
        for (int frame = 0; frame < seconds * 60; ++frame) {
            if (page.isWaitingForPlayer()) return true;
            driver_->stepFrame();
        }
        return page.isWaitingForPlayer();
    }
    // The button among layer's children made from the normal picture frame, or null.
    static ZenMenu* buttonOf(trellis::Node* layer, const std::string& frame) {
        // Looks at direct children and returns the first match in child order. Nodes that are not
        // a ZenMenu fail the cast and are passed over, so the layer may mix labels, pictures and
        // buttons.
        for (trellis::Node* child : layer->children())
            if (auto* button = dynamic_cast<ZenMenu*>(child);
                button && button->getNormalFrameName() == frame)
                return button;
        return nullptr;
    }
    // Taps the centre of a node's picture (in world space).
    void tapNode(trellis::Node* node) {
        // A failed ASSERT in a void helper returns from the helper alone. The calling test carries
        // on without the tap, so its later expectations may fail as well.
        ASSERT_NE(node, nullptr);
        tapPicture(node);
        driver_->stepFrame();
    }
    // Taking a picture steps one more frame, so virtual time moves on. Callers that count frames
    // have to allow for it, and exact state is checked before the call.
    void shot(const std::string& name) {
        driver_->enableRendering();
        driver_->stepFrame();
        EXPECT_TRUE(driver_->saveScreenshot(shotFolder() + "/" + name + ".png"));
    }

    // Collects the cells waiting to be removed. Holes and fruits that stay carry other marks, so
    // an empty set means that nothing is being cleared.
    static Cells marked(const Page_play& page) {
        Cells cells;
        for (int r = 0; r < page.boardSize; ++r)
            for (int c = 0; c < page.boardSize; ++c)
                if (page.board->cells[r][c].mark == Page_boardData::kMarked) cells.insert({r, c});
        return cells;
    }
    // The last two arguments are sizes, not end positions: block(2, 0, 1, 6) is the whole of row 2
    // on a board of six, and block(0, 2, 6, 1) its column 2. Nothing is clipped, so the caller
    // must stay inside the board.
    static Cells block(int top, int left, int rows, int cols) {
        Cells cells;
        for (int r = top; r < top + rows; ++r)
            for (int c = left; c < left + cols; ++c) cells.insert({r, c});
        return cells;
    }
    // Counts marked cells too, since the hole is the one mark left out. That lets the set be
    // compared with marked() while a colour clear is under way.
    static Cells ofKind(const Page_play& page, int kind) {
        Cells cells;
        for (int r = 0; r < page.boardSize; ++r)
            for (int c = 0; c < page.boardSize; ++c)
                if (page.board->cells[r][c].mark != Page_boardData::kHole &&
                    page.board->cells[r][c].kind == kind)
                    cells.insert({r, c});
        return cells;
    }
    // The first set is taken by value and grown, so neither argument of the caller changes; cells
    // found in both are kept once.
    static Cells unite(Cells a, const Cells& b) {
        a.insert(b.begin(), b.end());
        return a;
    }
};

// ----- moves, the end test and the bonus phase -----

// The stars a score earns on the bar of target t: full at 1.4 t; one from 60 %, two from
// 80 %, three above 99 %.
int starsOf(int score, int target) {
    // For a target of 150 the bar is full at 210, so 180 points fill 85.7 % and earn two stars.
    // For 180 the full mark is 252 and 180 points give 71.4 %, one star; for 100 it is 140, and
    // the fill is capped at 100 %, three stars. The target must not be 0, as it ends up in the
    // divisor.
    const float p = std::min(100.f, score / ((target + target * 0.4f) / 100.f));
    return p > 99.f ? 3 : p >= 80.f ? 2 : p >= 60.f ? 1 : 0;
}

// The move is the same in these cases and only the target differs. The swipe's line is worth 180
// points, so the three targets put the plain line at one, two and three stars; a cascade may raise
// the score further.
struct WinCase {
    const char* name;
    int target;
};

class ScoreLevelWonWithNoMovesLeft : public PlayEnd, public testing::WithParamInterface<WinCase> {};

TEST_P(ScoreLevelWonWithNoMovesLeft, OpensTheResultPageAtOnceWithTheStarsOfTheBar) {
    LevelSetup s;
    s.moves = 1;
    s.target = GetParam().target;
    PageData::levelEntry(PageData::kLevelStars, s.level) = 3;  // a replay: the stars are rewritten
    Page_play* page = openSettled(s, rowThreeLine());
    // The swipe takes a row and a column, then the column step and the row step. Here the fruit at
    // (4, 2) goes up into (3, 2) and completes the line of kind 0 in row 3.
    swipe(*page, 4, 2, 0, -1);
    EXPECT_EQ(movesLeft(), 0);
    EXPECT_EQ(runningName(), "Page_play");
    int frames = 0;
    while (runningName() == "Page_play" && frames < 60 * 20) frames += driver_->stepFrames(1);
    ASSERT_EQ(runningName(), "Page_calculation");
    // The score is read from PageData because the play page has been replaced by now and its
    // pointer may no longer be valid.
    const int score = PageData::intField(PageData::kLastScore);
    EXPECT_GE(score, 180);
    EXPECT_EQ(PageData::levelEntry(PageData::kLevelStars, s.level), starsOf(score, s.target));
    // The line alone reaches the target in each of the three cases, and a score at the target
    // fills 71 % of the bar, so a won level cannot end below one star.
    EXPECT_GE(PageData::levelEntry(PageData::kLevelStars, s.level), 1);
    EXPECT_EQ(movesLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stars, ScoreLevelWonWithNoMovesLeft,
                         testing::Values(WinCase{"target_at_the_score", 180},
                                         WinCase{"target_below", 150},
                                         WinCase{"target_far_below", 100}),
                         [](const testing::TestParamInfo<WinCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(PlayEnd, AScoreLevelWonWithThreeMovesLeftCountsThemDownEveryPointFifteenSeconds) {
    LevelSetup s;
    s.moves = 4;
    // The line scores at least 180, so this target is met by the single swipe, which leaves three
    // of the four moves for the countdown.
    s.target = 100;
    Page_play* page = openSettled(s, rowThreeLine());
    swipe(*page, 4, 2, 0, -1);
    ASSERT_EQ(movesLeft(), 3);
    // The first settled board starts the phase: selection goes off, the countdown ticks.
    int frames = 0;
    while (!page->bonusPhase && frames < 60 * 20) frames += driver_->stepFrames(1);
    ASSERT_TRUE(page->bonusPhase);
    EXPECT_FALSE(page->inputEnabled);
    EXPECT_EQ(movesLeft(), 3);
    trellis::RefPtr<Page_play> keep(page);  // the result page drops it from the stage
    auto* label = dynamic_cast<trellis::LabelBMFont*>(
        page->hudLayer->findChildByTag(Page_play::kTagMovesLabel));
    ASSERT_NE(label, nullptr);
    std::vector<int> seen;
    std::vector<int> ticks;
    // Samples the counter once a frame and records it only when it changes, together with the
    // frame number. Sixty frames are one second, more than the 0.45 s that three ticks of 0.15 s
    // need.
    for (int f = 0; f < 60 && runningName() == "Page_play"; ++f) {
        driver_->stepFrame();
        if (seen.empty() || seen.back() != movesLeft()) {
            seen.push_back(movesLeft());
            ticks.push_back(f);
            EXPECT_EQ(label->string(), std::to_string(movesLeft()));
            if (movesLeft() == 2) shot("bonus-phase");
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0}));
    ASSERT_EQ(ticks.size(), 4u);
    // 0.15 s is nine frames. The first gap is left out, because the phase was already running when
    // sampling began. The screenshot taken at 2 steps a frame that f does not count, so the gap
    // after it can read 8; the tolerance of one covers that.
    for (size_t i = 2; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], 9, 1);
    // The result page opens after the first settled board with the counter at 0.
    frames = 0;
    while (runningName() == "Page_play" && frames < 60 * 20) frames += driver_->stepFrames(1);
    ASSERT_EQ(runningName(), "Page_calculation");
    EXPECT_EQ(movesLeft(), 0);
    const int score = PageData::intField(PageData::kLastScore);
    EXPECT_EQ(PageData::levelEntry(PageData::kLevelStars, s.level), starsOf(score, s.target));
}

// The phase's clearing step is called directly on a settled board, so its marks can be read before
// the removal has run and before a refill changes the kinds.
TEST_F(PlayEnd, BonusClearingRemovesEveryFruitOfOneKindWithoutScoringIt) {
    LevelSetup s;
    s.level = 1;  // kinds 0 to 2
    Page_play* page = openSettled(s, filler(6), [](Page_play& p) {
        // A step right changes the kind by 2 and a step down by 1, modulo 3, so no two neighbours
        // match and no line exists. Each kind turns up twice in a row of six, which makes 12 cells
        // on the board.
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) p.board->cells[r][c].kind = (r + 2 * c) % 3;
    });
    page->endSel();
    EXPECT_FALSE(page->inputEnabled);
    const Cells gone = marked(*page);
    ASSERT_EQ(gone.size(), 12u);
    // The kind to clear is drawn at random, so the test reads it from the first marked cell and
    // then demands that the marks cover that kind exactly.
    const int kind = page->board->cells[gone.begin()->first][gone.begin()->second].kind;
    EXPECT_EQ(gone, ofKind(*page, kind));
    driver_->advance(0.25);  // the removal has run: nothing was scored for it
    EXPECT_TRUE(page->scorePopups.empty());
    EXPECT_EQ(page->score, 0);
}

// Guards against a stall: a draw that clears nothing starts no removal and no refill, so nothing
// but a new end test can bring the counter from 2 to 0 and open the result page.
TEST_F(PlayEnd, ABonusDrawOfAKindNoLongerOnTheBoardAsksTheEndTestAgain) {
    LevelSetup s;
    s.level = 1;
    s.target = 0;  // met at once
    s.moves = 2;
    // Kinds 3 to 5 only: every bonus draw (0 to 2) finds nothing to clear.
    Page_play* page = openSettled(s, filler(6));
    PageData::intField(PageData::kMovesLeft) = 2;
    // With a target of 0 the score of 0 already wins, so calling the end test directly starts the
    // bonus phase without a swipe.
    page->PassLevel();
    ASSERT_TRUE(page->bonusPhase);
    int frames = 0;
    while (runningName() == "Page_play" && frames < 60 * 5) frames += driver_->stepFrames(1);
    EXPECT_EQ(runningName(), "Page_calculation");
    EXPECT_EQ(movesLeft(), 0);
}

// Running out of moves is noticed on the next swipe, not when the counter reaches 0. The counter
// goes 1, 0, -1, and it is the -1 that brings up the other page.
TEST_F(PlayEnd, ASwipeWithNoMovesLeftSetsMinusOneAndOpensTheOutOfMovesPage) {
    LevelSetup s;
    s.moves = 1;
    Page_play* page = openSettled(s, filler(6));
    swipe(*page, 2, 2, 1, 0);  // an illegal swap still costs its move
    EXPECT_EQ(movesLeft(), 0);
    ASSERT_TRUE(settle(*page));
    driver_->advance(1.0);
    EXPECT_EQ(runningName(), "Page_play");  // nothing happens until the next swipe
    // Set to a value other than 0 first, so that the 0 found after the swipe proves the page wrote
    // it.
    PageData::intField(PageData::kLifeDialogMode) = 2;
    swipe(*page, 2, 2, 1, 0);
    EXPECT_EQ(movesLeft(), -1);
    EXPECT_EQ(PageData::intField(PageData::kLifeDialogMode), 0);
    driver_->stepFrames(2);
    EXPECT_EQ(runningName(), "Page_Life");
    const std::vector<std::string> stack = zen_get_scene_stack_name_array();
    ASSERT_GE(stack.size(), 2u);
    // The play page is still directly beneath in the stack, so the new page was pushed over it and
    // the game can be resumed.
    EXPECT_EQ(stack[stack.size() - 2], "Page_play");
}

TEST_F(PlayEnd, AnIceLevelWonWithMovesLeftTicksEveryPointTwoSeconds) {
    LevelSetup s;
    s.goal = 3;
    s.moves = 3;
    Page_play* page = openSettled(s, rowThreeLine(), [](Page_play& p) {
        // Cells are numbered row times side plus column, so (3, 0) is 18. The same number is the
        // tag of the ice picture in iceLayer, which is how the test finds it.
        p.iceLayers[3 * 6 + 0] = 1;  // the only ice, in the line the swipe makes
    });
    // isIce answers 0 while ice is left and 1 once there is none, the reverse of what its name
    // suggests.
    EXPECT_EQ(page->isIce(), 0);
    ASSERT_NE(page->iceLayer->findChildByTag(3 * 6), nullptr);
    swipe(*page, 4, 2, 0, -1);
    ASSERT_EQ(movesLeft(), 2);
    int frames = 0;
    while (!page->bonusPhase && frames < 60 * 20) frames += driver_->stepFrames(1);
    ASSERT_TRUE(page->bonusPhase);
    EXPECT_EQ(page->isIce(), 1);
    EXPECT_EQ(page->iceLayer->findChildByTag(3 * 6), nullptr);
    int first = -1, second = -1;
    // Notes the first frame at which the counter shows 1 and the first at which it shows 0. Their
    // distance is one tick of 0.2 s, twelve frames, wherever in the phase the sampling began.
    for (int f = 0; f < 40 && second < 0; ++f) {
        driver_->stepFrame();
        if (first < 0 && movesLeft() == 1) first = f;
        if (second < 0 && movesLeft() == 0) second = f;
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NEAR(second - first, 12, 1);
    while (runningName() == "Page_play" && frames < 60 * 40) frames += driver_->stepFrames(1);
    ASSERT_EQ(runningName(), "Page_calculation");
    // A low score on an ice level keeps 0 stars.
    const int score = PageData::intField(PageData::kLastScore);
    EXPECT_EQ(PageData::levelEntry(PageData::kLevelStars, s.level), starsOf(score, s.target));
}

// The target of 0 would win a score level and -1 moves would lose one. With goal 2 the end test
// must act on neither and leave the page as it is.
TEST_F(PlayEnd, AnotherGoalIsNeverMetNorLost) {
    LevelSetup s;
    s.goal = 2;
    s.target = 0;
    Page_play* page = openSettled(s, filler(6));
    PageData::intField(PageData::kMovesLeft) = -1;
    page->PassLevel();
    driver_->stepFrames(2);
    EXPECT_EQ(runningName(), "Page_play");
    EXPECT_FALSE(page->bonusPhase);
}

// ----- progress bar and stars -----

struct BarCase {
    // Of a target of 5000 the bar is full at 7000, so one percent is 70 points: 4200 is 60 %, 5600
    // is 80 %, 6930 is exactly 99 % and 6965 is 99.5 %.
    const char* name;
    int score;  // of target 5000: the bar is full at 7000
    int stars;
    bool played;  // a star effect started
};

// Each case starts from a fresh page with no stars, so the table shows what one single refresh of
// the bar does.
class ProgressBar : public PlayEnd, public testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBar, StarsByTheBarsPercentage) {
    LevelSetup s;
    s.target = 5000;
    Page_play* page = openSettled(s, filler(6));
    // The score is written straight into the page and the refresh called by hand, so an exact
    // percentage can be tested without finding moves that add up to it.
    page->score = GetParam().score;
    page->ModProgress();
    auto* bar = dynamic_cast<trellis::ProgressTimer*>(
        page->hudLayer->findChildByTag(Page_play::kTagProgressBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->percentage(), std::min(100.f, GetParam().score / 70.f), 1e-3);
    EXPECT_EQ(page->stars, GetParam().stars);
    const int tags[3] = {Page_play::kTagStar1, Page_play::kTagStar2, Page_play::kTagStar3};
    // The icons fill from the left: with two stars, the first two are visible and the third is
    // hidden.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->hudLayer->findChildByTag(tags[i])->isVisible(), i < GetParam().stars)
            << "star " << i + 1;
    // Adds one for each particle node on the HUD. Reaching two or three stars in one jump still
    // starts a single burst, so the expected number is 0 or 1, not the number of stars.
    int bursts = 0;
    for (trellis::Node* child : page->hudLayer->children())
        bursts += dynamic_cast<trellis::ParticleSystem*>(child) != nullptr;
    EXPECT_EQ(bursts, GetParam().played ? 1 : 0);
    EXPECT_EQ(count(effects(), "suduback.wav"), GetParam().played ? 1 : 0);
    // The same score again plays no second effect.
    page->ModProgress();
    EXPECT_EQ(count(effects(), "suduback.wav"), GetParam().played ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressBar,
    testing::Values(BarCase{"nothing", 0, 0, false}, BarCase{"just_below_60", 4193, 0, false},
                    BarCase{"at_60", 4200, 1, true}, BarCase{"the_target", 5000, 1, true},
                    BarCase{"at_80", 5600, 2, true}, BarCase{"exactly_99", 6930, 0, false},
                    BarCase{"at_99_and_a_half", 6965, 3, true},
                    BarCase{"beyond_full", 9000, 3, true}),
    [](const testing::TestParamInfo<BarCase>& p) { return std::string(p.param.name); });

// At exactly 99 % the bar falls between the rule for two stars and the rule for three, so the page
// keeps the stars it had. That is why the table gives 0 for 6930 on a fresh page while two stars
// stay two here.
TEST_F(PlayEnd, ExactlyNinetyNinePercentKeepsTwoStarsAndTheirIcons) {
    LevelSetup s;
    s.target = 5000;
    Page_play* page = openSettled(s, filler(6));
    page->score = 5600;
    page->ModProgress();
    ASSERT_EQ(page->stars, 2);
    page->score = 6930;
    page->ModProgress();
    EXPECT_EQ(page->stars, 2);
    EXPECT_FALSE(page->hudLayer->findChildByTag(Page_play::kTagStar3)->isVisible());
    page->score = 6965;
    page->ModProgress();
    EXPECT_EQ(page->stars, 3);
    // One sound for arriving at two stars and one for three; the refresh at 6930 in between adds
    // none.
    EXPECT_EQ(count(effects(), "suduback.wav"), 2);
}

// ----- ice -----

TEST_F(PlayEnd, RandiceLaysOneOrTwoLayersOnCellsThatAreNotHoles) {
    for (int round = 0; round < 8; ++round) {
        // Moves the clock on by a different amount each round, so the rounds do not all start at
        // the same time. The sides run through 6, 7, 8 and 9 twice.
        driver_->clock().advance(0.013 * (round + 1));
        LevelSetup s;
        s.goal = 3;
        s.n = 6 + round % 4;
        Page_play* page = open(s, nullptr);
        int iced = 0;
        for (int cell = 0; cell < page->boardSize * page->boardSize; ++cell) {
            const int layers = page->iceLayers[cell];
            EXPECT_GE(layers, 0);
            EXPECT_LE(layers, 2);
            if (layers == 0) continue;
            ++iced;
            // The ice is stored in one flat list and the board in rows, so the cell number is
            // split again by the side: on a board of seven, 17 is row 2, column 3.
            EXPECT_NE(page->board->cells[cell / s.n][cell % s.n].mark, Page_boardData::kHole);
            EXPECT_TRUE(shows(page->iceLayer->findChildByTag(cell),
                              layers == 2 ? "p7-14.png1" : "p7-15.png1"));
        }
        EXPECT_GE(iced, 1);
        // At most one cell fewer than the side, squared, carries ice: 25 of the 36 cells on a
        // board of six.
        EXPECT_LE(iced, (s.n - 1) * (s.n - 1));
        // Ice has been laid, so the ice goal must not count as met when the level opens.
        EXPECT_EQ(page->isIce(), 0);
    }
}

TEST_F(PlayEnd, TwoLayersOfIceBreakOneARemovalEachScoringTheBoardSide) {
    LevelSetup s;
    s.n = 7;
    const int cell = 2 * 7 + 3;
    Page_play* page = openSettled(s, filler(7), [cell](Page_play& p) { p.iceLayers[cell] = 2; });
    ASSERT_TRUE(shows(page->iceLayer->findChildByTag(cell), "p7-14.png1"));
    const Vec2 icePosition = page->iceLayer->findChildByTag(cell)->position();
    // Effect is the removal step of one cell. It is called by hand, so a single removal can be
    // checked without a match, a cascade or a refill. The cell number travels as the value of the
    // pointer argument and is not an address.
    page->Effect(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(cell)));
    EXPECT_EQ(page->iceLayers[cell], 1);
    trellis::Node* thinner = page->iceLayer->findChildByTag(cell);
    ASSERT_NE(thinner, nullptr);
    EXPECT_TRUE(shows(thinner, "p7-15.png1"));
    EXPECT_EQ(thinner->position(), icePosition);
    // The fruit went with the first removal, so the second call below works on a cell that has no
    // fruit picture and must still break the ice.
    EXPECT_EQ(page->boardLayer->findChildByTag(cell), nullptr);
    ASSERT_EQ(page->scorePopups.size(), 1u);
    EXPECT_EQ(page->scorePopups[0].cell, cell);
    // Breaking a layer pays the side of the board, 7 here, whichever layer it was.
    EXPECT_EQ(page->scorePopups[0].value, 7);
    EXPECT_EQ(count(effects(), "icebreak.wav"), 1);
    page->Effect(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(cell)));
    EXPECT_EQ(page->iceLayers[cell], 0);
    EXPECT_EQ(page->iceLayer->findChildByTag(cell), nullptr);
    EXPECT_EQ(page->scorePopups.size(), 2u);
    EXPECT_EQ(page->isIce(), 1);
}

// ----- the HUD buttons -----

TEST_F(PlayEnd, TheSoundButtonTogglesItsMarkAndPlaysTouchedWhenTurnedOn) {
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    trellis::Node* button = page->hudLayer->findChildByTag(Page_play::kTagSoundButton);
    tapNode(button);
    EXPECT_EQ(PageData::byteField(PageData::kSoundOn), 0);
    trellis::Node* mark = page->hudLayer->findChildByTag(Page_play::kTagSoundOffMark);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->position(), button->position());
    EXPECT_EQ(mark->zOrder(), 11);
    swipe(*page, 2, 2, 1, 0);  // an illegal swap: silent with sound off
    driver_->advance(1.0);
    // The list is still empty from the start of the test, so this also proves that the tap which
    // turned the sound off made no sound itself.
    EXPECT_TRUE(effects().empty());
    tapNode(button);
    EXPECT_EQ(PageData::byteField(PageData::kSoundOn), 1);
    EXPECT_EQ(page->hudLayer->findChildByTag(Page_play::kTagSoundOffMark), nullptr);
    EXPECT_EQ(effects(), std::vector<std::string>{"touched.wav"});
}

TEST_F(PlayEnd, ThePauseButtonPushesThePauseAndTheMapButtonSlidesToTheMap) {
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    tapNode(page->hudLayer->findChildByTag(Page_play::kTagPauseButton));
    driver_->stepFrames(2);
    EXPECT_EQ(runningName(), "Page_Pause");
    // Leaves the pause by popping it, after which the play page runs again. The map button is then
    // looked up through running(), so the test taps on the page that is really on screen.
    __zen_pop_scene(nullptr, 0);
    driver_->stepFrames(2);
    ASSERT_EQ(runningName(), "Page_play");
    tapNode(running()->hudLayer->findChildByTag(Page_play::kTagMapButton));
    driver_->advance(0.6);
    EXPECT_EQ(runningName(), "Page_level");
}

// ----- special fruits -----

void* cellData(int cell) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(cell));
}

// The first draw after reseeding with 0, as the creation pass makes it.
int firstDrawAfterZero(int length) {
    // Reseeds the generator shared with the page, so later draws of the page change as well; call
    // it after the code under test. Both bounds are inclusive, so the result is an index into the
    // run.
    zen_srand(0);
    return zen_rand_int(0, length - 1);
}

// Length decides the level: four in a run make level 2, five level 3, six level 4, and seven or
// more level 5. A run of three leaves no special.
struct CreationCase {
    const char* name;
    int length;
    bool vertical;
    int chosen;  // the run's cell (from the top or the left) left as a special; -1: none
    int level;
    // The cells beyond the chosen one that are still a run of four or more make a special of
    // their own, by the same rule: (cell, level), or -1.
    int second = -1;
    // In a run of eight, cell 1 is chosen and cells 2 to 7 remain, a run of six. The draw for six
    // is 3, so cell 2 + 3 = 5 gets level 4. In a run of nine, cell 3 is chosen and 4 to 8 remain:
    // the draw for five is 1, so cell 5 gets level 3. Cells before the chosen one make nothing,
    // even five of them in a run of seven.
    int secondLevel = 0;
};

class SpecialCreation : public PlayEnd, public testing::WithParamInterface<CreationCase> {};

TEST_P(SpecialCreation, ARunLeavesItsSpecialInTheCellDrawnAfterReseedingWithZero) {
    const CreationCase& c = GetParam();
    LevelSetup s;
    s.n = 9;
    Page_play* page = openSettled(s, filler(9));
    // The run: column 4 from row 0, or row 5 from column 0; two kinds to show kinds are ignored.
    auto at = [&](int k) { return c.vertical ? std::make_pair(k, 4) : std::make_pair(5, k); };
    for (int k = 0; k < c.length; ++k) {
        auto [r, col] = at(k);
        page->board->cells[r][col].kind = k < 2 ? 1 : 2;
        // Marks the cell for removal by hand, as a found match would. InsertUpgrade works from
        // these marks and sets the chosen cell back to an ordinary mark, so it survives the
        // removal.
        page->board->retain(r, col);
    }
    page->InsertUpgrade();
    const int chosen = c.chosen;
    if (chosen >= 0) {
        // Checks the table's own expectation against the generator. It comes after InsertUpgrade
        // because it reseeds.
        EXPECT_EQ(firstDrawAfterZero(c.length), chosen);
    }
    for (int k = 0; k < c.length; ++k) {
        auto [r, col] = at(k);
        const int cell = r * 9 + col;
        if (k == c.second) {
            EXPECT_EQ(page->specialLevel[cell], c.secondLevel) << "cell " << k;
            EXPECT_EQ(page->board->cells[r][col].mark, Page_boardData::kFruit);
        } else if (k == chosen) {
            EXPECT_EQ(page->specialLevel[cell], c.level) << "cell " << k;
            EXPECT_EQ(page->board->cells[r][col].mark, Page_boardData::kFruit);
            const int kind = page->board->cells[r][col].kind;
            // The picture is named after the level and the kind: level 3 of kind 1 is
            // "p31-02.png1".
            const std::string picture =
                "p" + std::to_string(28 + c.level) + "-0" + std::to_string(kind + 1) + ".png1";
            trellis::Node* sprite = page->boardLayer->findChildByTag(cell);
            EXPECT_TRUE(shows(sprite, picture)) << picture;
            EXPECT_EQ(sprite->position(), page->cellCentre(r, col));
        } else {
            // Level 1 is the ordinary fruit, so a cell that was not chosen must keep 1 and stay
            // marked for removal.
            EXPECT_EQ(page->specialLevel[cell], 1) << "cell " << k;
            EXPECT_EQ(page->board->cells[r][col].mark, Page_boardData::kMarked) << "cell " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SpecialCreation,
    testing::Values(CreationCase{"three_down", 3, true, -1, 0},
                    CreationCase{"three_across", 3, false, -1, 0},
                    CreationCase{"four_down_second", 4, true, 1, 2},
                    CreationCase{"four_across_second", 4, false, 1, 2},
                    CreationCase{"five_down_second", 5, true, 1, 3},
                    CreationCase{"six_across_fourth", 6, false, 3, 4},
                    CreationCase{"seven_down_sixth", 7, true, 5, 5},
                    CreationCase{"seven_across_sixth", 7, false, 5, 5},
                    CreationCase{"eight_down_colour_second", 8, true, 1, 5, 5, 4},
                    CreationCase{"nine_across_colour_fourth", 9, false, 3, 5, 5, 3}),
    [](const testing::TestParamInfo<CreationCase>& p) { return std::string(p.param.name); });

// A run of four would leave a line special, but one that already holds a special fires it instead.
// The fired bomb drops back to level 1, and effectKind keeps its 3, so the removal can still show
// the right effect.
TEST_F(PlayEnd, AMatchOfFourHoldingABombMakesNoSpecialAndTheBombFires) {
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    for (int c = 0; c < 4; ++c) page->board->retain(2, c);
    page->specialLevel[2 * 6 + 1] = 3;
    page->getNowTagCALL();
    for (int cell = 0; cell < 36; ++cell) EXPECT_EQ(page->specialLevel[cell], 1) << cell;
    EXPECT_EQ(page->effectKind[2 * 6 + 1], 3);
    EXPECT_EQ(marked(*page), unite(block(2, 0, 1, 4), block(1, 0, 3, 3)));
}

// A line special has no direction of its own; it follows the match it is in. The match runs down
// column 3, so the special at (3, 3) clears that column, while the bomb at (1, 3) adds rows 0 to 2
// of columns 2 to 4.
TEST_F(PlayEnd, AVerticalMatchFiresABombAndALineSpecialWhichClearsItsColumn) {
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    for (int r = 1; r < 4; ++r) page->board->retain(r, 3);
    page->specialLevel[1 * 6 + 3] = 3;
    page->specialLevel[3 * 6 + 3] = 2;
    page->Propseliminate();
    EXPECT_EQ(page->effectKind[1 * 6 + 3], 3);
    EXPECT_EQ(page->effectKind[3 * 6 + 3], 2);
    EXPECT_EQ(marked(*page), unite(block(0, 3, 6, 1), block(0, 2, 3, 3)));
}

TEST_F(PlayEnd, ASpecialCaughtInAnothersPatternGoesWithoutFiring) {
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    for (int c = 0; c < 3; ++c) page->board->retain(0, c);
    page->specialLevel[1] = 2;          // fires along row 0
    page->specialLevel[4] = 3;          // a bomb in that row, caught by the line
    page->specialLevel[3 * 6 + 4] = 4;  // a cross elsewhere stays
    page->Propseliminate();
    // Had the bomb at (0, 4) fired too, its block would have reached into rows 1 and 2. Only row 0
    // is marked, so patterns do not set each other off.
    EXPECT_EQ(marked(*page), block(0, 0, 1, 6));
    EXPECT_EQ(page->specialLevel[4], 1);
    EXPECT_EQ(page->effectKind[4], 0);
    EXPECT_EQ(page->specialLevel[3 * 6 + 4], 4);
}

// The block is nine cells even at an edge, because the centre is moved inward instead of the block
// being cut. For the cell (0, 5) on a board of six the centre becomes (1, 4), giving rows 0 to 2
// and columns 3 to 5.
struct BombCase {
    const char* name;
    int n;
    int row, col;
    int top, left;  // the block cleared
};

class BombBlock : public PlayEnd, public testing::WithParamInterface<BombCase> {};

TEST_P(BombBlock, AlwaysThreeByThreeShiftedInwardAtTheEdges) {
    const BombCase& c = GetParam();
    LevelSetup s;
    s.n = c.n;
    Page_play* page = openSettled(s, filler(c.n));
    // The piece sits in the block's top left cell, which is the hit cell itself in only one of the
    // cases. The drop from 3 to 2 therefore shows that the marking reaches pieces around the
    // centre.
    page->propMark[c.top * c.n + c.left] = 3;
    page->PremoveBomb(c.row * c.n + c.col);
    EXPECT_EQ(marked(*page), block(c.top, c.left, 3, 3));
    EXPECT_EQ(page->propMark[c.top * c.n + c.left], 2);  // the clear step lowers a piece
}

INSTANTIATE_TEST_SUITE_P(
    Corners, BombBlock,
    testing::Values(BombCase{"top_left", 6, 0, 0, 0, 0}, BombCase{"top_right", 6, 0, 5, 0, 3},
                    BombCase{"bottom_left", 6, 5, 0, 3, 0}, BombCase{"bottom_right", 6, 5, 5, 3, 3},
                    BombCase{"bottom_right_of_nine", 9, 8, 8, 6, 6},
                    BombCase{"top_edge", 7, 0, 3, 0, 2}, BombCase{"inside", 7, 3, 4, 2, 3}),
    [](const testing::TestParamInfo<BombCase>& p) { return std::string(p.param.name); });

TEST_F(PlayEnd, PatternsStepOverHolesAndALineBeamCountsAHoleAsCleared) {
    Rows rows = filler(6);
    rows[2][3] = '#';
    Page_play* page = openSettled(LevelSetup{}, rows);
    // The marks made here matter for the beam below: the removal effect looks at which cells are
    // cleared to choose between a beam along the row and one along the column, so this call has to
    // come before Effect.
    page->PremoveLine(2);
    EXPECT_EQ(marked(*page), unite(block(2, 0, 1, 3), block(2, 4, 1, 2)));
    EXPECT_EQ(page->board->cells[2][3].mark, Page_boardData::kHole);
    page->effectKind[2 * 6 + 1] = 2;
    page->Effect(nullptr, cellData(2 * 6 + 1));
    trellis::Node* beam = page->boardLayer->findChildByTag(Page_play::kTagBeam);
    ASSERT_NE(beam, nullptr);
    EXPECT_FLOAT_EQ(beam->position().y, page->cellCentre(2, 1).y);
    EXPECT_FLOAT_EQ(beam->position().x, 384.f);
    EXPECT_FLOAT_EQ(beam->scale(), 0.7f);
    EXPECT_EQ(beam->zOrder(), 100);
    EXPECT_EQ(count(effects(), "candy_land3.wav"), 2);  // the beam and the plain removal
    EXPECT_EQ(count(effects(), "Damage.wav"), 0);       // its column is not cleared
    driver_->advance(0.35);
    EXPECT_EQ(page->boardLayer->findChildByTag(Page_play::kTagBeam), nullptr);
}

TEST_F(PlayEnd, ACrossShowsBothBeamsAndABombItsBurst) {
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    // No cell has been marked here, yet both beams appear: the cross does not depend on the marks
    // the way the single beam does.
    page->effectKind[8] = 4;
    page->Effect(nullptr, cellData(8));
    EXPECT_NE(page->boardLayer->findChildByTag(Page_play::kTagBeam), nullptr);
    EXPECT_NE(page->boardLayer->findChildByTag(Page_play::kTagBeam2), nullptr);
    EXPECT_EQ(count(effects(), "Damage.wav"), 1);
    driver_->advance(0.35);
    EXPECT_EQ(page->boardLayer->findChildByTag(Page_play::kTagBeam), nullptr);
    EXPECT_EQ(page->boardLayer->findChildByTag(Page_play::kTagBeam2), nullptr);
    page->effectKind[20] = 3;
    page->Effect(nullptr, cellData(20));
    EXPECT_EQ(count(effects(), "qiang1.WAV"), 1);
    int bursts = 0;
    for (trellis::Node* child : page->boardLayer->children())
        bursts += dynamic_cast<trellis::ParticleSystem*>(child) != nullptr &&
                  child->tag() == Page_play::kTagEffect;
    EXPECT_GE(bursts, 2);  // "color.plist" and "113.plist"
    page->effectKind[21] = 5;
    // Empties the recording, so the check after the call speaks for the colour special's cell
    // alone and not for the cross and the bomb before it.
    trellis::recordingAudioEngine().clear();
    page->Effect(nullptr, cellData(21));
    EXPECT_TRUE(effects().empty());  // a colour special's cells have no extra effect
    EXPECT_EQ(page->boardLayer->findChildByTag(21), nullptr);
}

TEST_F(PlayEnd, InPreviewModeEveryPatternOnlySetsPreviewMarks) {
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    page->specialLevel[7] = 3;
    page->propMark[7] = 2;
    // While this is set, the pattern methods write to previewMark instead of the board. It is
    // switched off again before the checks, so the page does not go on in preview.
    page->previewMode = true;
    page->PremoveLine(1);
    page->PremoveColumn(4);
    page->PremoveBomb(35);
    page->PremoveCross(0, 0);
    page->PremoveCrossSimilar(14);
    page->previewMode = false;
    EXPECT_TRUE(marked(*page).empty());
    // A preview must cost nothing: cell 7 lies in row 1 and was covered by the line, but its bomb
    // is not spent and its piece marker is not lowered.
    EXPECT_EQ(page->specialLevel[7], 3);
    EXPECT_EQ(page->propMark[7], 2);
    EXPECT_EQ(page->previewMark[7], 1);
    EXPECT_EQ(page->previewMark[35], 1);
    EXPECT_EQ(page->previewMark[2 * 6 + 4], 1);
    // (4, 2) lies outside row 1, column 4, the corner block of rows and columns 3 to 5, and row 0
    // with column 0, so it shows that the preview does not spill over.
    EXPECT_EQ(page->previewMark[4 * 6 + 2], 0);
}

// A stands at (2, 2) and B one step away. The swipe takes the same two steps, column first, so one
// case describes both the board and the touch.
struct PairCase {
    const char* name;
    int level;
    int dCol, dRow;  // from A = (2, 2)
};

class SpecialPairs : public PlayEnd, public testing::WithParamInterface<PairCase> {};

// Two specials of one level swapped into each other fire together without a match.
TEST_P(SpecialPairs, FireTheirJointPattern) {
    const PairCase& c = GetParam();
    const int rowB = 2 + c.dRow, colB = 2 + c.dCol;
    Page_play* page = openSettled(LevelSetup{}, filler(6), [&](Page_play& p) {
        p.specialLevel[2 * 6 + 2] = c.level;
        p.specialLevel[rowB * 6 + colB] = c.level;
    });
    // Kinds and expected cells are read before the swipe, while both fruits still lie where the
    // preset put them.
    const int kindA = page->board->cells[2][2].kind, kindB = page->board->cells[rowB][colB].kind;
    Cells expected;
    switch (c.level) {
        case 2:
            // Two line specials clear one line, along the direction of the swap: sideways gives
            // row 2, up or down gives column 2.
            expected = c.dRow == 0 ? block(2, 0, 1, 6) : block(0, 2, 6, 1);
            break;
        case 3:
            // The block is centred on A's row and B's column. Swapped sideways with (2, 3) it
            // covers columns 2 to 4; swapped down with (3, 2) it stays around (2, 2), so B's row
            // plays no part.
            expected = block(1, colB - 1, 3, 3);  // around (rowA, colB)
            break;
        case 4:
            // Row and column run through A at (2, 2), although B is at (2, 1).
            expected = unite(block(2, 0, 1, 6), block(0, 2, 6, 1));
            break;
        default:
            expected = c.dRow == 0 ? ofKind(*page, kindB)
                                   : unite(ofKind(*page, kindA), ofKind(*page, kindB));
            break;
    }
    swipe(*page, 2, 2, c.dCol, c.dRow);
    // Half a second is enough for the exchange and the marking and too short for the refill, so
    // the marks can still be read.
    driver_->advance(0.5);
    EXPECT_EQ(marked(*page), expected);
    EXPECT_EQ(page->effectKind[2 * 6 + 2], c.level);
    EXPECT_EQ(count(effects(), "IllegalMove.wav"), 0);
    ASSERT_FALSE(page->scorePopups.empty());
    EXPECT_EQ(page->scorePopups[0].value, 2);
    if (c.level == 3 && c.dCol == 1) shot("bomb-pair");
    EXPECT_TRUE(settle(*page));
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialPairs,
                         testing::Values(PairCase{"lines_sideways_clear_their_row", 2, 1, 0},
                                         PairCase{"lines_up_clear_their_column", 2, 0, -1},
                                         PairCase{"lines_down_clear_their_column", 2, 0, 1},
                                         PairCase{"bombs_sideways", 3, 1, 0},
                                         PairCase{"bombs_down", 3, 0, 1},
                                         PairCase{"crosses", 4, -1, 0},
                                         PairCase{"colours_sideways_clear_the_kind_of_B", 5, 1, 0},
                                         PairCase{"colours_up_clear_both_kinds", 5, 0, -1}),
                         [](const testing::TestParamInfo<PairCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(PlayEnd, ALineAndABombSwappedWithoutAMatchDoNothingAndSwingBack) {
    Page_play* page = openSettled(LevelSetup{}, filler(6), [](Page_play& p) {
        p.specialLevel[2 * 6 + 2] = 2;
        p.specialLevel[2 * 6 + 3] = 3;
    });
    swipe(*page, 2, 2, 1, 0);
    driver_->advance(0.5);
    EXPECT_TRUE(marked(*page).empty());
    // The two levels differ, so there is no joint pattern; 0 says nothing was fired. The swap then
    // counts as an illegal move, with its sound, and both specials keep their levels.
    EXPECT_EQ(page->DoubleEliminate(), 0);
    EXPECT_EQ(count(effects(), "IllegalMove.wav"), 1);
    EXPECT_EQ(page->specialLevel[2 * 6 + 2], 2);
    EXPECT_EQ(page->specialLevel[2 * 6 + 3], 3);
}

TEST_F(PlayEnd, ASwipeMakingALineWithABombFiresItsBlock) {
    // 0 0 X in row 3 with a 0 below X; the fruit at (3, 1) is a bomb special.
    Page_play* page = openSettled(LevelSetup{}, rowThreeLine(),
                                  [](Page_play& p) { p.specialLevel[3 * 6 + 1] = 3; });
    page->Upgradeprop(3, 1, page->cellCentre(3, 1));  // shows it as a bomb (level 4 for now)
    page->specialLevel[3 * 6 + 1] = 3;
    swipe(*page, 4, 2, 0, -1);
    driver_->advance(0.45);
    // The bomb at (3, 1) clears rows 2 to 4 of columns 0 to 2. The line in row 3 lies inside that
    // block, so nine cells go in total.
    EXPECT_EQ(marked(*page), unite(block(3, 0, 1, 3), block(2, 0, 3, 3)));
    EXPECT_EQ(page->effectKind[3 * 6 + 1], 3);
    shot("bomb-firing");
    EXPECT_TRUE(settle(*page));
    // Nine cells at 60 points are 540. The check is a lower bound, because fruits dropping in may
    // form more lines before the board settles.
    EXPECT_GE(page->score, 60 * 9);  // the line pays for the block it clears
    EXPECT_GE(count(effects(), "qiang1.WAV"), 1);
}

TEST_F(PlayEnd, AColourSpecialInALineClearsEveryFruitOfItsKind) {
    Page_play* page = openSettled(LevelSetup{}, rowThreeLine(), [](Page_play& p) {
        p.board->cells[0][5].kind = 0;
        p.board->cells[5][0].kind = 0;
        // Level 4 on purpose: Upgradeprop below raises it to 5 and draws the picture in the same
        // call, so level and picture agree.
        p.specialLevel[3 * 6 + 0] = 4;
    });
    page->Upgradeprop(3, 0, page->cellCentre(3, 0));
    ASSERT_EQ(page->specialLevel[3 * 6 + 0], 5);
    ASSERT_TRUE(shows(page->boardLayer->findChildByTag(3 * 6), "p33-01.png1"));
    shot("colour-special");
    swipe(*page, 4, 2, 0, -1);
    driver_->advance(0.45);
    // Five in all: the three in the line, with the swiped fruit now in row 3, and the two placed
    // in the corners (0, 5) and (5, 0), which no line could reach.
    const Cells zeros = ofKind(*page, 0);  // after the exchange
    EXPECT_EQ(zeros.size(), 5u);
    EXPECT_EQ(marked(*page), zeros);
    EXPECT_TRUE(marked(*page).count({0, 5}));
    shot("colour-special-firing");
    EXPECT_TRUE(settle(*page));
}

struct UpgradeCase {
    int from, to;
    const char* picture;  // of kind 0 (null: none changes)
};

class Upgrades : public PlayEnd, public testing::WithParamInterface<UpgradeCase> {};

TEST_P(Upgrades, RaiseTheSpecialByOneLevelAndFlash) {
    Rows rows = filler(6);
    // Kind 0 at (1, 1), cell 7, makes the picture names in the table end in 01.
    rows[1][1] = '0';
    Page_play* page = openSettled(LevelSetup{}, rows);
    page->specialLevel[7] = GetParam().from;
    trellis::Node* before = page->boardLayer->findChildByTag(7);
    page->Upgradeprop(1, 1, page->cellCentre(1, 1));
    EXPECT_EQ(page->specialLevel[7], GetParam().to);
    trellis::Node* now = page->boardLayer->findChildByTag(7);
    // Level 5 is the top. The call must then leave the very same node in place, so there is no new
    // picture and no flash to look for.
    if (!GetParam().picture) {
        EXPECT_EQ(now, before);
        return;
    }
    EXPECT_TRUE(shows(now, GetParam().picture));
    EXPECT_EQ(now->zOrder(), 3);
    // The flash is a picture of its own on the board layer, recognised by its frame. It must be
    // there right after the upgrade and gone again a quarter of a second later.
    int flashes = 0;
    for (trellis::Node* child : page->boardLayer->children())
        flashes += shows(child, "p29-05.png1");
    EXPECT_EQ(flashes, 1);
    driver_->advance(0.25);
    flashes = 0;
    for (trellis::Node* child : page->boardLayer->children())
        flashes += shows(child, "p29-05.png1");
    EXPECT_EQ(flashes, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, Upgrades,
                         testing::Values(UpgradeCase{1, 2, "p30-01.png1"},
                                         UpgradeCase{2, 3, "p31-01.png1"},
                                         UpgradeCase{3, 4, "p32-01.png1"},
                                         UpgradeCase{4, 5, "p33-01.png1"},
                                         UpgradeCase{5, 5, nullptr}),
                         [](const testing::TestParamInfo<UpgradeCase>& p) {
                             return "from" + std::to_string(p.param.from);
                         });

// Uses open rather than openSettled, because the five seconds run from the opening and waiting for
// the drop-in would shift the times checked below.
TEST_F(PlayEnd, EveryFiveSecondsTheSpecialsGlowThreeTimes) {
    Page_play* page = open(LevelSetup{}, nullptr, [](Page_play& p) {
        p.specialLevel[3] = 2;
        p.specialLevel[20] = 5;
    });
    auto glows = [&] {
        std::vector<Vec2> at;
        for (trellis::Node* child : page->boardLayer->children())
            if (shows(child, "p34-09.png1")) at.push_back(child->position());
        return at;
    };
    driver_->advance(4.9);
    EXPECT_TRUE(glows().empty());
    driver_->advance(0.2);
    // Cell 3 is (0, 3) and cell 20 is (3, 2); the glow lies on the centres of exactly these two.
    EXPECT_EQ(glows(), (std::vector<Vec2>{page->cellCentre(0, 3), page->cellCentre(3, 2)}));
    EXPECT_TRUE(page->glowCells.empty());
    // By now 7.9 seconds have passed and the glow that began at 5 is still there; at 8.2 it is
    // gone, so the three pulses last about three seconds.
    driver_->advance(2.8);
    EXPECT_EQ(glows().size(), 2u);
    driver_->advance(0.3);
    EXPECT_TRUE(glows().empty());
}

// ----- props -----

int32_t& itemCount(int k) {
    // The field is the first of a row of counts, one int each, indexed by bar item. The reference
    // lets a test set a count before the page opens and read it back afterwards.
    return (&PageData::intField(PageData::kItemCount))[k];
}
// Index 0 is the double score and index 1 the reshuffle, the two items that get buttons of their
// own on the HUD.
int32_t& extraCount(int k) {
    return (&PageData::intField(PageData::kExtraPropCount))[k];
}

// A prop piece of item k (1 to 4) in a cell of the preset board: kind k + 6, marker k.
void placePiece(Page_play& page, int row, int col, int k) {
    // Kind and marker belong together and must be set as a pair. Pieces have the kinds 7 to 10,
    // above those of the fruits, which is why the tests take a kind below 7 as proof of an
    // ordinary fruit.
    page.board->cells[row][col].kind = k + 6;
    page.propMark[row * page.boardSize + col] = k;
}

trellis::Node* barChild(Page_play& page, int tag) {
    // The bar's buttons, counts and locks hang in the scroll view's container, not in the view
    // itself. Without a bar, or without that tag, the result is null.
    return page.propBar ? page.propBar->getContainer()->findChildByTag(tag) : nullptr;
}

std::string labelText(trellis::Node* node) {
    auto* label = dynamic_cast<trellis::LabelBMFont*>(node);
    return label ? label->string() : "<none>";
}

TEST_F(PlayEnd, TheBarShowsSevenItemsWithCountsAndSwingingLocksInItsClip) {
    // Clears bits 2 and 6, so the third and the seventh item are locked, one with a count and one
    // without.
    PageData::intField(PageData::kUnlockedItems) = 0x7F & ~(1 << 2) & ~(1 << 6);
    itemCount(1) = 4;
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    ASSERT_NE(page->findChildByTag(Page_play::kTagPropBarClip), nullptr);
    trellis::Node* backing = page->hudLayer->findChildByTag(Page_play::kTagPropBacking);
    ASSERT_NE(backing, nullptr);
    EXPECT_EQ(page->propBar->getViewSize(), backing->contentSize());
    EXPECT_FLOAT_EQ(page->propBar->getContentSize().width,
                    1.5f * backing->contentSize().width + 10);
    for (int k = 0; k < Page_play::kBarItems; ++k) {
        trellis::Node* button = barChild(*page, Page_play::kTagBarButton + k);
        ASSERT_NE(button, nullptr) << k;
        const trellis::Size b = button->contentSize();
        // Buttons stand in a row with a gap of 2 points, positioned by their centres: the first at
        // half a width, the next one width plus 2 further on.
        EXPECT_FLOAT_EQ(button->position().x, b.width / 2 + (b.width + 2) * k);
        const bool locked = k == 2 || k == 6;
        EXPECT_EQ(barChild(*page, Page_play::kTagBarLock + k) != nullptr, locked) << k;
        // Only items 0 to 4 have a count in the bar; the last two have their count beside their
        // HUD button.
        if (k <= 4) {
            trellis::Node* count = barChild(*page, Page_play::kTagBarCount + k);
            ASSERT_NE(count, nullptr);
            // The extra items' refresh at the build shows every count, locked or not.
            EXPECT_TRUE(count->isVisible()) << k;
        }
    }
    EXPECT_EQ(labelText(barChild(*page, Page_play::kTagBarCount + 1)), "4");
    trellis::Node* lock = barChild(*page, Page_play::kTagBarLock + 2);
    driver_->advance(0.5);
    // The lock swings: after half a second it leans to one side, and a second later to the other.
    EXPECT_GT(lock->rotation(), 10.f);
    driver_->advance(1.0);
    EXPECT_LT(lock->rotation(), 0.f);
}

TEST_F(PlayEnd, ATappedPropIsQueuedAndDropsInWithTheNextRefill) {
    itemCount(3) = 3;
    Page_play* page = openSettled(LevelSetup{}, rowThreeLine());
    tapNode(barChild(*page, Page_play::kTagBarButton + 3));
    EXPECT_EQ(labelText(barChild(*page, Page_play::kTagBarCount + 3)), "2");
    EXPECT_EQ(itemCount(3), 2);
    // The queue holds the kind the piece will have on the board, 3 + 6 = 9. The count is charged
    // at the tap, although the piece appears only with a later refill.
    EXPECT_EQ(page->pendingProps, std::vector<int>{9});
    EXPECT_EQ(page->lastBarTag, 1003);
    EXPECT_TRUE(ofKind(*page, 9).empty());
    tapNode(barChild(*page, Page_play::kTagBarButton + 3));
    EXPECT_EQ(page->pendingProps, (std::vector<int>{9, 9}));
    swipe(*page, 4, 2, 0, -1);
    ASSERT_TRUE(settle(*page));
    const Cells pieces = ofKind(*page, 9);
    ASSERT_EQ(pieces.size(), 1u);  // one piece a refill
    EXPECT_EQ(page->propMark[pieces.begin()->first * 6 + pieces.begin()->second], 3);
    EXPECT_TRUE(
        shows(page->boardLayer->findChildByTag(pieces.begin()->first * 6 + pieces.begin()->second),
              "p8-06.png1"));
    EXPECT_EQ(page->pendingProps, std::vector<int>{9});
}

// What leads to the shop differs by item: the lives button opens it even with five lives, a prop
// opens it only when none is left, after the message, and the last two items open it directly.
struct ShopCase {
    const char* name;
    int k;
    bool message;  // "not Props!" first
};

class BarOpensTheShop : public PlayEnd, public testing::WithParamInterface<ShopCase> {};

TEST_P(BarOpensTheShop, FocusedOnTheItem) {
    // Items 5 and 6 have no count in this row, so for them the assignment goes to index 0. For the
    // lives it sets five, for the colour prop none.
    itemCount(GetParam().k <= 4 ? GetParam().k : 0) = GetParam().k == 0 ? 5 : 0;
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    // Taps are real touches, so the button must be inside the clip. The bar is scrolled left for
    // the later items and back to the start for the first three.
    page->propBar->setContentOffset(Vec2(-200.f, 0.f), false);  // the later items in view
    if (GetParam().k < 3) page->propBar->setContentOffset(Vec2(0.f, 0.f), false);
    tapNode(barChild(*page, Page_play::kTagBarButton + GetParam().k));
    EXPECT_EQ(messages(), GetParam().message ? std::vector<std::string>{"not Props!"}
                                             : std::vector<std::string>{});
    EXPECT_EQ(PageData::intField(PageData::kShopFocusItem), 1000 + GetParam().k);
    EXPECT_EQ(PageData::byteField(PageData::kShopFromPlay), 1);
    driver_->advance(0.6);
    EXPECT_EQ(runningName(), "Page_store");
    EXPECT_TRUE(page->pendingProps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Items, BarOpensTheShop,
    testing::Values(ShopCase{"lives", 0, false}, ShopCase{"colour_prop_without_any", 2, true},
                    ShopCase{"double_score", 5, false}, ShopCase{"reshuffle", 6, false}),
    [](const testing::TestParamInfo<ShopCase>& p) { return std::string(p.param.name); });

TEST_F(PlayEnd, ALockedItemIsUnlockedForTenCoinsNotNine) {
    // Item 3 is locked although one is owned, so a tap must lead to the offer and not use the
    // piece.
    PageData::intField(PageData::kUnlockedItems) = 0x7F & ~(1 << 3);
    PageData::intField(PageData::kCoins) = 9;
    itemCount(3) = 1;
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    tapNode(barChild(*page, Page_play::kTagBarButton + 3));
    trellis::Node* offer = page->findChildByTag(Page_play::kTagUnlockOffer);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->zOrder(), 10);
    EXPECT_EQ(labelText(offer->findChildByTag(Page_play::kTagPriceLabel)), "10");
    EXPECT_TRUE(page->pendingProps.empty());
    // Both are gathered now, while the offer is whole, because a successful unlock takes its
    // buttons away.
    std::vector<ZenMenu*> buttons;  // the close button, then the unlock button
    for (trellis::Node* child : offer->children())
        if (auto* button = dynamic_cast<ZenMenu*>(child)) buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 2u);
    ZenMenu* close = buttons[0];
    ZenMenu* unlock = buttons[1];
    EXPECT_EQ(unlock->position(), offer->findChildByTag(Page_play::kTagPriceLabel)->position());
    ASSERT_NE(unlock, nullptr);
    ASSERT_NE(close, nullptr);
    tapNode(unlock);
    EXPECT_EQ(messages(), std::vector<std::string>{"no cion."});
    // One coin short changes nothing: the coins stay, the lock stays and no notice appears. The
    // offer stays open too, so the same button can be tapped again below.
    EXPECT_EQ(PageData::intField(PageData::kCoins), 9);
    EXPECT_NE(barChild(*page, Page_play::kTagBarLock + 3), nullptr);
    EXPECT_EQ(page->findChildByTag(Page_play::kTagUnlockNotice), nullptr);

    PageData::intField(PageData::kCoins) = 10;
    tapNode(unlock);
    EXPECT_EQ(PageData::intField(PageData::kCoins), 0);
    EXPECT_EQ(barChild(*page, Page_play::kTagBarLock + 3), nullptr);
    EXPECT_TRUE(PageData::intField(PageData::kUnlockedItems) & (1 << 3));
    trellis::Node* notice = page->findChildByTag(Page_play::kTagUnlockNotice);
    ASSERT_NE(notice, nullptr);
    bool picture = false;
    for (trellis::Node* child : notice->children()) picture |= shows(child, "p11-10.png1");
    EXPECT_TRUE(picture);
    EXPECT_TRUE(barChild(*page, Page_play::kTagBarCount + 3)->isVisible());
    // The offer keeps its veil but no buttons, so taps on the notice reach the notice only.
    for (trellis::Node* child : offer->children())
        EXPECT_EQ(dynamic_cast<ZenMenu*>(child), nullptr);
    ZenMenu* noticeClose = buttonOf(notice, "p28-01.png1");
    tapNode(noticeClose);  // the notice's close button takes the offer with it
    EXPECT_EQ(page->findChildByTag(Page_play::kTagUnlockOffer), nullptr);
    EXPECT_EQ(page->findChildByTag(Page_play::kTagUnlockNotice), nullptr);
    // The unlocked item now works like the others: the tap queues the piece and the single one
    // owned goes from 1 to 0.
    tapNode(barChild(*page, Page_play::kTagBarButton + 3));
    EXPECT_EQ(page->pendingProps, std::vector<int>{9});
    EXPECT_EQ(itemCount(3), 0);
}

// The notice's shop button must only change the page. Thirty coins would pay for further unlocks,
// so a second charge would show as 10 instead of 20.
TEST_F(PlayEnd, TheUnlockNoticesShopButtonOpensTheShopWithoutChargingAgain) {
    PageData::intField(PageData::kUnlockedItems) = 0x7F & ~(1 << 3);
    PageData::intField(PageData::kCoins) = 30;
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    tapNode(barChild(*page, Page_play::kTagBarButton + 3));
    trellis::Node* offer = page->findChildByTag(Page_play::kTagUnlockOffer);
    ASSERT_NE(offer, nullptr);
    // The buttons are found by their pictures here, which does not depend on the order of the
    // children.
    ZenMenu* unlock = buttonOf(offer, "p28-04.png1");
    tapNode(unlock);
    EXPECT_EQ(PageData::intField(PageData::kCoins), 20);
    trellis::Node* notice = page->findChildByTag(Page_play::kTagUnlockNotice);
    ASSERT_NE(notice, nullptr);
    ZenMenu* shop = buttonOf(notice, "p28-06.png1");
    tapNode(shop);
    EXPECT_EQ(PageData::intField(PageData::kCoins), 20);
    EXPECT_TRUE(messages().empty());
    driver_->advance(0.6);
    EXPECT_EQ(runningName(), "Page_store");
}

TEST_F(PlayEnd, DoubleScoreUsedTwiceStillDoublesAndItsButtonGoesWithTheLastOne) {
    extraCount(0) = 2;
    Page_play* page = openSettled(LevelSetup{}, rowThreeLine());
    trellis::Node* button = page->hudLayer->findChildByTag(Page_play::kTagExtraButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(page->hudLayer->findChildByTag(Page_play::kTagExtraButton + 1), nullptr);
    EXPECT_EQ(labelText(page->hudLayer->findChildByTag(Page_play::kTagExtraCount)), "2");
    tapNode(button);
    EXPECT_EQ(page->scoreFactor, 2);
    EXPECT_EQ(extraCount(0), 1);
    EXPECT_EQ(labelText(page->hudLayer->findChildByTag(Page_play::kTagExtraCount)), "1");
    tapNode(button);
    // Using the item sets the factor to 2 rather than multiplying it, so the second use spends an
    // item and leaves the factor where it was.
    EXPECT_EQ(page->scoreFactor, 2);
    EXPECT_EQ(extraCount(0), 0);
    EXPECT_EQ(page->hudLayer->findChildByTag(Page_play::kTagExtraButton), nullptr);
    EXPECT_EQ(page->hudLayer->findChildByTag(Page_play::kTagExtraCount), nullptr);
    swipe(*page, 4, 2, 0, -1);
    driver_->advance(0.85);  // the refill has shown the line's popup
    // The line is worth 180 and the factor doubles it to 360; a factor that had grown to 4 would
    // have given 720.
    EXPECT_EQ(labelText(page->boardLayer->findChildByTag(Page_play::kTagScorePopup)), "+360");
    EXPECT_EQ(page->score % 360, 0);
}

TEST_F(PlayEnd, TheExtraItemsArePlacedAfreshWhenTheShopRefreshesThem) {
    extraCount(0) = 1;
    extraCount(1) = 1;
    Page_play* page = openSettled(LevelSetup{}, filler(6));
    trellis::Node* shuffle = page->hudLayer->findChildByTag(Page_play::kTagExtraButton + 1);
    trellis::Node* doubler = page->hudLayer->findChildByTag(Page_play::kTagExtraButton);
    ASSERT_NE(shuffle, nullptr);
    ASSERT_NE(doubler, nullptr);
    // The second one placed stands 17 points and a button's width right of the first.
    EXPECT_FLOAT_EQ(shuffle->position().x - doubler->position().x,
                    17.f + doubler->contentSize().width);
    extraCount(0) = 3;  // a purchase in the shop
    // Called by hand in place of a return from the shop. The old buttons must go before new ones
    // are placed, hence the count of nodes with the first button's tag: one, not two on top of
    // each other.
    page->addProcess();
    int buttons = 0;
    for (trellis::Node* child : page->hudLayer->children())
        buttons += child->tag() == Page_play::kTagExtraButton;
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(labelText(page->hudLayer->findChildByTag(Page_play::kTagExtraCount)), "3");
}

TEST_F(PlayEnd, TheReshuffleItemReshufflesAtOnceAndDropsTheSpecials) {
    extraCount(1) = 1;
    Page_play* page = openSettled(LevelSetup{}, filler(6), [](Page_play& p) {
        p.specialLevel[9] = 3;
        placePiece(p, 4, 4, 1);
    });
    tapNode(page->hudLayer->findChildByTag(Page_play::kTagExtraButton + 1));
    EXPECT_EQ(extraCount(1), 0);
    EXPECT_EQ(page->hudLayer->findChildByTag(Page_play::kTagExtraButton + 1), nullptr);
    EXPECT_EQ(page->hudLayer->findChildByTag(Page_play::kTagExtraCount + 1), nullptr);
    EXPECT_EQ(page->specialLevel[9], 1);
    // Cell 28 is (4, 4), where the piece was. Marker and kind both have to be reset, so the kind
    // is checked below as well.
    EXPECT_EQ(page->propMark[28], 0);
    // Checkboard answers 1 when the board holds no line and 0 when it holds one, so the reshuffled
    // board must not clear by itself.
    EXPECT_EQ(page->board->Checkboard(), 1);
    EXPECT_EQ(page->board->checkDeathLock(), 1);
    EXPECT_LT(page->board->cells[4][4].kind, 7);
}

// The piece fires around B, the cell it is swapped into, and not around its own start. The three
// steps and the upgrade each get a case where the two cells give different results.
struct PieceCase {
    const char* name;
    int k;                   // the piece at A = (2, 2)
    int dCol, dRow;          // towards B
    int neighbourLevel = 1;  // the special level of B
};

class PropPieces : public PlayEnd, public testing::WithParamInterface<PieceCase> {};

TEST_P(PropPieces, FireWhenSwappedWithANeighbour) {
    const PieceCase& c = GetParam();
    const int rowB = 2 + c.dRow, colB = 2 + c.dCol, b = rowB * 6 + colB;
    Rows rows = filler(6);
    // The filler has the kinds 3 to 5 only, so these three cells are the only ones of kind 2. The
    // two in the corners show that the colour piece reaches across the board.
    rows[0][0] = rows[5][5] = rows[rowB][colB] = '2';
    Page_play* page = openSettled(LevelSetup{}, rows, [&](Page_play& p) {
        placePiece(p, 2, 2, c.k);
        p.specialLevel[b] = c.neighbourLevel;
    });
    if (c.neighbourLevel > 1) {  // show B as its special
        // Upgradeprop raises the level and draws the picture, so the level is lowered first: 2
        // goes to 1 and back to 2, 5 goes to 4 and back to 5, and B ends with its own level and
        // the right picture.
        page->specialLevel[b] -= 1;
        page->Upgradeprop(rowB, colB, page->cellCentre(rowB, colB));
    }
    Cells expected;
    switch (c.k) {
        case 1:
            expected = unite(block(rowB, 0, 1, 6), block(0, colB, 6, 1));
            break;
        case 2:
            // The piece has no fruit kind, so its own cell has to be added to those of kind 2.
            expected = unite(ofKind(*page, 2), {{2, 2}});
            break;
        case 3:
            expected = block(rowB - 1, colB - 1, 3, 3);
            break;
        default:
            // The upgrade clears nothing around it; only the piece itself is used up.
            expected = {{2, 2}};
            break;
    }
    const int before = movesLeft();
    swipe(*page, 2, 2, c.dCol, c.dRow);
    EXPECT_EQ(movesLeft(), before - 1);
    driver_->advance(0.5);
    EXPECT_EQ(marked(*page), expected);
    EXPECT_EQ(page->propMark[2 * 6 + 2], 0);
    EXPECT_EQ(count(effects(), "IllegalMove.wav"), 0);
    if (c.k == 4) {
        // An ordinary fruit at 1 becomes 2, a line at 2 becomes a bomb at 3, and a colour special
        // stays at 5. The picture ends in 03 because B is of kind 2.
        const int upgraded = std::min(c.neighbourLevel + 1, 5);
        EXPECT_EQ(page->specialLevel[b], upgraded);
        EXPECT_TRUE(shows(page->boardLayer->findChildByTag(b),
                          "p" + std::to_string(28 + upgraded) + "-03.png1"));
    }
    EXPECT_TRUE(settle(*page));
    EXPECT_TRUE(ofKind(*page, c.k + 6).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PropPieces,
    testing::Values(PieceCase{"cross_clears_the_row_and_column_of_B", 1, 1, 0},
                    PieceCase{"colour_clears_the_kind_of_B", 2, 1, 0},
                    PieceCase{"bomb_clears_the_block_around_B", 3, 0, 1},
                    PieceCase{"upgrade_turns_an_ordinary_fruit_into_a_line", 4, 1, 0},
                    PieceCase{"upgrade_turns_a_line_into_a_bomb", 4, 0, -1, 2},
                    PieceCase{"upgrade_leaves_a_colour_special", 4, -1, 0, 5}),
    [](const testing::TestParamInfo<PieceCase>& p) { return std::string(p.param.name); });

TEST_F(PlayEnd, ABombPropSwappedIntoACornerClearsTheCornerBlock) {
    Page_play* page =
        openSettled(LevelSetup{}, filler(6), [](Page_play& p) { placePiece(p, 0, 1, 3); });
    swipe(*page, 0, 1, -1, 0);
    driver_->advance(0.5);
    // The piece fires from the corner (0, 0), and the block is moved inward as it is for a bomb
    // special, so it still clears nine cells.
    EXPECT_EQ(marked(*page), block(0, 0, 3, 3));
    EXPECT_EQ(page->effectKind[0], 3);
    EXPECT_TRUE(settle(*page));
}

TEST_F(PlayEnd, TwoPiecesOfOneKindSwappedFireNothingButUseTheMove) {
    Page_play* page = openSettled(LevelSetup{}, filler(6), [](Page_play& p) {
        placePiece(p, 2, 2, 3);
        placePiece(p, 2, 3, 3);
    });
    swipe(*page, 2, 2, 1, 0);
    EXPECT_EQ(movesLeft(), 19);
    driver_->advance(0.5);
    // Two bomb pieces side by side have no joint pattern, unlike two bomb specials. Neither marker
    // is lowered, so both pieces remain usable.
    EXPECT_TRUE(marked(*page).empty());
    EXPECT_EQ(page->propMark[14], 3);
    EXPECT_EQ(page->propMark[15], 3);
}

TEST_F(PlayEnd, APieceCaughtInAPatternGoesWithoutFiringAndAnOrdinaryFruitTakesItsPlace) {
    // The line made by swiping (4, 2) up holds a line special: it clears row 3, and the bomb
    // piece at (3, 4) with it.
    Page_play* page = openSettled(LevelSetup{}, rowThreeLine(), [](Page_play& p) {
        p.specialLevel[3 * 6 + 1] = 2;
        placePiece(p, 3, 4, 3);
    });
    swipe(*page, 4, 2, 0, -1);
    driver_->advance(0.45);
    EXPECT_EQ(marked(*page), block(3, 0, 1, 6));
    // The marker goes from 3 to 2 when the cell is marked and reaches 0 only in the course of the
    // removal, so a value other than 0 does not by itself mean a piece that will stay.
    EXPECT_EQ(page->propMark[3 * 6 + 4], 2);
    ASSERT_TRUE(settle(*page));
    EXPECT_EQ(page->propMark[3 * 6 + 4], 0);
    EXPECT_LT(page->board->cells[3][4].kind, 7);
    EXPECT_TRUE(ofKind(*page, 9).empty());
}

// ----- many games played by a simple player -----

struct Swap {
    int row, col, dCol, dRow;
};

// The first swap (row by row) that makes a line on the board, if any.
std::optional<Swap> findLineSwap(const Page_play& page) {
    const int n = page.boardSize;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Right and down are enough, since a swap with the left neighbour is the same as that
            // neighbour's swap to the right. Partners beyond the last row or column are skipped.
            for (auto [dc, dr] : {std::pair{1, 0}, std::pair{0, 1}}) {
                const int r2 = r + dr, c2 = c + dc;
                if (r2 >= n || c2 >= n) continue;
                if (page.board->cells[r][c].mark == Page_boardData::kHole ||
                    page.board->cells[r2][c2].mark == Page_boardData::kHole)
                    continue;
                // The swap is tried on a copy, so the page's board is left alone however many
                // swaps are tested. A result of 0 from Checkboard means the copy now holds a line.
                Page_boardData copy = *page.board;
                copy.Swap(r, c, r2, c2);
                if (copy.Checkboard() == 0) return Swap{r, c, dc, dr};
            }
        }
    }
    return std::nullopt;
}

TEST_F(PlayEnd, ManySeededGamesKeepTheBoardsPromises) {
    constexpr int kGames = 12;
    constexpr int kMovesEach = 8;
    const int levels[] = {1, 31, 61, 91};
    int moves = 0, scored = 0;
    for (int game = 0; game < kGames; ++game) {
        // The old driver is destroyed before the new one is built. Assigning the new one directly
        // would create it while the old one still existed.
        driver_.reset();
        driver_ = std::make_unique<pomaria::host::HeadlessDriver>();
        driver_->clock().advance(0.001237 * (game + 1));  // a clock start of its own
        PageData::shareInstance()->reset();
        // The reset wipes what SetUp wrote, so the unlock bits have to be set again for each game.
        PageData::intField(PageData::kUnlockedItems) = 0x7F;
        LevelSetup s;
        s.level = levels[game % 4];
        s.n = 6 + game % 4;
        // A hundred moves for eight swaps, and a target out of reach, so no game ends by winning
        // or by running out of moves.
        s.moves = 100;
        // Every third game, starting with the first, has no hole of its own. Game 1 puts it in
        // cell 7 of a board of seven, which is (1, 0); game 2 in cell 14 of a board of eight,
        // which is (1, 6).
        const int hole = game % 3 == 0 ? -1 : (game * 7) % (s.n * s.n);
        Page_play* page = open(s, nullptr, [hole](Page_play& p) {
            if (hole < 0) return;
            p.board->cells[hole / p.boardSize][hole % p.boardSize].mark = Page_boardData::kHole;
        });
        driver_->advance(4.5);
        // The holes are read back from the page rather than taken from the number above, so a hole
        // the generated level brings along is watched too.
        std::set<int> holes;
        for (int cell = 0; cell < s.n * s.n; ++cell)
            if (page->board->cells[cell / s.n][cell % s.n].mark == Page_boardData::kHole)
                holes.insert(cell);
        int lastScore = page->score;
        // Runs after each frame stepped while the board is busy, so a score that dips or a hole
        // that is filled for a moment is caught, even if it would be right again once the board
        // settles.
        auto watch = [&] {
            EXPECT_GE(page->score, lastScore) << "game " << game;
            lastScore = page->score;
            for (int cell : holes)
                ASSERT_EQ(page->board->cells[cell / s.n][cell % s.n].mark, Page_boardData::kHole);
        };
        for (int move = 0; move < kMovesEach; ++move) {
            int frames = 0;
            while (!page->isWaitingForPlayer() && frames < 60 * 30) {
                frames += driver_->stepFrames(1);
                watch();
            }
            ASSERT_TRUE(page->isWaitingForPlayer()) << "game " << game << " move " << move;
            // Waiting for the player: no line on the board, no mark left, holes empty.
            EXPECT_EQ(page->board->Checkboard(), 1) << "game " << game << " move " << move;
            for (int cell = 0; cell < s.n * s.n; ++cell) {
                const int mark = page->board->cells[cell / s.n][cell % s.n].mark;
                if (holes.count(cell)) {
                    EXPECT_EQ(page->boardLayer->findChildByTag(cell), nullptr) << "hole " << cell;
                } else {
                    EXPECT_EQ(mark, Page_boardData::kFruit) << "cell " << cell;
                }
            }
            const std::optional<Swap> swap = findLineSwap(*page);
            if (!swap) break;  // a dead board: the 9 s test reshuffles it; the game ends here
            const int before = movesLeft();
            const int scoreBefore = page->score;
            swipe(*page, swap->row, swap->col, swap->dCol, swap->dRow);
            EXPECT_EQ(movesLeft(), before - 1) << "game " << game << " move " << move;
            int settleFrames = 0;
            while (!page->isWaitingForPlayer() && settleFrames < 60 * 30) {
                settleFrames += driver_->stepFrames(1);
                watch();
                // Checked on each frame until the board rests: the swipe has taken its one move,
                // and lines formed by falling fruits must not take another.
                ASSERT_EQ(movesLeft(), before - 1) << "a cascade never costs a move";
            }
            ++moves;
            scored += page->score > scoreBefore;
        }
    }
    // A game stops early on a dead board, so the full 96 moves are not guaranteed. More than 48
    // must have been played, otherwise the checks above would have proved little.
    EXPECT_GT(moves, kGames * kMovesEach / 2);
    EXPECT_EQ(scored, moves);  // every legal swap scores its line
}

}  // namespace
