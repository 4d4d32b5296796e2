// The level map, the shop and the unlock dialog driven through the headless driver with real
// touches on the virtual clock: the map's screens, buttons, stars, unlock animation and life
// countdown (also for the time away and a clock set back), the shop's purchases, unlocks and
// ways back, and the free item of the unlock dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "pages/Page_level.h"
#include "pages/Page_store.h"
#include "pages/Page_unlock.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "support/page_fixture.h"
#include "support/zen_init.h"
#include "support/zen_random.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/menu.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace {

using trellis::Vec2;

// Returns a reference into the shared PageData record. A test writes through it to set the state a
// page will start from, and reads through it to see what the page has stored.
int32_t& field(PageData::Offset offset) {
    return PageData::intField(offset);
}
// Slot 0 of the item counts holds the lives. ShopBuy reaches the counts of other items by indexing
// from this same field, and item 0 of the shop is the one that sells lives.
int32_t& lives() {
    return PageData::intField(PageData::kItemCount);
}

// The readable name of a table row.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& row) {
    // GoogleTest appends this to the test's name, so the names in one table must be unique and
    // made of letters, digits and underscores.
    return row.param.name;
}

// Opens pages, taps their buttons and reads their labels and pictures. The helpers accept null
// nodes, so a child missing from a page shows up as a failed expectation and not as a crash.
class Menus : public pomaria::testing::PageFixture {
protected:
    Menus() : PageFixture("menus", "level.plist") {}
    void SetUp() override {
        PageFixture::SetUp();
        // A skip inside the base SetUp() returns only from that function, so this one must look
        // for it and stop before touching the record.
        if (IsSkipped()) return;
        PageData::setshareData1(0);
        PageData::byteField(PageData::kSoundOn) = 0;
    }

    // Runs a page's scene (in place of the running one) and steps one frame.
    template <class P>
    P* run() {
        // The first scene has to be started and later ones replace it, so a test can call run()
        // several times on one driver. The result is null when the scene's layer is not a P.
        ZenScene* scene = P::__scene1();
        if (driver_->runningScene())
            driver_->director().replaceScene(scene);
        else
            driver_->director().runWithScene(scene);
        driver_->stepFrame();
        return dynamic_cast<P*>(scene->getSceneLayer());
    }
    // A finger taps the middle of a button's picture, then a few frames run.
    void tap(ZenMenu* button) {
        // A failed ASSERT leaves only tap(); the calling test carries on with the failure
        // recorded. The null check also catches a button that the caller's dynamic_cast did not
        // find.
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->getMenuItemSprite(), nullptr);
        tapPicture(button);
        driver_->stepFrames(3);
    }
    // A missing node or one that is no label gives "<no label>". That differs from the empty
    // string of a blank label, so the countdown tests can tell a blank label from an absent one.
    static std::string text(trellis::Node* node) {
        auto* label = dynamic_cast<trellis::LabelBMFont*>(node);
        return label ? label->string() : "<no label>";
    }
    static bool shows(trellis::Node* node, const std::string& frame) {
        auto* sprite = dynamic_cast<trellis::Sprite*>(node);
        // A null node, a node that is no sprite and a frame the cache does not give all count as
        // not shown, so a wrong picture name in a table makes the expectation fail.
        trellis::SpriteFrame* f =
            trellis::SpriteFrameCache::shared().spriteFrameByName(frame, true);
        return sprite && f && sprite->isFrameDisplayed(f);
    }
    // Saves a picture of the running frame when POMARIA_SHOT_DIR names a folder.
    void screenshot(const std::string& name) {
        // Does nothing unless the variable is set and the driver has a frame buffer, so ordinary
        // runs write no files. A failed save fails the test but does not stop it.
        const char* dir = std::getenv("POMARIA_SHOT_DIR");
        if (!dir || !driver_->frameBuffer()) return;
        EXPECT_TRUE(driver_->saveScreenshot(std::string(dir) + "/" + name + ".png"));
    }
};

// ----- the level map -----

class MapPage : public Menus {
protected:
    // Every level up to highest open, its opening already shown.
    static void openLevels(int highest) {
        // Setting the shown level to the highest one leaves no opening to animate, so the buttons
        // are lit at once. MarkerWalksToANewlyOpenedLevel lowers the shown level by one to get the
        // animation back.
        field(PageData::kHighestUnlocked) = highest;
        field(PageData::kUnlockShownLevel) = highest;
        for (int n = 1; n <= highest; ++n) PageData::levelEntry(PageData::kLevelUnlocked, n) = 1;
    }
    static std::string label(Page_level* page, int tag) { return text(page->findChildByTag(tag)); }
    static int buttonCount(Page_level* page) {
        int count = 0;
        // levelButton() gives null for a level without a button on the current map, so asking for
        // each level from 1 to kLevels counts the buttons that were really built.
        for (int n = 1; n <= PageData::kLevels; ++n) count += page->levelButton(n) != nullptr;
        return count;
    }
};

