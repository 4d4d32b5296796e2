// The level-flow dialogs driven through the headless driver with real touches on the virtual
// clock: the level intro (roll, shortcuts, locks), the result page (best score, first-pass
// reward, next level, the stars flying in), the out-of-moves page in its three modes and the
// pause dialog over a real play page. Screenshots of every dialog are saved for a person to
// look at ($POMARIA_DIALOG_SHOTS, or a folder under the system's temporary folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "pages/Page_Initin.h"
#include "pages/Page_Life.h"
#include "pages/Page_Pause.h"
#include "pages/Page_calculation.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "support/page_fixture.h"
#include "support/zen_init.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/services/audio_engine.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace {

using trellis::Vec2;

// Gives a reference into the live record, so a test uses one call both to seed a value before a
// page opens and to read what the page left there.
int32_t& field(PageData::Offset offset) {
    return PageData::intField(offset);
}
int32_t& entry(PageData::LevelTable table, int level) {
    return PageData::levelEntry(table, level);
}
// Lives have no field of their own here: they are the first of the item counts, which matches bit
// 0 of the unlocked items and item 1000 in the shop.
int32_t& lives() {
    return field(PageData::kItemCount);
}

std::string shotFolder() {
    return pomaria::testing::shotFolder("POMARIA_DIALOG_SHOTS", "pomaria-dialog-shots");
}

// A board of kinds 3 to 5 with no line, and 0 0 X in row 3 over a 0 below X: swiping (4, 2)
// up removes row 3's first three cells; the 1 above (3, 2) then falls next to 1 1 in row 3, a
// cascade.
void cascadeBoard(Page_play& page) {
    Page_boardData& b = *page.board;
    // With (r + 2c) % 3 + 3 a step down changes the kind by 1 modulo 3 and a step right by 2, so
    // no two neighbours are equal and the fill has no line. Only the cells set below can start
    // one.
    for (int r = 0; r < page.boardSize; ++r)
        for (int c = 0; c < page.boardSize; ++c) b.cells[r][c] = {(r + 2 * c) % 3 + 3, 0};
    // Kinds 0 and 1 do not occur in the fill, so the two planned lines are the only ones these
    // cells can form. After the swipe row 3 reads 0 0 0 1 1, and once the 1 from (2, 2) has
    // dropped it reads 1 1 1 1's place at column 2 to 4.
    b.cells[3][0].kind = b.cells[3][1].kind = b.cells[4][2].kind = 0;
    b.cells[2][2].kind = b.cells[3][3].kind = b.cells[3][4].kind = 1;
    b.cells[3][2].kind = 4;
}

// Shared base of the tests below. A test seeds the record, opens a page with start, startPlay or
// push, taps buttons by handler name, and then reads the record, the scene stack, the messages and
// the recorded sounds. Seeding comes first because the pages take their values from the record
// when they open.
class Dialogs : public pomaria::testing::PageFixture {
protected:
    Dialogs() : PageFixture("dialogs", "tmp.plist") {}
    void SetUp() override {
        PageFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the record is touched.
        if (IsSkipped()) return;
        PageData::byteField(PageData::kSoundOn) = 1;
        field(PageData::kUnlockedItems) = 0x7F;  // the play page offers no unlock dialog
    }

    // The level the play page and the dialogs read, with rolled parameters of side n.
    static void setLevel(int level, int n = 6, int goal = 1) {
        // The fixed 20 moves and target of 4321 are what later tests look for to prove that a page
        // kept the parameters instead of rolling new ones. Goal 3 is the ice goal.
        field(PageData::kCurrentLevel) = level;
        entry(PageData::kLevelBoardSize, level) = n;
        entry(PageData::kLevelMoves, level) = 20;
        entry(PageData::kLevelGoal, level) = goal;
        entry(PageData::kLevelTargetScore, level) = 4321;
    }
    // Runs scene as the first scene and its first frame.
    void start(ZenScene* scene) {
        driver_->director().runWithScene(scene);
        driver_->stepFrame();
    }
    // A play page of the current level as the first scene, its drop-in and banner over.
    Page_play* startPlay(bool cascade = false) {
        // The preset is static and outlives a test, so the plain case passes an empty function to
        // clear a cascade board that an earlier test may have set.
        Page_play::setBoardPreset(cascade ? cascadeBoard : std::function<void(Page_play&)>());
        start(Page_play::__scene1());
        driver_->advance(4.5);
        return running<Page_play>();
    }
    // Pushes scene over the running one without a slide and lets it enter.
    void push(ZenScene* scene) {
        zen_push_scene_from_normal(scene);
        driver_->stepFrames(2);
    }
    // Names run from the bottom of the stack to the top, so the running page is the last one.
    static std::vector<std::string> stack() { return zen_get_scene_stack_name_array(); }
    // The dialog's veil: the page's child tagged 0.
    template <class P>
    trellis::Node* veil() const {
        // Null when the running page is not a P, which lets the helpers below report a missing
        // button instead of reading a page of the wrong type.
        P* page = running<P>();
        return page ? page->childByTag(0) : nullptr;
    }
    // The button of the running dialog whose handler has this name.
    template <class P>
    ZenMenu* button(const std::string& handler) const {
        // Searches only direct children of the veil and returns the first match, or null if the
        // dialog is not running or has no such button.
        trellis::Node* layer = veil<P>();
        if (!layer) return nullptr;
        for (trellis::Node* child : layer->children()) {
            auto* b = dynamic_cast<ZenMenu*>(child);
            if (b && b->getHandlerName() == handler) return b;
        }
        return nullptr;
    }
    // A finger taps the centre of node, then the given seconds pass.
    void tap(trellis::Node* node, double seconds = 0.7) {
        // A fatal assertion in a helper ends only the helper. The calling test goes on, and its
        // next check on the page or record then fails as well.
        ASSERT_NE(node, nullptr);
        // A node's position is given in its parent's space, so it is the parent that has to
        // convert it into the world point the finger touches.
        driver_->tap(node->parent()->convertToWorldSpace(node->position()));
        driver_->advance(seconds);
    }
    template <class P>
    void tapButton(const std::string& handler, double seconds = 0.7) {
        ZenMenu* b = button<P>(handler);
        // Checked here as well as in tap so that the failure names the handler that was not found.
        ASSERT_NE(b, nullptr) << handler;
        tap(b, seconds);
    }
    static std::string labelText(trellis::Node* node) {
        // Yields a fixed text for null and for nodes that are not labels, so callers can compare
        // the text of every child without sorting out the labels first.
        auto* label = dynamic_cast<trellis::LabelBMFont*>(node);
        return label ? label->string() : "(no label)";
    }
    static int played(const std::string& file) { return count(effects(), file); }
    static bool shows(trellis::Node* node, const char* frame) {
        // False for a null node, for a node that is no sprite and for a frame the plists do not
        // know. A misspelt frame name therefore shows up as a count of 0.
        auto* sprite = dynamic_cast<trellis::Sprite*>(node);
        trellis::SpriteFrame* f = ZenPositionsOfPlist::shareZenPositionsOfPlist()->frameOf(frame);
        return sprite && f && sprite->isFrameDisplayed(f);
    }
    // The pictures of the running dialog's veil that show frame.
    template <class P>
    int picturesShowing(const char* frame) const {
        int n = 0;
        if (trellis::Node* layer = veil<P>())
            for (trellis::Node* child : layer->children()) n += shows(child, frame);
        return n;
    }
    // The record as bytes, to compare whole records.
    static std::vector<uint8_t> record() {
        // Copies the bytes, so the result is a snapshot that later writes to the record do not
        // change. Comparing two of them catches a write to any field, also one the test does not
        // name.
        const auto* bytes = reinterpret_cast<const uint8_t*>(PageData::shareData());
        return {bytes, bytes + PageData::kRecordBytes};
    }
};

