/*
 * Turns requests to press a button, swipe a cell or ask whether the game is idle into touches and
 * stepped frames on a headless driver. A press first brings the button's centre into the window of
 * the scroll view around it, by setting the offset or by dragging, and then taps that centre.
 * Positions are worked out afresh from the nodes at each step, because scrolling moves them.
 */
#include "script/script_touch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "headless/headless_driver.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "script/script_runner.h"
#include "trellis/core/director.h"
#include "trellis/core/layer.h"

namespace pomaria::host {

namespace {

ZenScrollView* enclosingScrollView(trellis::Node* node) {
    // The search starts at the parent and stops at the nearest match, so with nested scroll views
    // the callers move the innermost one.
    for (trellis::Node* p = node->parent(); p; p = p->parent())
        if (auto* view = dynamic_cast<ZenScrollView*>(p)) return view;
    return nullptr;
}

// True when world (design points) lies in the window of view.
bool inWindow(ZenScrollView* view, trellis::Vec2 world) {
    const trellis::Vec2 local = view->convertToNodeSpace(world);
    const trellis::Size size = view->getViewSize();
    return local.x >= 0.f && local.y >= 0.f && local.x <= size.width && local.y <= size.height;
}

// A whole number that is the whole text.
bool parseTag(std::string_view text, int& out) {
    if (text.empty() || text.size() > 10) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone minus sign has no digits and is refused.
    if (i == text.size()) return false;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = static_cast<int>(text[0] == '-' ? -value : value);
    return true;
}

// How far the content must move to bring button's centre to the window's centre, along the
// axes the view scrolls.
trellis::Vec2 towardsWindow(ZenScrollView* view, trellis::Vec2 centre, ZenMenu* button) {
    // With the window's centre at (300, 400) and the button at (350, 100) this gives (-50, 300); a
    // vertical view then keeps (0, 300). A view of neither single direction keeps both parts.
    trellis::Vec2 delta = centre - buttonCentre(button);
    const ZenScrollViewDirection dir = view->getDirection();
    if (dir == ZenScrollViewDirectionVertical) delta.x = 0.f;
    if (dir == ZenScrollViewDirectionHorizontal) delta.y = 0.f;
    return delta;
}

}  // namespace

trellis::Vec2 buttonCentre(ZenMenu* button) {
    trellis::Node* item = button->getMenuItemSprite();
    // Without an item sprite the button node itself is measured.
    trellis::Node* node = item ? item : static_cast<trellis::Node*>(button);
    trellis::Size s = node->contentSize();
    return node->convertToWorldSpace({s.width * 0.5f, s.height * 0.5f});
}

bool jumpIntoView(ZenMenu* button) {
    ZenScrollView* view = enclosingScrollView(button);
    // A button outside any scroll view counts as reachable, since there is nothing to scroll.
    if (!view || inWindow(view, buttonCentre(button))) return true;
    const trellis::Size size = view->getViewSize();
    const trellis::Vec2 centre = view->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
    view->setContentOffset(view->getContentOffset() + towardsWindow(view, centre, button), false);
    // No frame is stepped after the offset is set, so this reads the button's position as the new
    // offset left it.
    return inWindow(view, buttonCentre(button));
}

bool dragIntoView(HeadlessDriver& driver, ZenMenu* button) {
    constexpr int kMostDrags = 40;
    constexpr float kLongestDrag = 0.4f;  // of the window's size: the finger stays inside it
    constexpr int kDragFrames = 20, kHoldFrames = 10, kRestFrames = 30;
    ZenScrollView* view = enclosingScrollView(button);
    for (int i = 0; view && i < kMostDrags; ++i) {
        if (inWindow(view, buttonCentre(button))) return true;
        const trellis::Size size = view->getViewSize();
        const trellis::Vec2 centre =
            view->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
        trellis::Vec2 delta = towardsWindow(view, centre, button);
        // A window 500 high limits one drag to 200, so a button 900 away needs several passes. The
        // finger then travels from 100 on one side of the centre to 100 on the other.
        delta.x = std::clamp(delta.x, -kLongestDrag * size.width, kLongestDrag * size.width);
        delta.y = std::clamp(delta.y, -kLongestDrag * size.height, kLongestDrag * size.height);
        // The content follows the finger; held still before it lifts, the view keeps no speed.
        const trellis::Vec2 from = centre - delta * 0.5f;
        driver.touchDown(0, from);
        driver.stepFrame();
        for (int f = 1; f <= kDragFrames; ++f) {
            driver.touchMove(0, from + delta * (static_cast<float>(f) / kDragFrames));
            driver.stepFrame();
        }
        driver.stepFrames(kHoldFrames);
        driver.touchUp(0, from + delta);
        // The view gets these frames to come to rest before the next pass measures the button
        // again.
        driver.stepFrames(kRestFrames);
    }
    // The loop checks before each drag, so the result of the last one is checked here. With no
    // scroll view the loop does not run and the answer is true.
    return !view || inWindow(view, buttonCentre(button));
}

ZenMenu* findVisibleButton(HeadlessDriver& driver, std::string_view what) {
    if (what.empty()) return nullptr;
    int tag = 0;
    // A leading '#' selects the search by tag, so "#1003" looks for tag 1003 and is not compared
    // with frame names.
    const bool byTag = what.front() == '#';
    if (byTag && !parseTag(what.substr(1), tag)) return nullptr;
    for (ZenMenu* button : zen_visible_buttons(driver.director().runningScene()))
        if (byTag ? button->tag() == tag : zen_button_frame(button) == what) return button;
    return nullptr;
}

bool pressButton(HeadlessDriver& driver, ZenMenu* button, ScrollBy scroll) {
    if (!(scroll == ScrollBy::Finger ? dragIntoView(driver, button) : jumpIntoView(button)))
        return false;
    // The centre is read after the scrolling, which may have moved the button.
    driver.tap(buttonCentre(button));
    return true;
}

void swipePoints(HeadlessDriver& driver, trellis::Vec2 a, trellis::Vec2 b, double seconds) {
    // At 60 frames a second, 0.2 s would give 12 moves. The minimum of one keeps the division
    // below valid and lets even a swipe of zero seconds reach b.
    const int moves =
        std::max(1, static_cast<int>(std::lround(seconds * HeadlessDriver::kFramesPerSecond)));
    driver.touchDown(0, a);
    driver.stepFrame();
    for (int i = 1; i <= moves; ++i) {
        driver.touchMove(0, a + (b - a) * (static_cast<float>(i) / static_cast<float>(moves)));
        driver.stepFrame();
    }
    driver.touchUp(0, b);
    driver.stepFrame();
}

void swipeCell(HeadlessDriver& driver, const Page_play& page, int row, int col, int dr, int dc) {
    // Row 0 is the top row: one row up is one cell height higher on the screen.
    const trellis::Size cell = page.GetSMallSize();
    // The target is computed, not looked up: from (100, 300) with cells 60 high, dr 1 gives (100,
    // 240). A swipe over the board's edge is therefore sent as asked.
    const trellis::Vec2 from = page.cellCentre(row, col);
    const trellis::Vec2 to{from.x + static_cast<float>(dc) * cell.width,
                           from.y - static_cast<float>(dr) * cell.height};
    swipePoints(driver, page.boardLayer->convertToWorldSpace(from),
                page.boardLayer->convertToWorldSpace(to), kDefaultSwipeSeconds);
}

Page_play* playPageOnStack() {
    return dynamic_cast<Page_play*>(__zen_find_scene_in_statck("Page_play"));
}

bool isGameSettled(HeadlessDriver& driver) {
    trellis::Director& d = driver.director();
    // A transition runs as its own scene, and a scene asked for starts at the next frame.
    if (d.nextScene() || !dynamic_cast<ZenScene*>(d.runningScene())) return false;
    Page_play* page = playPageOnStack();
    // A play page that is on the stack but not running has another scene in front, and that scene
    // is taken to be waiting for the player.
    if (!page || !page->isRunning()) return true;
    return page->isWaitingForPlayer();
}

}  // namespace pomaria::host
