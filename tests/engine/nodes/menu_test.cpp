/*
 * Sends simulated touches to a menu and checks when its item looks selected and how often its
 * callback counts a click. The fixture runs the menu in a scene and steps one frame before a test
 * begins, so touches meet a menu that is already on the stage. The tests then send touches by
 * finger id through the headless driver and read the item's state and the click counter.
 */
#include "trellis/nodes/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "headless/headless_driver.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"

namespace trellis {
namespace {

using pomaria::host::HeadlessDriver;

// One menu with one 100 x 60 item centred at (300, 400), made of three plain nodes that stand
// in for its pictures.
struct MenuFixture : ::testing::Test {
    HeadlessDriver driver;
    Menu* menu = nullptr;
    MenuItemSprite* item = nullptr;
    Node* normal = nullptr;
    Node* pressed = nullptr;
    int clicks = 0;

    void SetUp() override {
        auto picture = [] {
            Node* n = Node::create();
            n->setContentSize({100, 60});
            return n;
        };
        normal = picture();
        pressed = picture();
        item = MenuItemSprite::create(normal, pressed, nullptr, [this](MenuItem*) { ++clicks; });
        item->setPosition(300, 400);
        menu = Menu::create({item});
        Scene* scene = Scene::create();
        scene->addChild(menu);
        driver.director().runWithScene(scene);
        driver.stepFrame();
    }
};

TEST_F(MenuFixture, TapOnTheItemClicksOnceAndShowsThePressedPictureMeanwhile) {
    driver.touchDown(0, {310, 410});
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(normal->isVisible());
    driver.touchUp(0, {310, 410});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(item->isSelected());
    EXPECT_TRUE(normal->isVisible());
}

TEST_F(MenuFixture, DraggingOffUnselectsAndComingBackStillClicks) {
    driver.touchDown(0, {300, 400});
    // The item spans x 250 to 350, so 500 is well outside and (305, 395) is inside again: the
    // selection has to follow the finger both ways.
    driver.touchMove(0, {500, 400});
    EXPECT_FALSE(item->isSelected());
    driver.touchMove(0, {305, 395});
    EXPECT_TRUE(item->isSelected());
    driver.touchUp(0, {305, 395});
    EXPECT_EQ(clicks, 1);
}

TEST_F(MenuFixture, ReleasingOffTheItemOrCancellingDoesNotClick) {
    driver.touchDown(0, {300, 400});
    driver.touchUp(0, {600, 700});
    driver.touchDown(0, {300, 400});
    // Tracking is dropped while the finger is still down, so the release that follows must not
    // click although it lands on the item.
    menu->cancelTracking();
    driver.touchUp(0, {300, 400});
    driver.touchDown(1, {300, 400});
    driver.touchCancel(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuFixture, MissesSecondFingersDisabledItemsAndHiddenMenusAreNotClaimed) {
    driver.touchDown(0, {100, 100});  // beside the item
    EXPECT_FALSE(item->isSelected());
    driver.touchUp(0, {100, 100});

    driver.touchDown(0, {300, 400});
    driver.touchDown(1, {300, 400});  // a second finger while the first is held
    driver.touchUp(1, {300, 400});
    EXPECT_EQ(clicks, 0);
    driver.touchUp(0, {300, 400});
    EXPECT_EQ(clicks, 1);

    item->setEnabled(false);
    driver.tap({300, 400});
    // The item is enabled again so that the hidden scene alone, the menu's parent, can be what
    // stops the second tap.
    item->setEnabled(true);
    menu->parent()->setVisible(false);
    driver.tap({300, 400});
    EXPECT_EQ(clicks, 1);
}

TEST_F(MenuFixture, ItemRemovedByItsOwnCallbackIsSafe) {
    item->setCallback([this](MenuItem* self) {
        ++clicks;
        // The item leaves its menu while its own callback is still running.
        self->removeFromParent();
    });
    driver.tap({300, 400});
    driver.stepFrame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(menu->childCount(), 0u);
}

}  // namespace
}  // namespace trellis