// ----- level intro -----

TEST_F(Dialogs, AnUnpassedLevelsIntroRolledTwiceKeepsItsGoalAndRerollsTheRest) {
    // No stars are set for level 12, so each opening of the intro rolls its parameters. The first
    // roll fixes the goal, and the twelve that follow must keep it.
    field(PageData::kCurrentLevel) = 12;
    start(Page_Initin::__scene1());
    const int goal = entry(PageData::kLevelGoal, 12);
    ASSERT_TRUE(goal == 1 || goal == 3);
    std::set<int> sides;
    for (int i = 0; i < 12; ++i) {
        zen_replace_scene_from_normal(Page_Initin::__scene1());
        driver_->stepFrames(2);
        EXPECT_EQ(entry(PageData::kLevelGoal, 12), goal);
        const int n = entry(PageData::kLevelBoardSize, 12);
        sides.insert(n);
        // The ice goal carries 10 extra moves, taken off here so that one range serves both goals.
        // For side 6 the rolled moves must be 13 to 17, or 23 to 27 with ice.
        const int moves = entry(PageData::kLevelMoves, 12) - (goal == 3 ? 10 : 0);
        EXPECT_GE(moves, 2 * n + 1);
        EXPECT_LE(moves, 2 * n + 5);
        // The dialog shows the new target, and the level number.
        trellis::Node* layer = veil<Page_Initin>();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(labelText(layer->childByTag(Page_Initin::kTagLevelLabel)), "12");
        int targets = 0;
        for (trellis::Node* child : layer->children())
            targets += labelText(child) == std::to_string(entry(PageData::kLevelTargetScore, 12));
        // Exactly one label may show the new target; a sum of 0 would mean that the dialog still
        // shows an older roll.
        EXPECT_EQ(targets, 1);
        EXPECT_EQ(picturesShowing<Page_Initin>(goal == 1 ? "p11-05.png1" : "p11-04.png1"), 1);
    }
    // Only the twelve rolls of the loop are counted, not the first. Two different sides among them
    // are enough to show that the side is rolled again.
    EXPECT_GE(sides.size(), 2u) << "twelve rolls of one board side";
}

// One star count and the frame the intro must show for it.
struct PassedIntroCase {
    int stars;
    const char* picture;
};

class PassedIntro : public Dialogs, public testing::WithParamInterface<PassedIntroCase> {};

TEST_P(PassedIntro, KeepsItsParametersAndShowsItsStarsAndBest) {
    setLevel(30, 8, 3);
    entry(PageData::kLevelStars, 30) = GetParam().stars;
    entry(PageData::kLevelBestScore, 30) = 98765;
    // Taken after the seeding and before the intro opens, so the comparison below fails on any
    // byte the intro writes. This is the counterpart of the unpassed level: with a star the
    // parameters stay.
    const std::vector<uint8_t> before = record();
    start(Page_Initin::__scene1());
    EXPECT_EQ(record(), before);
    EXPECT_EQ(picturesShowing<Page_Initin>(GetParam().picture), 1);
    EXPECT_EQ(picturesShowing<Page_Initin>("p11-04.png1"), 1);  // the ice goal
    int best = 0;
    // 98765 is a value no other label is seeded with, so a sum of 1 means that the best score is
    // shown, and shown once.
    for (trellis::Node* child : veil<Page_Initin>()->children())
        best += labelText(child) == "98765";
    EXPECT_EQ(best, 1);
}