// On a fresh record even level 1 starts disabled and grey. The page itself must light the button,
// store the level as unlocked and note that its opening was shown.
TEST_F(MapPage, FreshGameLightsLevelOneAfterTwoSecondsWithTheFirework) {
    Page_level* map = run<Page_level>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(buttonCount(map), 15);
    for (int n = 1; n <= 15; ++n) {
        EXPECT_FALSE(map->levelButton(n)->isEnabled()) << "level " << n;
        EXPECT_EQ(map->levelButton(n)->color(), (trellis::Color3B{127, 127, 127}));
    }
    trellis::Node* marker = map->mapView()->getContainer()->findChildByTag(Page_level::kTagMarker);
    ASSERT_NE(marker, nullptr);
    // The marker stands at a fixed offset from the button of its level, 25 to the left and 40 up.
    EXPECT_EQ(marker->position(), map->levelButton(1)->position() + Vec2(-25, 40));

    // The two steps bracket the two-second mark: run() has already stepped one frame, so the
    // button is looked at just before 2 s and again at about 2.1 s.
    driver_->advance(1.9);
    EXPECT_FALSE(map->levelButton(1)->isEnabled());
    driver_->advance(0.2);
    EXPECT_TRUE(map->levelButton(1)->isEnabled());
    EXPECT_EQ(map->levelButton(1)->color(), (trellis::Color3B{255, 255, 255}));
    EXPECT_EQ(PageData::levelEntry(PageData::kLevelUnlocked, 1), 1);
    EXPECT_NE(map->mapView()->getContainer()->findChildByTag(Page_level::kTagFirework), nullptr);
    EXPECT_EQ(field(PageData::kUnlockShownLevel), 1);
}

TEST_F(MapPage, MarkerWalksToANewlyOpenedLevel) {
    openLevels(16);
    // openLevels(16) has recorded level 16 as shown. Going back to 15 and setting the pending flag
    // gives the page exactly one opening left to animate.
    field(PageData::kUnlockShownLevel) = 15;
    PageData::byteField(PageData::kNewUnlockPending) = 1;
    Page_level* map = run<Page_level>();
    EXPECT_FALSE(map->levelButton(16)->isEnabled()) << "grey until the animation lights it";
    EXPECT_TRUE(map->levelButton(15)->isEnabled());
    trellis::Node* marker = map->mapView()->getContainer()->findChildByTag(Page_level::kTagMarker);
    const Vec2 start = marker->position();
    driver_->advance(1.6);
    // The marker keeps its offset from the button, so its way equals the vector between the two
    // buttons. After 1.6 s it has arrived, and half a unit of tolerance covers rounding along the
    // way.
    const Vec2 walk = map->levelButton(16)->position() - map->levelButton(15)->position();
    EXPECT_NEAR(marker->position().x, start.x + walk.x, 0.5f);
    EXPECT_NEAR(marker->position().y, start.y + walk.y, 0.5f);
    driver_->advance(0.5);
    EXPECT_TRUE(map->levelButton(16)->isEnabled());
    // The page must settle both halves of the record, the shown level and the pending flag, since
    // the test had set both to announce the opening.
    EXPECT_EQ(field(PageData::kUnlockShownLevel), 16);
    EXPECT_EQ(PageData::byteField(PageData::kNewUnlockPending), 0);
}

// One row per map screen: the highest open level, the buttons expected on the map, the frames of
// its two background pictures, and whether the hint is there when the page opens.
struct ScreenCase {
    const char* name;
    int highest;
    int buttons;
    const char* lower;
    const char* upper;
    bool hint;
};

class MapScreens : public MapPage, public testing::WithParamInterface<ScreenCase> {};

TEST_P(MapScreens, PicturesButtonsAndHint) {
    const ScreenCase& c = GetParam();
    openLevels(c.highest);
    Page_level* map = run<Page_level>();
    // Fifteen levels make a screen and the index counts from 0: level 15 gives 14 / 15 = 0, level
    // 16 gives 1 and level 46 gives 3. The buttons of all screens up to that one are present, so
    // index 3 has 60.
    EXPECT_EQ(field(PageData::kMapPage), (c.highest - 1) / 15);
    EXPECT_EQ(buttonCount(map), c.buttons);
    trellis::Node* content = map->mapView()->getContainer();
    EXPECT_TRUE(shows(content->findChildByTag(Page_level::kTagLowerPicture), c.lower));
    EXPECT_TRUE(shows(content->findChildByTag(Page_level::kTagUpperPicture), c.upper));
    // Levels past the highest open one still have buttons but are disabled: with highest 16,
    // button 16 is enabled and buttons 17 to 30 are not.
    for (int n = 1; n <= c.buttons; ++n)
        EXPECT_EQ(map->levelButton(n)->isEnabled(), n <= c.highest) << "level " << n;
    EXPECT_EQ(map->findChildByTag(Page_level::kTagHint) != nullptr, c.hint);
    // After 4.6 s the hint must have removed itself. In the row without a hint this second look
    // only confirms that none has turned up later.
    driver_->advance(4.6);
    EXPECT_EQ(map->findChildByTag(Page_level::kTagHint), nullptr);
}

// Levels 15 and 16 stand on either side of a screen change. The rows also pin that screens 0 and 1
// share their upper picture while their lower ones differ.
INSTANTIATE_TEST_SUITE_P(
    Map, MapScreens,
    testing::Values(ScreenCase{"Screen0", 15, 15, "p2-02.png", "p2-01.png", false},
                    ScreenCase{"Screen1", 16, 30, "p2-03.png", "p2-01.png", true},
                    ScreenCase{"Screen3", 46, 60, "p2-06.png", "p2-05.png", true}),
    caseName<ScreenCase>);

