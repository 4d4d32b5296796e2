// Buttons made from the game's own sheets, pressed with real touches through the engine's
// touch dispatcher, on their own and inside a scroll view.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "scene/ZenMenu.h"
#include "scene/ZenMenuLayout.h"
#include "scene/ZenScrollView.h"
#include "scene/ZenSprite.h"
#include "trellis/formats/geometry_text.h"
#include "trellis/nodes/label.h"
#include "trellis/services/plist.h"
#include "trellis/touch/touch_dispatcher.h"
#include "widget_stage.h"

namespace widgets_test {
namespace {

using trellis::Vec2;

constexpr const char* kButtonFrame = "p10-02.png1";  // a 76 x 76 design frame

// A page: receives clicks, and (at priority 0, below the buttons) the touches nobody claimed.
class Page : public trellis::Layer {
public:
    static Page* make() {
        auto* page = new Page();
        page->autorelease();
        page->setTouchMode(trellis::TouchMode::OneByOne);
        page->setTouchPriority(0);
        page->setTouchEnabled(true);
        return page;
    }
    void clicked(ZenMenu* button) { clicks.push_back(button); }
    bool onTouchBegan(trellis::Touch*, trellis::TouchEvent*) override {
        // Counts touch-downs only. Returning true claims the touch for the page, so a rise in this
        // count means nothing above it swallowed that touch.
        ++touchesBelow;
        return true;
    }
    std::vector<ZenMenu*> clicks;
    int touchesBelow = 0;
};

class Buttons : public SheetStage {
protected:
    void SetUp() override {
        SheetStage::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be checked
        // here before the page is made and staged.
        if (IsSkipped()) return;
        page_ = Page::make();
        stage(page_);
    }
    // menu_new_selector must come before each create: it fills a slot with the handler, and the
    // next button made takes it out. Passing &Page::clicked to create is not enough, as
    // AButtonWithoutAPendingHandlerClicksNothing shows.
    ZenMenu* makeButton(const char* frame) {
        menu_new_selector(nullptr, 0, nullptr, &Page::clicked);
        return ZenMenu::create(nullptr, frame, page_, &Page::clicked);
    }
    // A 500 x 600 scroll view at (100, 200) with the button's centre at (400, 500).
    ZenScrollView* putInScrollView(ZenMenu* button) {
        // The content is larger than the window on both axes. The button's screen position is the
        // view's plus its own, (100 + 300, 200 + 300), as long as the content has not been
        // scrolled.
        ZenScrollView* view = ZenScrollView::create({500.f, 600.f}, nullptr);
        view->setPosition(100.f, 200.f);
        view->setContentSize({1000.f, 1000.f});
        button->setPosition(300.f, 300.f);
        view->addChild(button);
        page_->addChild(view);
        return view;
    }
    // A plain pointer that holds no ownership. It stays null when the test is skipped.
    Page* page_ = nullptr;
};

TEST_F(Buttons, AFrameNameEndingInOneStandsAtItsDesignPositionOthersAtTheCentre) {
    // The design position from the sheet itself: the untrimmed centre plus the trim offset.
    trellis::PlistValue root = trellis::loadPlistFile(std::string(POMARIA_RESOURCE_DIR) + "/" +
                                                      zen_get_plist_for_png(kButtonFrame));
    // The final "1" of kButtonFrame is a marker for the button code and not part of the sheet's
    // key, so the lookup uses the name without it.
    const trellis::PlistValue& entry = root["frames"]["p10-02.png"];
    Vec2 offset;
    trellis::Size source;
    ASSERT_TRUE(trellis::parsePointText(entry["offset"].asString(), offset));
    ASSERT_TRUE(trellis::parseSizeText(entry["sourceSize"].asString(), source));
    const Vec2 canvas(source.width * 0.5f + offset.x, source.height * 0.5f + offset.y);

    ZenMenu* design = makeButton(kButtonFrame);
    EXPECT_EQ(design->position(), zen_pos(canvas));
    EXPECT_EQ(design->contentSize(), trellis::Size(76.f, 76.f));
    EXPECT_FALSE(design->ignoresAnchorPointForPosition());

    ZenMenu* plain = makeButton("p10-02.png");
    const Vec2 centre = zen_pos_origin() + Vec2(zen_pos_width() * 0.5f, zen_pos_height() * 0.5f);
    EXPECT_EQ(plain->position(), centre);
    // Guards the two checks above: if this frame's design position happened to be the centre, they
    // could not tell the two naming forms apart.
    EXPECT_NE(plain->position(), design->position());
    EXPECT_TRUE(trellis::headlessMessageBox().records().empty());
}

TEST_F(Buttons, PressingShowsThePictureShiftedAndReleasingClicksOnceWithTheButton) {
    ZenMenu* button = makeButton(kButtonFrame);
    page_->addChild(button);
    const Vec2 at = button->position();
    // Pressing only swaps the pictures. The click list must still be empty after this call and
    // gets its entry from touchUp.
    driver_->touchDown(0, at);
    trellis::Sprite* normal = button->getNormalSprite();
    trellis::Sprite* pressed = button->getSelectedSprite();
    ASSERT_NE(pressed, nullptr);
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(normal->isVisible());
    // The y axis points up, so (4, -4) moves the picture right and down.
    EXPECT_EQ(pressed->position(), normal->position() + Vec2(4.f, -4.f));
    EXPECT_TRUE(page_->clicks.empty());
    driver_->touchUp(0, at);
    ASSERT_EQ(page_->clicks.size(), 1u);
    EXPECT_EQ(page_->clicks[0], button);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_EQ(page_->touchesBelow, 0);  // the button swallowed the touch
}

// Each script is played on a fresh button, and the number of clicks shows whether the press
// survived. Inside a scroll view, a move of more than 30 points on one axis cancels the press for
// good; on its own, a button only cares where the finger is when it is lifted.
TEST_F(Buttons, TouchScriptsDecideWhetherTheButtonClicks) {
    enum class Op { Down, Move, Up };
    struct Step {
        Op op;
        int finger;
        Vec2 offset;  // from the button's centre
    };
    struct Case {
        const char* what;
        bool inScrollView;
        std::vector<Step> steps;
        size_t clicks;
    };
    // The button reaches 38 points from its centre, so 200 is outside it.
    const Vec2 off{200.f, 0.f};  // well away from the 76-point button
    // The limit is compared with each axis, not with the distance: (25, 25) is about 35 points
    // away and still clicks. A press that has gone past the limit stays cancelled even when the
    // finger returns to its start. In the last case the second finger lands at (250, 600), inside
    // the window but off the button, and that is enough to end the first finger's press.
    const Case cases[] = {
        {"scroll view: 30 points keep the press",
         true,
         {{Op::Down, 0, {}}, {Op::Move, 0, {30.f, 0.f}}, {Op::Up, 0, {30.f, 0.f}}},
         1},
        {"scroll view: 31 points cancel it",
         true,
         {{Op::Down, 0, {}}, {Op::Move, 0, {31.f, 0.f}}, {Op::Up, 0, {31.f, 0.f}}},
         0},
        {"scroll view: 31 points down cancel it",
         true,
         {{Op::Down, 0, {}}, {Op::Move, 0, {0.f, -31.f}}, {Op::Up, 0, {0.f, -31.f}}},
         0},
        {"scroll view: 25 + 25 keeps it (the test is per axis)",
         true,
         {{Op::Down, 0, {}}, {Op::Move, 0, {25.f, 25.f}}, {Op::Up, 0, {25.f, 25.f}}},
         1},
        {"scroll view: measured from the touch-down, not step by step",
         true,
         {{Op::Down, 0, {}},
          {Op::Move, 0, {20.f, 0.f}},
          {Op::Move, 0, {40.f, 0.f}},
          {Op::Move, 0, {0.f, 0.f}},
          {Op::Up, 0, {0.f, 0.f}}},
         0},
        {"alone: off the button and back on still clicks",
         false,
         {{Op::Down, 0, {}}, {Op::Move, 0, off}, {Op::Move, 0, {}}, {Op::Up, 0, {}}},
         1},
        {"alone: released off the button does not click",
         false,
         {{Op::Down, 0, {}}, {Op::Move, 0, off}, {Op::Up, 0, off}},
         0},
        {"alone: a second finger is ignored",
         false,
         {{Op::Down, 0, {}}, {Op::Down, 1, {5.f, 5.f}}, {Op::Up, 1, {5.f, 5.f}}, {Op::Up, 0, {}}},
         1},
        {"scroll view: a second finger takes the first one away",
         true,
         {{Op::Down, 0, {}},
          {Op::Down, 1, {-150.f, 100.f}},
          {Op::Up, 1, {-150.f, 100.f}},
          {Op::Up, 0, {}}},
         0},
    };
    // All the cases share one page and one driver. Each therefore clears the click list before its
    // touches and takes its nodes off the page afterwards; a button left behind would lie under
    // the next case's touches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZenMenu* button = makeButton(kButtonFrame);
        ZenScrollView* view = nullptr;
        if (c.inScrollView)
            view = putInScrollView(button);
        else
            page_->addChild(button);
        // Where the button's centre is on the screen when the first finger goes down.
        const Vec2 centre = button->parent()->convertToWorldSpace(button->position());
        page_->clicks.clear();
        for (const Step& s : c.steps) {
            const Vec2 p = centre + s.offset;
            if (s.op == Op::Down) driver_->touchDown(s.finger, p);
            if (s.op == Op::Move) driver_->touchMove(s.finger, p);
            if (s.op == Op::Up) driver_->touchUp(s.finger, p);
        }
        EXPECT_EQ(page_->clicks.size(), c.clicks);
        // Whether the script ended in a click, a cancel or a release outside, no finger may remain
        // tracked, or the button would be stuck for the next press.
        EXPECT_FALSE(button->isTracking());
        EXPECT_EQ(button->isInScrollView(), c.inScrollView);
        EXPECT_EQ(button->getScrollView(), view);
        if (view)
            view->removeFromParent();
        else
            button->removeFromParent();
        driver_->stepFrame();
    }
}

TEST_F(Buttons, ThePartOfAButtonOutsideTheScrollViewsWindowIsNotClaimed) {
    ZenMenu* button = makeButton(kButtonFrame);
    ZenScrollView* view = putInScrollView(button);
    // The button now spans x = 62 to 138 on the screen and the window starts at 100. Touches at 80
    // and 120 are both on the button, but only the second is inside the window.
    button->setPosition(0.f, 300.f);       // centred on the window's left edge, x = 100 on screen
    driver_->touchDown(0, {80.f, 500.f});  // on the button, left of the window
    EXPECT_FALSE(button->isTracking());
    EXPECT_EQ(view->heldTouchCount(), 0u);
    EXPECT_EQ(page_->touchesBelow, 1);  // neither claimed it: it reaches the page below
    driver_->touchUp(0, {80.f, 500.f});
    EXPECT_TRUE(page_->clicks.empty());

    driver_->touchDown(0, {120.f, 500.f});  // on the part inside the window
    EXPECT_TRUE(button->isTracking());
    // The view holds the same touch that the button tracks, which is how a drag begun on a button
    // can still become a scroll.
    EXPECT_EQ(view->heldTouchCount(), 1u);
    driver_->touchUp(0, {120.f, 500.f});
    EXPECT_EQ(page_->clicks.size(), 1u);
    // Still 1 from the first touch: the second was claimed above the page.
    EXPECT_EQ(page_->touchesBelow, 1);
}

TEST_F(Buttons, APriorityChangeReachesTheDispatcherOnTheStage) {
    ZenMenu* button = makeButton(kButtonFrame);
    trellis::TouchDispatcher& dispatcher = driver_->director().touchDispatcher();
    // The priority can be read before the button is on the stage. The dispatcher is asked only
    // after addChild.
    EXPECT_EQ(button->getZenMenuPriority(), -128);
    page_->addChild(button);
    EXPECT_EQ(dispatcher.priorityOf(button), -128);
    // The button is already registered here, so the new value has to be passed on to the
    // dispatcher as well as stored. If it were only stored, the getter would report -200 while
    // touches were still ordered by -128.
    button->setZenMenuPriority(-200);
    EXPECT_EQ(dispatcher.priorityOf(button), -200);
    EXPECT_EQ(button->getZenMenuPriority(), -200);
}

TEST_F(Buttons, AButtonWithoutAPendingHandlerClicksNothing) {
    // One call fills the slot once, and two buttons are then made from it.
    menu_new_selector(nullptr, 0, nullptr, &Page::clicked);
    ZenMenu* first = ZenMenu::create(nullptr, kButtonFrame, page_, &Page::clicked);
    ZenMenu* second = ZenMenu::create(nullptr, kButtonFrame, page_, &Page::clicked);
    EXPECT_NE(first->getHandler(), nullptr);
    EXPECT_EQ(second->getHandler(), nullptr);  // the slot's handler went to the first
    // Only the second button goes on the page. Both have the same design position, so the first
    // would otherwise be able to take the tap and click.
    page_->addChild(second);
    driver_->tap(second->position());
    EXPECT_TRUE(page_->clicks.empty());
}

TEST_F(Buttons, AMissingFrameIsReportedByNameAndEndsTheEngine) {
    ZenMenu* button = makeButton("no-such-frame.png1");
    // The failure is reported through the message box and not by a null return, so callers can
    // still use the pointer, but the button has no picture.
    ASSERT_NE(button, nullptr);  // still returned
    EXPECT_EQ(button->getMenuItemSprite(), nullptr);
    const auto& boxes = trellis::headlessMessageBox().records();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(
        boxes[0].text,
        "\xe6\x8c\x89\xe9\x92\xae\xe5\x88\x9d\xe5\xa7\x8b\xe5\x8c\x96\xe6\x97\xb6\xe5\x87"
        "\xba\xe9\x94\x99\xef\xbc\x8cnormal\xe5\x9b\xbe\xe5\x83\x8f\xe6\x89\xbe\xe4\xb8\x8d"
        "\xe5\x88\xb0: no-such-frame.png1\xe3\x80\x82");  // 按钮初始化时出错，normal图像找不到
    // The end is only requested, so the test keeps running and can examine the button and the
    // message.
    EXPECT_TRUE(driver_->director().isEndRequested());
}

TEST_F(Buttons, TheOverlayNumbersTheTouchOutlinesTheButtonAndGoesAway) {
    // The counter goes 1, 2, ... 99 and then back to 10.
    std::string number;
    // The counter is shared by the whole process, so its value here depends on what ran before. A
    // full pass from 1 to 99 takes 99 calls and one from 10 takes 90, so 100 calls reach 99 from
    // either.
    for (int i = 0; i < 100 && number != "99"; ++i) number = zen_get_touch_counter(nullptr);
    ASSERT_EQ(number, "99");
    EXPECT_EQ(zen_get_touch_counter(nullptr), "10");
    EXPECT_EQ(zen_get_touch_counter(nullptr), "11");

    ZenMenu* button = makeButton(kButtonFrame);
    page_->addChild(button);
    const size_t before = button->childCount();
    ZenMenuLayoutBG* back = ZenMenuLayoutBG::create();
    back->addLayout(button, nullptr);
    // One addLayout call adds two children to the button: the bars, ordered behind everything, and
    // the number, ordered in front of everything.
    ASSERT_EQ(button->childCount(), before + 2);
    EXPECT_EQ(back->parent(), button);
    EXPECT_EQ(back->zOrder(), INT_MIN);
    EXPECT_EQ(back->contentSize(), button->contentSize());
    EXPECT_EQ(back->childCount(), 8u);  // four black and four blue bars
    auto* front = dynamic_cast<ZenMenuLayoutFG*>(button->children().back());
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->zOrder(), INT_MAX);
    ASSERT_EQ(front->childCount(), 5u);  // four black copies around the white number
    auto* white = dynamic_cast<trellis::LabelSystem*>(front->children().back());
    ASSERT_NE(white, nullptr);
    // The checks above used up 10 and 11, so the overlay takes 12. Another counter call before
    // addLayout would change this.
    EXPECT_EQ(white->string(), "12");
    // Half the label's width serves as the inset on both axes, which puts the number in the top
    // left corner of the 76-point button.
    const float g = white->contentSize().width * 0.5f;
    EXPECT_EQ(white->position(), Vec2(g, 76.f - g));
    // The left black bar: 16 wide, 16 longer than the side, centred on the edge.
    auto* leftBar = dynamic_cast<trellis::ColorLayer*>(back->children().front());
    ASSERT_NE(leftBar, nullptr);
    // The bar covers x from -8 to 8 and y from -8 to 84, so it runs 8 points past both corners and
    // meets the neighbouring bars.
    EXPECT_EQ(leftBar->position(), Vec2(-8.f, -8.f));
    EXPECT_EQ(leftBar->contentSize(), trellis::Size(16.f, 92.f));