INSTANTIATE_TEST_SUITE_P(Stars, PassedIntro,
                         testing::Values(PassedIntroCase{1, "p11-16.png1"},
                                         PassedIntroCase{2, "p11-17.png1"},
                                         PassedIntroCase{3, "p11-18.png1"}),
                         [](const testing::TestParamInfo<PassedIntroCase>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, hence plain text such as 1Stars.
                             return std::to_string(param.param.stars) + "Stars";
                         });

TEST_F(Dialogs, ShortcutsAreAlwaysThreeDifferentItemsAndNeverLives) {
    field(PageData::kCurrentLevel) = 5;
    // Bit k unlocks item k, whose button has tag 1000 + k. Of the six shortcuts 1001 to 1006 this
    // leaves 1002 and 1005 open and the other four locked.
    field(PageData::kUnlockedItems) = 1 | 1 << 2 | 1 << 5;  // lives, colour, double
    start(Page_Initin::__scene1());
    std::set<int> offered;
    for (int i = 0; i < 40; ++i) {
        // The first pass looks at the intro that start opened; later passes replace it to draw a
        // new set of shortcuts.
        if (i) {
            zen_replace_scene_from_normal(Page_Initin::__scene1());
            driver_->stepFrames(1);
        }
        std::set<int> items;
        int locks = 0;
        for (trellis::Node* child : veil<Page_Initin>()->children()) {
            // Tags go into a set, so two buttons for the same item would leave fewer than three
            // entries and fail the size check below.
            if (dynamic_cast<ZenMenu*>(child) &&
                static_cast<ZenMenu*>(child)->getHandlerName() == "isHave")
                items.insert(child->tag());
            // A lock's tag is kTagItemLock plus the item's number. The test relies on no other
            // child of the veil having a tag above kTagItemLock, and the frame check would expose
            // one that did.
            if (child->tag() > Page_Initin::kTagItemLock) {
                const int k = child->tag() - Page_Initin::kTagItemLock;
                EXPECT_TRUE(k != 2 && k != 5) << "a lock over unlocked item " << k;
                EXPECT_TRUE(shows(child, "p29-04.png1"));
                ++locks;
            }
        }
        ASSERT_EQ(items.size(), 3u);
        int locked = 0;
        for (int tag : items) {
            EXPECT_GE(tag, 1001);
            EXPECT_LE(tag, 1006);
            // Adds 1 for each offered item that is neither 1002 nor 1005. An offer of 1001, 1002
            // and 1006 gives 2, and the dialog must then show two locks.
            locked += tag != 1002 && tag != 1005;
        }
        EXPECT_EQ(locks, locked);
        offered.insert(items.begin(), items.end());
    }
    // Over the forty openings each of the six shortcuts must have turned up at least once, so none
    // is left out of the draw.
    EXPECT_EQ(offered.size(), 6u);
}

TEST_F(Dialogs, ALockedShortcutSaysSoAndAnUnlockedOneOpensTheShopOnItsItem) {
    field(PageData::kCurrentLevel) = 5;
    field(PageData::kUnlockedItems) = 1 | 1 << 3;  // only the bomb of the shortcuts
    start(Page_Initin::__scene1());
    // Roll intros until the bomb and a locked item are both offered.
    ZenMenu* bomb = nullptr;
    // With only the bomb unlocked, any shortcut other than 1003 is locked. Three different items
    // are offered, so an intro that offers the bomb also has a locked one.
    ZenMenu* locked = nullptr;
    for (int i = 0; i < 50 && !(bomb && locked); ++i) {
        zen_replace_scene_from_normal(Page_Initin::__scene1());
        driver_->stepFrames(1);
        // Both pointers are cleared each round because they belong to the intro just replaced. The
        // pair must come from the same page, the one that is still running when the loop ends.
        bomb = locked = nullptr;
        for (trellis::Node* child : veil<Page_Initin>()->children()) {
            auto* b = dynamic_cast<ZenMenu*>(child);
            if (!b || b->getHandlerName() != "isHave") continue;
            (b->tag() == 1003 ? bomb : locked) = b;
        }
    }
    ASSERT_TRUE(bomb && locked);
    const int lockedTag = locked->tag();
    // The locked item goes first: its tap only records the choice and shows a message, so the
    // intro stays and the bomb's button can still be tapped. The other order would leave for the
    // shop.
    tap(locked);
    EXPECT_EQ(runningName(), "Page_Initin");
    EXPECT_EQ(running<Page_Initin>()->chosenItem, lockedTag);
    EXPECT_EQ(messages(), std::vector<std::string>{"It was locked, keep playing to unlock it."});
    tap(bomb);
    EXPECT_EQ(runningName(), "Page_store");
    // The shop learns its item through the record, and the flag beside it notes that it was opened
    // from a dialog.
    EXPECT_EQ(field(PageData::kShopFocusItem), 1003);
    EXPECT_EQ(PageData::byteField(PageData::kShopFromDialog), 1);
}

TEST_F(Dialogs, PlayReplacesTheIntroByThePlayPageOfTheRolledLevel) {
    field(PageData::kCurrentLevel) = 7;
    start(Page_Initin::__scene1());
    tapButton<Page_Initin>("Play");
    ASSERT_EQ(runningName(), "Page_play");
    // The page must take over the values rolled by the intro, not roll again: the side becomes the
    // board's and the level's moves become the moves left.
    EXPECT_EQ(running<Page_play>()->boardSize, entry(PageData::kLevelBoardSize, 7));
    EXPECT_EQ(field(PageData::kMovesLeft), entry(PageData::kLevelMoves, 7));
    EXPECT_EQ(stack(), std::vector<std::string>{"Page_play"});
}