TEST_F(MapPage, ScreenFourButtonsOnTheLowerPicture) {
    openLevels(60);
    Page_level* map = run<Page_level>();
    // The lower picture covers the content up to y = 2000, the upper one from 1999.
    for (int n = 46; n <= 60; ++n) {
        // Of the last fifteen levels, 46 and 53 to 55 lie on the lower picture and the other
        // eleven on the upper one. Highest level 60 gives screen index 3, the same screen as level
        // 46.
        const bool lower = n == 46 || (n >= 53 && n <= 55);
        const float y = map->levelButton(n)->position().y;
        EXPECT_EQ(y < 1999.f, lower) << "level " << n << " at y " << y;
    }
    EXPECT_LT(map->levelButton(45)->position().y, 1999.f);
}

TEST_F(MapPage, StarsUnderEachButtonTheOneStarPictureSmaller) {
    openLevels(4);
    // Levels 1 to 4 get 0 to 3 stars, so pictures[n - 1] is the picture for n - 1 stars, with the
    // first one standing for no star.
    for (int n = 1; n <= 4; ++n) PageData::levelEntry(PageData::kLevelStars, n) = n - 1;
    Page_level* map = run<Page_level>();
    const char* pictures[4] = {"p3-08-01.png", "p3-08-02.png", "p3-08-03.png", "p3-08-04.png"};
    for (int n = 1; n <= 4; ++n) {
        ZenMenu* button = map->levelButton(n);
        // The stars have no tag to look up. They are found by where they stand, one button height
        // below the button's position, together with the picture they show.
        const Vec2 at(button->position().x, button->position().y - button->contentSize().height);
        trellis::Node* found = nullptr;
        for (trellis::Node* child : map->mapView()->getContainer()->children())
            if (child->position() == at && shows(child, pictures[n - 1])) found = child;
        ASSERT_NE(found, nullptr) << "stars of level " << n;
        // Level 2 is the one with a single star, and its picture is drawn at 0.6 of its size while
        // the others keep full scale.
        EXPECT_FLOAT_EQ(found->scale(), n == 2 ? 0.6f : 1.f) << "stars of level " << n;
    }
}

// The lives on entry decide which page opens. dialogMode is the value the map leaves in the record
// for the life dialog: 2 when it sends the player there, 0 when the level may start.
struct PlayCase {
    const char* name;
    int lives;
    const char* opens;
    int dialogMode;
};

class MapPlay : public MapPage, public testing::WithParamInterface<PlayCase> {};

TEST_P(MapPlay, ChoosingALevelChecksTheLives) {
    openLevels(8);  // level 8 shows at the default scroll
    lives() = GetParam().lives;
    Page_level* map = run<Page_level>();
    tap(map->levelButton(8));
    driver_->advance(0.6);
    // The chosen level is recorded in both cases, even when there is no life to play it with and
    // the life dialog opens instead.
    EXPECT_EQ(field(PageData::kCurrentLevel), 8);
    EXPECT_EQ(runningName(), GetParam().opens);
    EXPECT_EQ(field(PageData::kLifeDialogMode), GetParam().dialogMode);
}

INSTANTIATE_TEST_SUITE_P(Map, MapPlay,
                         testing::Values(PlayCase{"NoLives", 0, "Page_Life", 2},
                                         PlayCase{"OneLife", 1, "Page_Initin", 0}),
                         caseName<PlayCase>);

TEST_F(MapPage, NoCountdownWhileLivesNeverRanOut) {
    lives() = 2;  // lifeTimerState is 6 after the reset
    Page_level* map = run<Page_level>();
    EXPECT_EQ(label(map, Page_level::kTagCountdown), "");
    // 65 s is longer than a whole countdown of 60, so a timer that ran would have added a life by
    // now.
    driver_->advance(65);
    EXPECT_EQ(lives(), 2);
    EXPECT_EQ(label(map, Page_level::kTagCountdown), "");
}

TEST_F(MapPage, TickAddsALifeAndStopsAtTheCap) {
    // State 0 makes the map's countdown run. The test then follows one life from 5 to 6 and
    // watches the timer end.
    field(PageData::kLifeTimerState) = 0;
    lives() = 5;
    Page_level* map = run<Page_level>();
    EXPECT_EQ(label(map, Page_level::kTagCountdown), "60");
    // One half second before the minute is up nothing may have changed; one second later, at about
    // 60.5 s, the life is there and its label has followed.
    driver_->advance(59.5);
    EXPECT_EQ(lives(), 5);
    driver_->advance(1);
    EXPECT_EQ(lives(), 6);
    EXPECT_EQ(label(map, Page_level::kTagLives), "6");
    driver_->advance(1);
    EXPECT_EQ(label(map, Page_level::kTagCountdown), "Full");
    // Two more minutes would bring two more lives if the timer still counted, so staying at 6
    // shows that it has stopped.
    driver_->advance(120);
    EXPECT_EQ(lives(), 6);
}