    // The overlay is still there after 1.0 seconds and gone by 1.6. Both halves leave together,
    // and the button keeps its own picture.
    driver_->advance(1.0);
    EXPECT_EQ(button->childCount(), before + 2);
    driver_->advance(0.6);
    EXPECT_EQ(button->childCount(), before);
    EXPECT_NE(button->getMenuItemSprite(), nullptr);
}

TEST_F(Buttons, TheSpritesOverlayLayerShowsTheOverlayInCyanAndLetsTheTouchThrough) {
    ZenSprite* sprite = ZenSprite::zencreate(nullptr, 0, nullptr, kButtonFrame);
    page_->addChild(sprite);
    auto* layer = MyZenSpriteLayerForNameBG::create(sprite->contentSize());
    sprite->addChild(layer);
    driver_->stepFrame();
    // Lower numbers are served first, so this layer sees a touch before buttons at -128 and the
    // page at 0.
    EXPECT_EQ(driver_->director().touchDispatcher().priorityOf(layer), -137);
    const size_t before = sprite->childCount();
    // The sprite's lower left corner on the screen; x = -5 from it is just outside the layer and x
    // = 5 just inside.
    const Vec2 corner = sprite->convertToWorldSpace({0.f, 0.f});

    driver_->tap(corner + Vec2(-5.f, 10.f));  // outside the layer: nothing
    EXPECT_EQ(sprite->childCount(), before);
    EXPECT_EQ(page_->touchesBelow, 1);

    driver_->tap(corner + Vec2(5.f, 10.f));
    ASSERT_EQ(sprite->childCount(), before + 2);
    EXPECT_EQ(page_->touchesBelow, 2);  // not claimed: it went on to the page
    // The lowest z-order comes first in the child list, so front() is the bars even though the
    // layer was added earlier.
    trellis::Node* back = sprite->children().front();
    EXPECT_EQ(back->zOrder(), INT_MIN);
    ASSERT_EQ(back->childCount(), 8u);
    // The four inner bars come after the four black ones.
    auto* inner = dynamic_cast<trellis::ColorLayer*>(back->children().back());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->fillColor(), (trellis::Color4B{0, 255, 255, 255}));
    // The inner bars are 8 thick, half of the black ones, and longer than the side by that same 8:
    // 76 + 8 = 84.
    EXPECT_EQ(inner->contentSize(), trellis::Size(76.f + 8.f, 8.f));
    driver_->advance(1.6);
    EXPECT_EQ(sprite->childCount(), before);
}

TEST_F(Buttons, ATextButtonShowsItsTintedTextAndClicks) {
    menu_new_selector(nullptr, 0, nullptr, &Page::clicked);
    ZenMenu* button = ZenMenu::create("Play", "Arial", 40.f, page_,
                                      zen_menu_handler(&Page::clicked), {255, 200, 0});
    ASSERT_NE(button->getNormalSprite(), nullptr);
    // The width depends on the font in use, so only its being positive is checked.
    EXPECT_GT(button->contentSize().width, 0.f);
    EXPECT_EQ(button->getNormalSprite()->color(), (trellis::Color3B{255, 200, 0}));
    EXPECT_EQ(button->getSelectedSprite()->position(),
              button->getNormalSprite()->position() + Vec2(4.f, -4.f));
    // Text has no sheet entry to give a design position, so the button stands at zen_pos_mm(0, 0).
    EXPECT_EQ(button->position(), zen_pos_mm(0, 0));
    page_->addChild(button);
    driver_->tap(button->position());
    ASSERT_EQ(page_->clicks.size(), 1u);
    EXPECT_EQ(page_->clicks[0], button);
}

}  // namespace
}  // namespace widgets_test