TEST_F(Dialogs, CloseReplacesTheIntroByTheMap) {
    start(Page_Initin::__scene1());
    tapButton<Page_Initin>("Close", 0.1);
    EXPECT_EQ(runningName(), "Page_level");
}

// ----- level result -----

struct ResultCase {
    // One pass of a level: the record before the result page opens and what it must hold
    // afterwards. In these cases the reward equals the stars when there was no best score before,
    // and is 0 on a repeated pass.
    const char* name;
    int level;
    int stars;
    int bestBefore;
    int lastScore;
    int bestAfter;
    int reward;      // coins and gems each
    bool opensNext;  // the next level opens
};

class Result : public Dialogs, public testing::WithParamInterface<ResultCase> {};

TEST_P(Result, RecordsTheBestScoreRewardsAFirstPassAndOpensTheNextLevel) {
    const ResultCase& c = GetParam();
    field(PageData::kCurrentLevel) = c.level;
    entry(PageData::kLevelStars, c.level) = c.stars;
    entry(PageData::kLevelBestScore, c.level) = c.bestBefore;
    entry(PageData::kLevelUnlocked, c.level) = 1;
    // A case that opens nothing needs the next level to be open already. Level 105 is left out
    // because it has no next level to mark.
    if (!c.opensNext && c.level < 105) entry(PageData::kLevelUnlocked, c.level + 1) = 1;
    field(PageData::kLastScore) = c.lastScore;
    field(PageData::kHighestUnlocked) = c.level;
    field(PageData::kGems) = 7;
    start(Page_calculation::__scene2(nullptr, 0));

    EXPECT_EQ(entry(PageData::kLevelBestScore, c.level), c.bestAfter);
    // The 1000 coins are not seeded by this test but come from the fixture's record, unlike the 7
    // gems set above.
    EXPECT_EQ(field(PageData::kCoins), 1000 + c.reward);
    EXPECT_EQ(field(PageData::kGems), 7 + c.reward);
    EXPECT_EQ(field(PageData::kHighestUnlocked), c.level + (c.opensNext ? 1 : 0));
    EXPECT_EQ(PageData::byteField(PageData::kNewUnlockPending), c.opensNext ? 1 : 0);
    if (c.level < 105) {
        EXPECT_EQ(entry(PageData::kLevelUnlocked, c.level + 1), 1);
    }
    // What the page shows: the level, the score, the best score and the rewards, hidden.
    trellis::Node* layer = veil<Page_calculation>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(labelText(layer->childByTag(Page_calculation::kTagLevelLabel)),
              std::to_string(c.level));
    trellis::Node* coinLabel = layer->childByTag(Page_calculation::kTagCoinReward);
    trellis::Node* gemLabel = layer->childByTag(Page_calculation::kTagGemReward);
    EXPECT_EQ(labelText(coinLabel), "+ " + std::to_string(c.reward));
    EXPECT_EQ(labelText(gemLabel), "+ " + std::to_string(c.reward));
    EXPECT_FALSE(coinLabel->isVisible());
    // The pass is stored at once.
    PageData::shareInstance()->load();
    // Loading puts the stored record in place of the one in memory, so these values hold only if
    // the page saved them when it opened, before any button was tapped.
    EXPECT_EQ(entry(PageData::kLevelBestScore, c.level), c.bestAfter);
    EXPECT_EQ(field(PageData::kCoins), 1000 + c.reward);
    // The reward labels pop up after the stars: coins at 3.5 s, gems at 6.5 s.
    driver_->advance(3.6);
    // The checks stand at 3.6 s and 6.6 s, each a tenth after a label is due. At the first one the
    // gems must still be hidden, which proves the two do not appear together.
    EXPECT_TRUE(coinLabel->isVisible());
    EXPECT_FALSE(gemLabel->isVisible());
    driver_->advance(3.0);
    EXPECT_TRUE(gemLabel->isVisible());
    EXPECT_EQ(played("level_up.wav"), 1);
    EXPECT_EQ(played("S_FLUTE.WAV"), 1);
}

// The cases cover a first win, a repeat above and one below the old best, a pass bought with gems,
// which has no stars and so no reward but still opens the next level, and the last level, which
// rewards but opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Passes, Result,
    testing::Values(ResultCase{"FirstPassThreeStars", 1, 3, 0, 5200, 5200, 3, true},
                    ResultCase{"SecondPassHigher", 8, 2, 4000, 6000, 6000, 0, false},
                    ResultCase{"SecondPassLower", 8, 3, 6000, 4000, 6000, 0, false},
                    ResultCase{"PaidPassNeverWon", 20, 0, 0, 3100, 3100, 0, true},
                    ResultCase{"LastLevel", 105, 2, 0, 9000, 9000, 2, false}),
    [](const testing::TestParamInfo<ResultCase>& param) { return param.param.name; });