TEST_F(MapPage, LivesAtTheCapWithATickingCountdownNeverPassIt) {
    // Here the timer starts although the lives are already at 6. In 130 s it runs out at least
    // twice, and neither time may it add a seventh life.
    field(PageData::kLifeTimerState) = 0;
    lives() = 6;
    Page_level* map = run<Page_level>();
    driver_->advance(130);
    EXPECT_EQ(lives(), 6);
    EXPECT_EQ(label(map, Page_level::kTagCountdown), "Full");
}

// lives is the count on leaving the map. The last three fields describe the map after the return:
// the lives, the text of the countdown and whether its timer is still scheduled.
struct AwayCase {
    const char* name;
    int lives;
    double awaySeconds;  // negative: the clock was set back
    int livesAfter;
    const char* countdownAfter;
    bool ticking;
};

class MapTimeAway : public MapPage, public testing::WithParamInterface<AwayCase> {};

// The map is left through the shop with the countdown at 30 and shown again after the time
// away (the wall clock moved by the case's seconds).
TEST_P(MapTimeAway, LivesAndCountdownCatchUp) {
    const AwayCase& c = GetParam();
    field(PageData::kLifeTimerState) = 0;
    lives() = c.lives;
    Page_level* map = run<Page_level>();
    // Steps frame by frame to stop exactly when the countdown reads 30, which takes about half of
    // the 60 s. The bound of 40 s at 60 frames a second keeps a stopped countdown from looping for
    // ever; the ASSERT then reports it.
    for (int i = 0; i < 60 * 40 && map->countdown() != 30; ++i) driver_->stepFrame();
    ASSERT_EQ(map->countdown(), 30);
    tap(dynamic_cast<ZenMenu*>(map->findChildByTag(Page_level::kTagShop2)));
    auto* shop = running<Page_store>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(field(PageData::kLifeTimerLeft), 30);

    auto& clock = driver_->clock();
    // The time of day is the epoch plus the running time. Taking off the running time gives the
    // present epoch, and the seconds away are added to it. Only the wall clock jumps; no scheduled
    // timer sees the time pass.
    clock.setEpochMicros(clock.timeOfDayMicros() - static_cast<int64_t>(clock.now() * 1e6) +
                         static_cast<int64_t>(c.awaySeconds * 1e6));
    tap(dynamic_cast<ZenMenu*>(shop->overviewLayer->findChildByTag(Page_store::kTagClose)));
    map = running<Page_level>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(lives(), c.livesAfter);
    EXPECT_EQ(label(map, Page_level::kTagLives), std::to_string(c.livesAfter));
    EXPECT_EQ(label(map, Page_level::kTagCountdown), c.countdownAfter);
    EXPECT_EQ(map->isScheduled(&Page_level::TimeCallFun), c.ticking);
    // The stored rest of 30 is used up by the return and set to 0, so it cannot be counted a
    // second time.
    EXPECT_EQ(field(PageData::kLifeTimerLeft), 0);
    driver_->advance(125);
    EXPECT_LE(lives(), 6) << "lives stay within their cap";
}

// The countdown stood at 30. After 20 s it goes on at 10. After 40 s one life is added and 10 s of
// the next minute are gone, leaving 50. After 100 s with 5 lives the first life fills the cap and
// the next minute ends in "Full". A clock set back changes nothing, and ten hours bring no more
// than the cap.
INSTANTIATE_TEST_SUITE_P(Map, MapTimeAway,
                         testing::Values(AwayCase{"FullAfter100s", 5, 100, 6, "Full", false},
                                         AwayCase{"Continues20sLater", 4, 20, 4, "10", true},
                                         AwayCase{"OneLife40sLater", 4, 40, 5, "50", true},
                                         AwayCase{"LastLife40sLater", 5, 40, 6, "50", true},
                                         AwayCase{"ClockSetBackAnHour", 4, -3600, 4, "30", true},
                                         AwayCase{"TenHoursAwayStopsAtTheCap", 1, 36000, 6, "Full",
                                                  false}),
                         caseName<AwayCase>);

TEST_F(MapPage, ScrollOffsetKeptWhenThePageIsDestroyed) {
    openLevels(30);
    Page_level* map = run<Page_level>();
    // This is where a map opens that has no stored offset; the test then moves away from it so
    // that the stored values cannot be mistaken for the default.
    EXPECT_EQ(map->mapView()->getContentOffset(), Vec2(-180, -200));
    map->mapView()->setContentOffset(Vec2(-100, -900), false);
    tap(dynamic_cast<ZenMenu*>(map->findChildByTag(Page_level::kTagShop)));
    // The map writes its offset when it is destroyed, so the replaced scene gets a few more frames
    // to go before the record is read.
    driver_->stepFrames(3);
    EXPECT_FLOAT_EQ(PageData::floatField(PageData::kMapOffsetX), -100.f);
    EXPECT_FLOAT_EQ(PageData::floatField(PageData::kMapOffsetY), -900.f);
    auto* shop = running<Page_store>();
    ASSERT_NE(shop, nullptr);
    tap(dynamic_cast<ZenMenu*>(shop->overviewLayer->findChildByTag(Page_store::kTagClose)));
    Page_level* again = running<Page_level>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mapView()->getContentOffset(), Vec2(-100, -900));
}

// ----- the shop -----

class Shop : public Menus {
protected:
    // The overview from the map, every item unlocked unless said otherwise.
    Page_store* openOverview(int unlocked = 0x7F) {
        // Bit k stands for item k, so 0x7F unlocks items 0 to 6. Callers clear one bit to lock one
        // item.
        field(PageData::kUnlockedItems) = unlocked;
        return run<Page_store>();
    }
    // The panel is a holder that carries its layer under tag 0. Null means that no panel is open,
    // and the tests use it as that check.
    static trellis::Node* panelLayer(Page_store* shop) {
        trellis::Node* holder = shop->findChildByTag(Page_store::kTagPanel);
        return holder ? holder->findChildByTag(0) : nullptr;
    }
    static ZenMenu* panelButton(Page_store* shop, int tag) {
        trellis::Node* layer = panelLayer(shop);
        return layer ? dynamic_cast<ZenMenu*>(layer->findChildByTag(tag)) : nullptr;
    }
    static ZenMenu* overviewButton(Page_store* shop, int k) {
        return dynamic_cast<ZenMenu*>(
            shop->overviewLayer->findChildByTag(Page_store::kTagItem + k));
    }
};

struct BuyCase {
    const char* name;
    int item;
    int pack;  // 0, 1, 2: 3, 8, 16
    int coins;
    int coinsAfter;
    int added;
    bool refused;
};

class ShopBuy : public Shop, public testing::WithParamInterface<BuyCase> {};

TEST_P(ShopBuy, PacksForCoins) {
    const BuyCase& c = GetParam();
    field(PageData::kCoins) = c.coins;
    Page_store* shop = openOverview();
    tap(overviewButton(shop, c.item));
    ASSERT_NE(panelLayer(shop), nullptr);
    EXPECT_EQ(shop->shopItem, c.item);
    // Items 0 to 4 are counted from kItemCount and items 5 and 6 in a second run from
    // kExtraPropCount, so item 6 is index 1 there. The reference stays on the record, which is why
    // the old count is copied before the tap.
    int32_t& count = c.item >= 5 ? (&field(PageData::kExtraPropCount))[c.item - 5]
                                 : (&field(PageData::kItemCount))[c.item];
    const int before = count;
    tap(panelButton(shop, Page_store::kTagFirstPack + c.pack));
    EXPECT_EQ(field(PageData::kCoins), c.coinsAfter);
    EXPECT_EQ(count - before, c.added);
    EXPECT_EQ(text(panelLayer(shop)->findChildByTag(Page_store::kTagCoins)),
              std::to_string(c.coinsAfter));
    EXPECT_EQ(messages(), c.refused ? std::vector<std::string>{"no coin , please buy!"}
                                    : std::vector<std::string>{});
}

// 600 coins buy the sixteen bombs and leave 0, while 599 change nothing and bring one message: the
// exact price is enough. The other rows cover the remaining packs and both runs of item counts.
INSTANTIATE_TEST_SUITE_P(
    Shop, ShopBuy,
    testing::Values(BuyCase{"SixteenBombsWith600", 3, 2, 600, 0, 16, false},
                    BuyCase{"SixteenBombsWith599", 3, 2, 599, 599, 0, true},
                    BuyCase{"EightReshufflesFor200", 6, 1, 1000, 800, 8, false},
                    BuyCase{"ThreeUpgradesFor100", 4, 0, 100, 0, 3, false},
                    BuyCase{"ThreeDoubleScoresFor200", 5, 0, 250, 50, 3, false}),
    caseName<BuyCase>);

TEST_F(Shop, RowNamesRaiseTheSixthCharacter) {
    Page_store* shop = openOverview();
    tap(overviewButton(shop, 1));
    std::vector<std::string> rows;
    // The names are collected in the order of the children, so the comparison also checks that the
    // three rows come in order and that each picture appears once.
    for (trellis::Node* child : panelLayer(shop)->children())
        for (const char* name : {"p21-03.png1", "p21-04.png1", "p21-05.png1"})
            if (shows(child, name)) rows.push_back(name);
    EXPECT_EQ(rows, (std::vector<std::string>{"p21-03.png1", "p21-04.png1", "p21-05.png1"}));
}

struct LivesCase {
    const char* name;
    int gems;
    int livesAfter;
    int gemsAfter;
    bool refused;
};

class ShopLives : public Shop, public testing::WithParamInterface<LivesCase> {};

TEST_P(ShopLives, SixLivesFor100Gems) {
    const LivesCase& c = GetParam();
    field(PageData::kGems) = c.gems;
    // The maximum starts below 6 so that a purchase can be seen to raise it to 6. A refused
    // purchase must leave it at 3.
    field(PageData::kMaxLives) = 3;
    lives() = 1;
    Page_store* shop = openOverview();
    tap(overviewButton(shop, 0));
    tap(panelButton(shop, Page_store::kTagFirstPack));
    EXPECT_EQ(lives(), c.livesAfter);
    EXPECT_EQ(field(PageData::kGems), c.gemsAfter);
    EXPECT_EQ(field(PageData::kMaxLives), c.refused ? 3 : 6);
    EXPECT_EQ(text(panelLayer(shop)->findChildByTag(Page_store::kTagGems)),
              std::to_string(c.refused ? c.gems : c.gemsAfter));
    EXPECT_EQ(messages().size(), c.refused ? 1u : 0u);
}