TEST_F(Dialogs, ThreeStarsFlyInOneSecondApart) {
    field(PageData::kCurrentLevel) = 1;
    entry(PageData::kLevelStars, 1) = 3;
    field(PageData::kLastScore) = 5000;
    start(Page_calculation::__scene2(nullptr, 0));
    trellis::Node* layer = veil<Page_calculation>();
    // The stars light in the order of this array, not of their tags: star 2 first, then star 1 at
    // the middle of the bar, then star 3.
    const int order[3] = {Page_calculation::kTagStar2, Page_calculation::kTagStar1,
                          Page_calculation::kTagStar3};
    for (int tag : order) {
        ASSERT_NE(layer->childByTag(tag), nullptr);
        EXPECT_EQ(layer->childByTag(tag)->opacity(), 0);
    }
    // Star k lights at 0.5 + (k - 1) s and lands, full size, 0.25 s later with its chime.
    driver_->advance(0.45);
    // Each round takes 0.1 + 0.3 + 0.6 = 1 s, the gap between two stars, so the checks keep the
    // same phase. For the first star they fall at 0.45 s (dark), 0.55 s (lit) and 0.85 s (landed,
    // one chime); the second round starts at 1.45 s.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(layer->childByTag(order[k])->opacity(), 0) << "star " << k + 1;
        driver_->advance(0.1);
        EXPECT_EQ(layer->childByTag(order[k])->opacity(), 255) << "star " << k + 1;
        // Stars still to come must stay dark while this one is lit, otherwise they would be
        // starting together.
        for (int later = k + 1; later < 3; ++later)
            EXPECT_EQ(layer->childByTag(order[later])->opacity(), 0);
        driver_->advance(0.3);
        EXPECT_FLOAT_EQ(layer->childByTag(order[k])->scale(), 1.f);
        EXPECT_EQ(played("star_1.wav"), k + 1);
        driver_->advance(0.6);
    }
    const Vec2 bar = running<Page_calculation>()->starBar->position();
    EXPECT_FLOAT_EQ(layer->childByTag(Page_calculation::kTagStar1)->position().x, bar.x);
    EXPECT_FLOAT_EQ(layer->childByTag(Page_calculation::kTagStar1)->position().y, bar.y + 17);
}

TEST_F(Dialogs, WithNoStarsNoStarMovesAndWithSoundOffNothingPlays) {
    field(PageData::kCurrentLevel) = 3;
    PageData::byteField(PageData::kSoundOn) = 0;
    start(Page_calculation::__scene2(nullptr, 0));
    // Eight seconds reach past the last timed step, the gem label at 6.5 s, so a sound or star
    // that came late would be caught too.
    driver_->advance(8.0);
    for (int tag : {1, 2, 3}) EXPECT_EQ(veil<Page_calculation>()->childByTag(tag)->opacity(), 0);
    EXPECT_TRUE(trellis::recordingAudioEngine().effectsPlayed().empty());
}

// The level of the result page and the one that must be current after the button: 104 goes on to
// 105, and 105 stays.
struct NextLevelCase {
    int level;
    int next;
};

class NextLevel : public Dialogs, public testing::WithParamInterface<NextLevelCase> {};