// 100 gems are exactly the price. One life plus the six bought makes 7, which shows that a
// purchase may go past the cap of 6 that the map's countdown keeps.
INSTANTIATE_TEST_SUITE_P(Shop, ShopLives,
                         testing::Values(LivesCase{"With100Gems", 100, 7, 0, false},
                                         LivesCase{"With99Gems", 99, 1, 99, true}),
                         caseName<LivesCase>);

TEST_F(Shop, UnlockFromTheOverviewOpensThePanelAndDropsTheLock) {
    field(PageData::kCoins) = 10;
    // Clearing bit 5 of 0x7F leaves item 5 as the one locked item. The lock over item 5 and its
    // absence over item 4 confirm this before the tap.
    Page_store* shop = openOverview(0x7F & ~(1 << 5));
    ASSERT_NE(shop->overviewLayer->findChildByTag(Page_store::kTagLock + 5), nullptr);
    EXPECT_EQ(shop->overviewLayer->findChildByTag(Page_store::kTagLock + 4), nullptr);
    tap(overviewButton(shop, 5));
    ASSERT_NE(shop->findChildByTag(Page_store::kTagUnlock), nullptr);
    // A locked item opens the unlock layer in place of its panel, and the overview's buttons are
    // switched off while that layer is up.
    EXPECT_EQ(panelLayer(shop), nullptr);
    EXPECT_FALSE(overviewButton(shop, 0)->isEnabled());
    // The paying button is picked by the name of its handler. If there is none the result is null,
    // and the tap after it reports that.
    auto* pay = [&]() -> ZenMenu* {
        for (trellis::Node* child : shop->unlockLayer->children())
            if (auto* button = dynamic_cast<ZenMenu*>(child);
                button && button->getHandlerName() == "UnlockValue")
                return button;
        return nullptr;
    }();
    tap(pay);
    // Ten coins pay for the unlock exactly. The page then closes the unlock layer, sets the bit
    // and goes straight on to the panel of the item just unlocked.
    EXPECT_EQ(shop->findChildByTag(Page_store::kTagUnlock), nullptr);
    EXPECT_EQ(field(PageData::kCoins), 0);
    EXPECT_TRUE((field(PageData::kUnlockedItems) >> 5) & 1);
    EXPECT_EQ(shop->shopItem, 5);
    ASSERT_NE(panelLayer(shop), nullptr);
    // Closing the panel leads back to the overview, which has to be brought up to date: the lock
    // of item 5 is gone and the other buttons work again.
    tap(panelButton(shop, Page_store::kTagClose));
    EXPECT_EQ(panelLayer(shop), nullptr);
    EXPECT_EQ(shop->overviewLayer->findChildByTag(Page_store::kTagLock + 5), nullptr);
    EXPECT_TRUE(overviewButton(shop, 0)->isEnabled());
}

TEST_F(Shop, UnlockWithNineCoinsReturnsToTheMap) {
    field(PageData::kCoins) = 9;
    Page_store* shop = openOverview(0x7F & ~(1 << 2));
    tap(overviewButton(shop, 2));
    ZenMenu* pay = nullptr;
    for (trellis::Node* child : shop->unlockLayer->children())
        if (auto* button = dynamic_cast<ZenMenu*>(child);
            button && button->getHandlerName() == "UnlockValue")
            pay = button;
    tap(pay);
    // One coin short, the shop shows its message and leaves for the map. The extra frames let that
    // change of scene happen before the running page is read.
    driver_->stepFrames(3);
    EXPECT_EQ(messages(), std::vector<std::string>{"not gold!"});
    EXPECT_EQ(runningName(), "Page_level");
    EXPECT_EQ(field(PageData::kCoins), 9);
    EXPECT_FALSE((field(PageData::kUnlockedItems) >> 2) & 1);
}

struct DialogCase {
    const char* name;
    int lives;
    const char* returnsTo;
};

class ShopFromDialog : public Shop, public testing::WithParamInterface<DialogCase> {};

TEST_P(ShopFromDialog, ClosingTheLivesPanelGoesByTheLives) {
    // These two fields are how the life dialog calls the shop. The focus value is 1000 plus the
    // item, so 1000 opens the lives panel directly and no overview is built behind it.
    PageData::byteField(PageData::kShopFromDialog) = 1;
    field(PageData::kShopFocusItem) = 1000;
    lives() = GetParam().lives;
    Page_store* shop = run<Page_store>();
    EXPECT_EQ(shop->overviewLayer, nullptr);
    EXPECT_EQ(shop->shopItem, 0);
    tap(panelButton(shop, Page_store::kTagClose));
    driver_->advance(0.6);
    EXPECT_EQ(runningName(), GetParam().returnsTo);
    // Closing the shop clears the flag, so a later visit from the map is not taken for one from
    // the dialog.
    EXPECT_EQ(PageData::byteField(PageData::kShopFromDialog), 0);
}

// Without a life the player goes back to the map; with lives the level can start, so Page_Initin
// opens.
INSTANTIATE_TEST_SUITE_P(Shop, ShopFromDialog,
                         testing::Values(DialogCase{"NoLives", 0, "Page_level"},
                                         DialogCase{"LivesBought", 6, "Page_Initin"}),
                         caseName<DialogCase>);

// A play page of level 1 on a 6 x 6 board, running.
class OverPlay : public Shop {
protected:
    Page_play* openPlay() {
        // The page reads its level from the record, so the board size, moves and goal of level 1
        // must be there before run() builds it. The four seconds then let the opening play before
        // another scene is laid over the page.
        field(PageData::kCurrentLevel) = 1;
        PageData::levelEntry(PageData::kLevelBoardSize, 1) = 6;
        PageData::levelEntry(PageData::kLevelMoves, 1) = 20;
        PageData::levelEntry(PageData::kLevelGoal, 1) = 1;
        Page_play* play = run<Page_play>();
        driver_->advance(4);
        return play;
    }
};

TEST_F(OverPlay, ShopReturnsToTheSameGameWithTheNewCounts) {
    field(PageData::kUnlockedItems) = 0x7F;
    Page_play* play = openPlay();
    ASSERT_NE(play, nullptr);
    play->score = 1234;
    const int moves = field(PageData::kMovesLeft);
    // What the play page's bar does for a tap on the colour prop with too few of them.
    PageData::byteField(PageData::kShopFromPlay) = 1;
    field(PageData::kShopFocusItem) = 1002;
    zen_push_scene_from_right(Page_store::__scene1(), 0.5f, 8.f);
    driver_->advance(0.6);
    auto* shop = running<Page_store>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->shopItem, 2);
    EXPECT_TRUE(shows(panelLayer(shop)->findChildByTag(Page_store::kTagHeader), "p22-01.png1"));
    // The shop is pushed over the game, so the play page stays alive underneath and stays the
    // registered one.
    EXPECT_EQ(PageData::shareData2(), play);
    tap(panelButton(shop, Page_store::kTagFirstPack + 1));  // 8 for 400 coins
    // The test sets no coins: 600 left after paying 400 means that a fresh record starts with
    // 1000.
    EXPECT_EQ(field(PageData::kCoins), 600);
    EXPECT_EQ((&field(PageData::kItemCount))[2], 8);
    tap(panelButton(shop, Page_store::kTagClose));
    driver_->advance(0.6);
    // Comparing pointers proves that the same page came back and not a new one of the same level;
    // the score and moves confirm that its game went on.
    EXPECT_EQ(running<Page_play>(), play);
    EXPECT_EQ(play->score, 1234);
    EXPECT_EQ(field(PageData::kMovesLeft), moves);
    EXPECT_EQ(PageData::byteField(PageData::kShopFromPlay), 0);
}

// ----- the unlock dialog -----

TEST_F(OverPlay, UnlockDialogWithOnlyItemFourLockedGivesItemFour) {
    field(PageData::kUnlockedItems) = 0x7F & ~(1 << 4);
    Page_play* play = openPlay();
    // With one locked item there is nothing to choose between, so every seed must give item 4. The
    // mask is set again in each round because the dialog before it has unlocked the item.
    for (unsigned seed : {1u, 2u, 3u, 7u, 25u}) {
        zen_srand(seed);
        field(PageData::kUnlockedItems) = 0x7F & ~(1 << 4);
        zen_push_scene_from_normal(Page_unlock::__scene1());
        driver_->stepFrames(2);
        auto* gift = running<Page_unlock>();
        ASSERT_NE(gift, nullptr);
        EXPECT_EQ(gift->giftItem, 4) << "seed " << seed;
        // The item is unlocked as soon as the dialog is running, before its button is tapped. The
        // tap only closes the dialog and uncovers the game.
        EXPECT_EQ(field(PageData::kUnlockedItems), 0x7F);
        trellis::Node* dialog = gift->findChildByTag(Page_unlock::kTagDialog);
        EXPECT_TRUE(shows(dialog->findChildByTag(Page_unlock::kTagGift), "p11-11.png"));
        ZenMenu* ok = nullptr;
        for (trellis::Node* child : dialog->children())
            if (auto* button = dynamic_cast<ZenMenu*>(child)) ok = button;
        tap(ok);
        driver_->stepFrames(2);
        EXPECT_EQ(running<Page_play>(), play) << "seed " << seed;
    }
}

TEST_F(OverPlay, UnlockDialogWithEveryItemUnlockedGivesNothing) {
    field(PageData::kUnlockedItems) = 0x7F;
    openPlay();
    zen_push_scene_from_normal(Page_unlock::__scene1());
    driver_->stepFrames(2);
    auto* gift = running<Page_unlock>();
    ASSERT_NE(gift, nullptr);
    // giftItem is 0 when nothing was given, but 0 is also the number of an item. The unchanged
    // mask is what shows that no unlock took place.
    EXPECT_EQ(gift->giftItem, 0);
    EXPECT_EQ(field(PageData::kUnlockedItems), 0x7F);
}

// ----- the lifecycle -----