TEST_P(NextLevel, MovesToTheNextLevelButNotPast105AndOpensTheMap) {
    field(PageData::kCurrentLevel) = GetParam().level;
    start(Page_calculation::__scene2(nullptr, 0));
    tapButton<Page_calculation>("NextLevel");
    EXPECT_EQ(field(PageData::kCurrentLevel), GetParam().next);
    EXPECT_EQ(runningName(), "Page_level");
    // Reloading proves that the new level was stored and not just set in memory.
    PageData::shareInstance()->load();
    EXPECT_EQ(field(PageData::kCurrentLevel), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Levels, NextLevel,
                         testing::Values(NextLevelCase{1, 2}, NextLevelCase{104, 105},
                                         NextLevelCase{105, 105}),
                         [](const testing::TestParamInfo<NextLevelCase>& param) {
                             return "FromLevel" + std::to_string(param.param.level);
                         });

TEST_F(Dialogs, TryAgainOnTheResultPopsToThePlayPageBelowOrReplacesTheResult) {
    setLevel(4);
    startPlay();
    Page_play* first = running<Page_play>();
    push(Page_calculation::__scene2(nullptr, 0));
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces. Lists of one name do without them.
    EXPECT_EQ(stack(), (std::vector<std::string>{"Page_play", "Page_calculation"}));
    tapButton<Page_calculation>("Tryagin");
    // One page is left, and the next checks show it is a new play page. So both the result and the
    // old game below it are gone, and repeated tries do not pile up scenes.
    EXPECT_EQ(stack(), std::vector<std::string>{"Page_play"});
    ASSERT_NE(running<Page_play>(), nullptr);
    EXPECT_NE(running<Page_play>(), first);
    // Without a play page below, the new game replaces the result.
    zen_replace_scene_from_normal(Page_calculation::__scene2(nullptr, 0));
    driver_->stepFrames(2);
    tapButton<Page_calculation>("Tryagin");
    EXPECT_EQ(stack(), std::vector<std::string>{"Page_play"});
}

// ----- out of moves, lost, no lives -----

struct OutOfMovesCase {
    // Gems held when the button is tapped, then the gems, moves, message and running page expected
    // after it.
    int gems;
    int gemsAfter;
    int movesAfter;
    const char* message;
    const char* top;
};

class OutOfMoves : public Dialogs, public testing::WithParamInterface<OutOfMovesCase> {};

TEST_P(OutOfMoves, TenGemsBuyTenMoves) {
    const OutOfMovesCase& c = GetParam();
    setLevel(9);
    startPlay();
    // Set after startPlay, because opening the play page writes the level's 20 moves into this
    // field.
    field(PageData::kMovesLeft) = -1;
    field(PageData::kGems) = c.gems;
    // The scene function is given no mode, so the dialog has to find it in the record; it must be
    // written before the scene is made.
    field(PageData::kLifeDialogMode) = Page_Life::kModeOutOfMoves;
    push(Page_Life::__scene2(nullptr, 0));
    EXPECT_EQ(labelText(veil<Page_Life>()->childByTag(Page_Life::kTagPrice)), "10");
    tapButton<Page_Life>("AddStep");
    EXPECT_EQ(field(PageData::kGems), c.gemsAfter);
    // A purchase sets the moves to 10 and does not add to the -1 left over, which would give 9.
    // With 9 gems, one short, both values stay as they were.
    EXPECT_EQ(field(PageData::kMovesLeft), c.movesAfter);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(runningName(), c.top);
}

INSTANTIATE_TEST_SUITE_P(Gems, OutOfMoves,
                         testing::Values(OutOfMovesCase{10, 0, 10, "buy success.", "Page_play"},
                                         OutOfMovesCase{9, 9, -1, "not gem please buy.",
                                                        "Page_Life"}),
                         [](const testing::TestParamInfo<OutOfMovesCase>& param) {
                             return "With" + std::to_string(param.param.gems) + "Gems";
                         });

TEST_F(Dialogs, EndingTheGameOutOfMovesOpensTheLostDialogWhichTakesALife) {
    setLevel(9);
    startPlay();
    field(PageData::kMovesLeft) = -1;
    lives() = 4;
    field(PageData::kLifeDialogMode) = Page_Life::kModeOutOfMoves;
    push(Page_Life::__scene2(nullptr, 0));
    tapButton<Page_Life>("EndGame");
    EXPECT_EQ(field(PageData::kLifeDialogMode), Page_Life::kModeLost);
    // The lost dialog takes the place of the out-of-moves dialog. Both are Page_Life, so only the
    // depth of the stack and the mode tell them apart.
    EXPECT_EQ(stack(), (std::vector<std::string>{"Page_play", "Page_Life"}));
    // The life goes when the lost dialog opens, 4 to 3, before any of its buttons is tapped.
    EXPECT_EQ(lives(), 3);
    EXPECT_EQ(played("death.wav"), 1);
    EXPECT_EQ(labelText(veil<Page_Life>()->childByTag(Page_Life::kTagLevelLabel)), "9");
    // The price label changes with the mode: 10 gems for moves before, 30 gems for passing the
    // level now.
    EXPECT_EQ(labelText(veil<Page_Life>()->childByTag(Page_Life::kTagPrice)), "30");
}

// In these cases the timer state is 0 only when this loss takes the last life, 1 to 0. With none
// to take, lives stay at 0 and do not go negative.
struct LostCase {
    int lives;
    int livesAfter;
    int timerState;
    const char* afterTryAgain;
};

class Lost : public Dialogs, public testing::WithParamInterface<LostCase> {};

TEST_P(Lost, TakesOneLifeAndTryAgainNeedsOne) {
    const LostCase& c = GetParam();
    setLevel(11);
    startPlay();
    lives() = c.lives;
    field(PageData::kLifeDialogMode) = Page_Life::kModeLost;
    push(Page_Life::__scene2(nullptr, 0));
    EXPECT_EQ(lives(), c.livesAfter);
    EXPECT_EQ(field(PageData::kLifeTimerState), c.timerState);
    PageData::shareInstance()->load();  // stored at once
    EXPECT_EQ(lives(), c.livesAfter);
    tapButton<Page_Life>("TryGame");
    // The whole stack is compared, so the lost dialog and the old game must both be gone, whether
    // a new game or the no-lives page follows.
    EXPECT_EQ(stack(), std::vector<std::string>{c.afterTryAgain});
    if (std::string(c.afterTryAgain) == "Page_Life") {
        EXPECT_EQ(field(PageData::kLifeDialogMode), Page_Life::kModeNoLives);
    }
    // Trying again costs nothing more: the life was already taken when the dialog opened.
    EXPECT_EQ(lives(), c.livesAfter);
}

INSTANTIATE_TEST_SUITE_P(Lives, Lost,
                         testing::Values(LostCase{2, 1, 6, "Page_play"},
                                         LostCase{1, 0, 0, "Page_Life"},
                                         LostCase{0, 0, 6, "Page_Life"}),
                         [](const testing::TestParamInfo<LostCase>& param) {
                             return "With" + std::to_string(param.param.lives) + "Lives";
                         });

TEST_F(Dialogs, PassingForThirtyGemsOpensTheResultWithTheScoreOfTheGame) {
    setLevel(15);
    Page_play* play = startPlay();
    play->score = 2460;
    // A different score is planted here so that the test fails if the result page is given this
    // old value instead of the 2460 of the game in play.
    field(PageData::kLastScore) = 99999;  // the last game won, another level
    field(PageData::kGems) = 30;
    field(PageData::kLifeDialogMode) = Page_Life::kModeLost;
    push(Page_Life::__scene2(nullptr, 0));
    tapButton<Page_Life>("DirectPass");
    EXPECT_EQ(field(PageData::kGems), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"buy success."});
    EXPECT_EQ(stack(), (std::vector<std::string>{"Page_play", "Page_calculation"}));
    EXPECT_EQ(field(PageData::kLastScore), 2460);
    EXPECT_EQ(entry(PageData::kLevelBestScore, 15), 2460);
    // A bought pass leaves the stars at 0 but still records the score as the best and opens level
    // 16.
    EXPECT_EQ(entry(PageData::kLevelStars, 15), 0);
    EXPECT_EQ(entry(PageData::kLevelUnlocked, 16), 1);
}

TEST_F(Dialogs, PassingWithTwentyNineGemsIsRefused) {
    setLevel(15);
    startPlay();
    // One gem below the price, the nearest value that must be refused. The gems stay unspent and
    // the dialog stays open.
    field(PageData::kGems) = 29;
    field(PageData::kLifeDialogMode) = Page_Life::kModeLost;
    push(Page_Life::__scene2(nullptr, 0));
    tapButton<Page_Life>("DirectPass");
    EXPECT_EQ(field(PageData::kGems), 29);
    EXPECT_EQ(messages(), std::vector<std::string>{"not gem please buy."});
    EXPECT_EQ(runningName(), "Page_Life");
}

// One life comes every 60 s, so 125 s = 2 * 60 + 5 gives two lives and leaves 60 - 5 = 55 on the
// countdown. The three steps add up to that: 59.5 + 1.0 + 64.5.
TEST_F(Dialogs, TheNoLivesPageOpenFor125SecondsAddsTwoLivesAndShows55) {
    lives() = 0;
    field(PageData::kLifeDialogMode) = Page_Life::kModeNoLives;
    start(Page_Life::__scene2(nullptr, 0));
    trellis::Node* countdown = veil<Page_Life>()->childByTag(Page_Life::kTagCountdown);
    EXPECT_EQ(labelText(countdown), "60");
    EXPECT_EQ(trellis::recordingAudioEngine().musicFile(), "time_warning.wav");
    EXPECT_TRUE(trellis::recordingAudioEngine().isBackgroundMusicPlaying());
    driver_->advance(59.5);
    EXPECT_EQ(lives(), 0);
    // After 59 whole seconds the label shows 1. The checks sit half a second away from the tick,
    // so they do not depend on which frame it falls in.
    EXPECT_EQ(labelText(countdown), "1");
    driver_->advance(1.0);
    EXPECT_EQ(lives(), 1);
    EXPECT_EQ(labelText(countdown), "60");
    driver_->advance(64.5);  // 125 s
    EXPECT_EQ(lives(), 2);
    EXPECT_EQ(labelText(countdown), "55");
    // The page is still open at this point, so the reload shows that lives are stored as they are
    // gained and not only on leaving.
    PageData::shareInstance()->load();
    EXPECT_EQ(lives(), 2);
    // Leaving for the map stores the countdown and stops the music.
    tapButton<Page_Life>("Close");
    EXPECT_EQ(runningName(), "Page_level");
    // The tap comes at 125 s, so the saved value is the 55 that was showing. The time that passes
    // after the tap must not change it.
    EXPECT_EQ(field(PageData::kLifeTimerSaved), 55);
    EXPECT_FALSE(trellis::recordingAudioEngine().isBackgroundMusicPlaying());
}

TEST_F(Dialogs, TheNoLivesPageLeftOpenForLongNeverRaisesLivesAboveTheirCap) {
    lives() = 0;
    field(PageData::kMaxLives) = 6;
    field(PageData::kLifeDialogMode) = Page_Life::kModeNoLives;
    start(Page_Life::__scene2(nullptr, 0));
    trellis::Node* countdown = veil<Page_Life>()->childByTag(Page_Life::kTagCountdown);
    // Six lives at one a minute take exactly 360 s; the extra half second puts the check past the
    // last tick.
    driver_->advance(6 * 60 + 0.5);
    EXPECT_EQ(lives(), 6);
    driver_->advance(10 * 60.0);  // ten more minutes: lives stay at the cap
    EXPECT_EQ(lives(), 6);
    EXPECT_EQ(labelText(countdown), "60");
    PageData::shareInstance()->load();
    EXPECT_EQ(lives(), 6);
}

TEST_F(Dialogs, TheNoLivesPageLeadsToTheShopOnTheLivesItem) {
    field(PageData::kLifeDialogMode) = Page_Life::kModeNoLives;
    // Sound is turned off to show that the warning music, which the page plays in the same mode
    // with sound on, then stays silent.
    PageData::byteField(PageData::kSoundOn) = 0;
    start(Page_Life::__scene2(nullptr, 0));
    EXPECT_FALSE(trellis::recordingAudioEngine().isBackgroundMusicPlaying());
    tapButton<Page_Life>("Shop", 0.1);
    EXPECT_EQ(runningName(), "Page_store");
    // Item 1000 is lives, the one item the intro's shortcuts leave out.
    EXPECT_EQ(field(PageData::kShopFocusItem), 1000);
    EXPECT_EQ(PageData::byteField(PageData::kShopFromDialog), 1);
}

// ----- pause -----

TEST_F(Dialogs, ContinueInTheMiddleOfACascadeLetsItGoOnWhereItStopped) {
    setLevel(91);
    Page_play* play = startPlay(true);
    const Vec2 from = play->cellCentre(4, 2);
    // Rows count downwards while y grows upwards, so a drag of +76 in y moves the cell at (4, 2)
    // towards (3, 2) and completes the three zeros in row 3.
    driver_->drag(from, from + Vec2(0.f, 76.f), 4);
    driver_->advance(1.3);  // the first refill has landed and the cascade is marked
    // Fatal, because the rest means nothing unless exactly one group has scored: with none the
    // swipe failed, with two the cascade was over before the pause.
    ASSERT_EQ(play->scoreGroups, 1);
    const int score = play->score;
    push(Page_Pause::__scene1());
    EXPECT_EQ(stack(), (std::vector<std::string>{"Page_play", "Page_Pause"}));
    // Six seconds are as long as the cascade is given to finish after Continue, so a game that
    // kept running under the dialog would have scored its second group here.
    driver_->advance(6.0);
    EXPECT_EQ(play->scoreGroups, 1);
    EXPECT_EQ(play->score, score);
    tapButton<Page_Pause>("Continue", 6.0);
    // The same object must be running again, not a new game. Its second group then scores, and
    // input is open again once the board has settled.
    EXPECT_EQ(running<Page_play>(), play);
    EXPECT_GE(play->scoreGroups, 2);
    EXPECT_GT(play->score, score);
    EXPECT_TRUE(play->inputEnabled);
}