// Going to the background and back on each of these pages leaves the record as it was, and
// the page where it was.
TEST_F(Menus, BackgroundAndForegroundKeepTheRecordOnEveryPage) {
    // Launches the app's own delegate, so that going to the background and back passes through the
    // app as well as through the running page.
    ASSERT_TRUE(driver_->launch(std::make_unique<AppDelegate>()));
    driver_->stepFrame();
    field(PageData::kLifeTimerState) = 0;  // the map's countdown ticks
    lives() = 3;
    field(PageData::kUnlockedItems) = 0x7F & ~(1 << 2);
    field(PageData::kCurrentLevel) = 1;
    PageData::levelEntry(PageData::kLevelBoardSize, 1) = 6;
    PageData::levelEntry(PageData::kLevelMoves, 1) = 20;
    PageData::levelEntry(PageData::kLevelGoal, 1) = 1;
    struct Step {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Step> steps = {
        {"Page_level", [&] { run<Page_level>(); }},
        {"Page_store",
         [&] {
             Page_store* shop = run<Page_store>();
             // Opens the panel of an unlocked item, so the shop is tested with a panel up and not
             // just with its overview.
             tap(dynamic_cast<ZenMenu*>(shop->overviewLayer->findChildByTag(1003)));
         }},
        {"Page_unlock",
         [&] {
             run<Page_play>();
             driver_->advance(4);
             zen_push_scene_from_normal(Page_unlock::__scene1());
             driver_->stepFrames(2);
         }},
    };
    for (const Step& step : steps) {
        step.open();
        driver_->advance(1.5);
        ASSERT_EQ(runningName(), step.name);
        std::vector<char> before(PageData::kRecordBytes);
        // The whole record is copied after the page has opened, since opening a page may change
        // it. Comparing all its bytes later also covers fields this test does not name.
        std::memcpy(before.data(), PageData::shareData(), before.size());
        driver_->enterBackground();
        // Two seconds' worth of frames pass in the background. The map's countdown runs in this
        // test, so a timer that went on there could alter the record.
        driver_->stepFrames(120);
        driver_->enterForeground();
        EXPECT_EQ(std::memcmp(before.data(), PageData::shareData(), before.size()), 0) << step.name;
        EXPECT_EQ(runningName(), step.name);
    }
}

// ----- pictures of the pages -----

TEST_F(Menus, EveryPageDrawsSomething) {
    // Frames are drawn only after this call, and the loop below reads the pixels of the frame
    // buffer.
    driver_->enableRendering();
    field(PageData::kHighestUnlocked) = 76;
    field(PageData::kUnlockShownLevel) = 76;
    field(PageData::kCurrentLevel) = 75;
    for (int n = 1; n <= 76; ++n) {
        PageData::levelEntry(PageData::kLevelUnlocked, n) = 1;
        // The remainder spreads 0 to 3 stars over the levels, so the map draws all four star
        // pictures.
        PageData::levelEntry(PageData::kLevelStars, n) = n % 4;
    }
    // Item 5 stays locked so that the shop_unlock shot brings up the unlock layer, while items 0
    // and 1 open their panels.
    field(PageData::kUnlockedItems) = 0x7F & ~(1 << 5);
    struct Shot {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Shot> shots = {
        {"map", [&] { run<Page_level>(); }},
        {"map_top",
         [&] {
             // The map takes its scroll offset from the record when it opens, so writing it
             // beforehand shows another part of the map.
             PageData::setFloatField(PageData::kMapOffsetY, -2719.f);
             run<Page_level>();
         }},
        {"shop", [&] { run<Page_store>(); }},
        {"shop_item",
         [&] {
             Page_store* shop = run<Page_store>();
             tap(dynamic_cast<ZenMenu*>(shop->overviewLayer->findChildByTag(1001)));
         }},
        {"shop_lives",
         [&] {
             Page_store* shop = run<Page_store>();
             tap(dynamic_cast<ZenMenu*>(shop->overviewLayer->findChildByTag(1000)));
         }},
        {"shop_unlock",
         [&] {
             Page_store* shop = run<Page_store>();
             tap(dynamic_cast<ZenMenu*>(shop->overviewLayer->findChildByTag(1005)));
         }},
        {"gift_over_play",
         [&] {
             field(PageData::kCurrentLevel) = 1;
             PageData::levelEntry(PageData::kLevelBoardSize, 1) = 6;
             PageData::levelEntry(PageData::kLevelMoves, 1) = 20;
             PageData::levelEntry(PageData::kLevelGoal, 1) = 1;
             run<Page_play>();
             driver_->advance(4);
             field(PageData::kUnlockedItems) = 0x7F & ~(1 << 3);  // the bomb
             zen_push_scene_from_normal(Page_unlock::__scene1());
             driver_->stepFrames(2);
         }},
    };
    for (const Shot& shot : shots) {
        shot.open();
        driver_->advance(0.5);
        trellis::FrameBuffer* frame = driver_->frameBuffer();
        ASSERT_NE(frame, nullptr);
        // A drawn page has many colours; a blank or one-picture frame has a handful.
        std::set<uint32_t> colours;
        // Looking at every seventh pixel of every seventh row, about one in 49, is enough to tell
        // a drawn page from an empty one and keeps the test quick.
        for (int y = 0; y < frame->height(); y += 7)
            for (int x = 0; x < frame->width(); x += 7) colours.insert(frame->row(y)[x]);
        // EXPECT lets the remaining pages be checked and saved after a failure. A missing frame
        // buffer stops the test above, since it would be read here.
        EXPECT_GT(colours.size(), 50u) << shot.name;
        screenshot(shot.name);
    }
}

}  // namespace