TEST_F(Dialogs, CloseOnThePauseGoesBackToTheSameGame) {
    setLevel(3);
    Page_play* play = startPlay();
    push(Page_Pause::__scene1());
    tapButton<Page_Pause>("Close");
    // Compares the page itself, since the name on the stack would be the same for a new game.
    EXPECT_EQ(running<Page_play>(), play);
    EXPECT_EQ(stack(), std::vector<std::string>{"Page_play"});
}

TEST_F(Dialogs, TryAgainKeepsTheLevelsParametersAndTheLives) {
    setLevel(21, 8, 3);
    lives() = 3;
    Page_play* play = startPlay();
    // Lowered to 2 so that the 20 found later can only come from the new game, not from the old
    // one's count.
    field(PageData::kMovesLeft) = 2;
    const std::vector<uint8_t> before = record();
    push(Page_Pause::__scene1());
    tapButton<Page_Pause>("Tryagin");
    Page_play* fresh = running<Page_play>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, play);
    EXPECT_EQ(stack(), std::vector<std::string>{"Page_play"});
    EXPECT_EQ(fresh->boardSize, 8);
    EXPECT_EQ(entry(PageData::kLevelBoardSize, 21), 8);
    EXPECT_EQ(entry(PageData::kLevelTargetScore, 21), 4321);
    EXPECT_EQ(entry(PageData::kLevelMoves, 21), 20);
    EXPECT_EQ(field(PageData::kMovesLeft), 20);
    EXPECT_EQ(lives(), 3);
    // Apart from the moves of the new game the record is as it was.
    std::vector<uint8_t> after = record();
    // kMovesLeft is the byte offset of a 4-byte integer. Copying the old 2 over the new 20 removes
    // the one difference allowed, and any other changed byte still fails the comparison.
    std::copy_n(before.begin() + PageData::kMovesLeft, 4, after.begin() + PageData::kMovesLeft);
    EXPECT_EQ(after, before);
}

TEST_F(Dialogs, EndGameOnThePauseOpensTheLostDialogWhichTakesTheLife) {
    setLevel(3);
    lives() = 5;
    startPlay();
    push(Page_Pause::__scene1());
    tapButton<Page_Pause>("Endgame");
    EXPECT_EQ(field(PageData::kLifeDialogMode), Page_Life::kModeLost);
    // The pause dialog is replaced by the lost dialog, not covered by it, and the old game stays
    // below. The life is taken there, 5 to 4.
    EXPECT_EQ(stack(), (std::vector<std::string>{"Page_play", "Page_Life"}));
    EXPECT_EQ(lives(), 4);
    EXPECT_EQ(played("death.wav"), 1);
}

// ----- screenshots -----

struct ShotCase {
    // Serves both as the file name of the picture and as the name of the test, so it may hold only
    // letters, digits and underscores.
    const char* name;
    int mode;  // -1 intro, -2 result, -3 pause, else the out-of-moves page's mode
};

class Screenshot : public Dialogs, public testing::WithParamInterface<ShotCase> {};

TEST_P(Screenshot, OfEveryDialogOverThePlayPage) {
    const ShotCase& c = GetParam();
    setLevel(23, 7);
    // Stars and a best score make level 23 a passed one, so the intro keeps side 7 and has a star
    // picture and a best score to show.
    entry(PageData::kLevelStars, 23) = 2;
    entry(PageData::kLevelBestScore, 23) = 12345;
    field(PageData::kLastScore) = 12500;
    field(PageData::kUnlockedItems) = 1 | 1 << 1 | 1 << 3;
    startPlay();
    // Turned on only after the play page's opening 4.5 s, so those frames are not drawn. It has to
    // come before the dialog is pushed, since the play page must be drawn once to be seen behind
    // it.
    driver_->enableRendering();
    driver_->stepFrame();  // the still picture is taken of this frame
    ZenScene* dialog = c.mode == -1   ? Page_Initin::__scene1()
                       : c.mode == -2 ? Page_calculation::__scene2(nullptr, 0)
                       : c.mode == -3 ? Page_Pause::__scene1()
                                      : nullptr;
    // Null stands for a mode of 0 or more, which all belong to Page_Life and reach it through the
    // record.
    if (!dialog) {
        field(PageData::kLifeDialogMode) = c.mode;
        dialog = Page_Life::__scene2(nullptr, 0);
    }
    push(dialog);
    // The result page needs 7 s for its stars and both reward labels, the last due at 6.5 s. The
    // other dialogs are taken after 0.6 s.
    driver_->advance(c.mode == -2 ? 7.0 : 0.6);
    const std::string path = shotFolder() + "/" + c.name + ".png";
    ASSERT_TRUE(driver_->saveScreenshot(path)) << path;
    std::printf("screenshot: %s\n", path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Screenshot,
                         testing::Values(ShotCase{"intro", -1}, ShotCase{"result", -2},
                                         ShotCase{"pause", -3}, ShotCase{"out_of_moves", 0},
                                         ShotCase{"lost", 1}, ShotCase{"no_lives", 2}),
                         [](const testing::TestParamInfo<ShotCase>& param) {
                             return param.param.name;
                         });

}  // namespace
