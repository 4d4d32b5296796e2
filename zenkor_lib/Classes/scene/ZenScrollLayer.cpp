/*
 * Lays pages side by side in one layer and slides that whole layer so that a chosen page fills the
 * view, with a row of dots marking the place. Page n corresponds to the layer position -n times
 * pageStep(), and pageNumberForPosition and positionForPageWithNumber convert between the two.
 * currentScreen_ is the page the row rests on or is already gliding to. A touch goes from began
 * through moved, where it becomes a slide past a threshold, to ended, which picks a page and hands
 * it to moveToPage. The delegate hears a page number when the glide ends.
 */
#include "ZenScrollLayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "scene/ZenScrollView.h"
#include "support/zen_actions.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/director.h"
#include "trellis/services/message_box.h"
#include "trellis/touch/touch_dispatcher.h"

namespace {

// Where a null list of pages is reported from.
constexpr const char* kAssertFile = "zenkor_lib/Classes/ZenScrollLayer";
constexpr int kAssertLine = 112;

}  // namespace

// ----- creation -----

ZenScrollLayer* ZenScrollLayer::create() {
    // An empty list rather than null, because initWithLayers refuses null with a message box.
    trellis::RefVector<trellis::Layer> none;
    return createWithLayers(&none, 0.f);
}

ZenScrollLayer* ZenScrollLayer::create(int n, float widthOffset) {
    trellis::RefVector<trellis::Layer> pages;
    for (int i = 0; i < n; ++i) pages.pushBack(trellis::Layer::create());
    return createWithLayers(&pages, widthOffset);
}

ZenScrollLayer* ZenScrollLayer::createWithLayers(const trellis::RefVector<trellis::Layer>* layers,
                                                 float widthOffset) {
    auto* layer = new ZenScrollLayer();
    // After a refused init the object has only the reference from new, so release() drops it and
    // the caller gets null. autorelease() is reached on success alone.
    if (!layer->initWithLayers(layers, widthOffset)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ZenScrollLayer::initWithLayers(const trellis::RefVector<trellis::Layer>* layers,
                                    float widthOffset) {
    if (!layers) {
        char text[160];
        std::snprintf(text, sizeof text, "%s function:%s line:%d", kAssertFile, "initWithLayers",
                      kAssertLine);
        trellis::showMessageBox("Assert error", text);
        return false;
    }
    setTouchMode(trellis::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(false);
    setTouchEnabled(true);

    delegate_ = nullptr;
    minimumTouchLengthToSlide_ = 30.f;
    minimumTouchLengthToChangePage_ = 70.f;
    stealTouches_ = true;
    // A margin as wide as the window lets the row follow the finger fully past its ends; see the
    // sum in onTouchMoved.
    marginOffset_ = windowWidth();
    showPagesIndicator_ = true;
    const trellis::Size size = contentSize();
    pagesIndicatorPosition_ = {size.width * 0.5f, std::ceil(size.height * 0.125f)};
    currentScreen_ = 0;
    pagesWidthOffset_ = widthOffset;
    state_ = kStateIdle;
    holdsTouch_ = false;

    pages_ = *layers;
    updatePages();

    // One small square serves for every dot: visit() moves, colours and draws it once per page.
    dot_ = trellis::ColorLayer::create({255, 255, 255, 255}, kDotSide, kDotSide);
    dot_->setAnchorPoint({0.5f, 0.5f});
    dot_->setIgnoreAnchorPointForPosition(false);
    dot_->setVisible(false);
    addChild(dot_, INT_MAX);
    return true;
}

void ZenScrollLayer::setDotColor(trellis::Color3B color, uint8_t opacity) {
    dotColor_ = color;
    dotOpacity_ = opacity;
}

void ZenScrollLayer::setCurrentDotColor(trellis::Color3B color, uint8_t opacity) {
    currentDotColor_ = color;
    currentDotOpacity_ = opacity;
}

trellis::Layer* ZenScrollLayer::getPage(int n) const {
    return n < 0 ? nullptr : pages_.at(static_cast<size_t>(n));
}

float ZenScrollLayer::windowWidth() const {
    return trellis::Director::instance().designSize().width;
}

float ZenScrollLayer::pageStep() const {
    // Distance between the left edges of two neighbouring pages. With a content width of 640 and
    // an offset of 40 it is 600, so 40 points of the next page show. pageNumberForPosition divides
    // by it, so the offset must stay below the content width.
    return contentSize().width - pagesWidthOffset_;
}

// ----- pages -----

void ZenScrollLayer::updatePages() {
    // Can run again after each change to pages_: every page is placed anew by its index, and only
    // pages without a parent are added as children.
    const trellis::Size window = trellis::Director::instance().designSize();
    const float w = pageStep();
    int i = 0;
    for (trellis::Layer* page : pages_) {
        page->setAnchorPoint({0.f, 0.f});
        page->setContentSize(window);
        page->setPosition(static_cast<float>(i) * w, 0.f);
        if (!page->parent()) addChild(page);
        ++i;
    }
}

int ZenScrollLayer::pageNumberForPosition(trellis::Vec2 position) const {
    // Rounds to the nearest page, with an exact half going to the lower one. With a step of 640, x
    // = -960 gives a = 1.5 and page 1, while x = -1000 gives 1.5625 and page 2. The clamp keeps
    // positions past the ends on a real page and yields 0 for an empty row.
    const float a = -position.x / pageStep();
    const float up = std::ceil(a);
    int page = static_cast<int>(up);
    if (up - a >= 0.5f) --page;
    return std::clamp(page, 0, std::max(0, getTotalScreens() - 1));
}

trellis::Vec2 ZenScrollLayer::positionForPageWithNumber(int n) const {
    return {-static_cast<float>(n) * pageStep(), 0.f};
}

void ZenScrollLayer::moveToPage(int n) {
    if (n >= getTotalScreens()) return;
    // A glide still running is stopped first, or two actions would set the position at once. Its
    // closing call is dropped with it, so the delegate hears of the newer move.
    stopActionByTag(kMoveToPageActionTag);
    auto* glide = trellis::Sequence::create(
        {trellis::MoveTo::create(kMoveToPageSeconds, positionForPageWithNumber(n)),
         trellis::CallFunc::create(this, &ZenScrollLayer::moveToPageEnded)});
    glide->setTag(kMoveToPageActionTag);
    ZEN_RUN_ACTION(this, glide);
    // Set at the start of the glide, not at its end: the dots change at once, and a touch during
    // the glide already counts from the new page.
    currentScreen_ = n;
}

void ZenScrollLayer::moveToPageEnded() {
    if (delegate_) delegate_->scrollLayerScrolledToPageNumber(this, currentScreen_);
}

void ZenScrollLayer::selectPage(int n) {
    if (n >= getTotalScreens()) return;
    // Jumps without an action, so the delegate is not told.
    setPosition(positionForPageWithNumber(n));
    currentScreen_ = n;
}

void ZenScrollLayer::selectPageWithoutMove(int n) {
    // The jump leaves the glide no distance to cover; it still runs its time and then reports the
    // page to the delegate.
    selectPage(n);
    moveToPage(n);
}

void ZenScrollLayer::addPage(trellis::Layer* page, int index) {
    if (!page) return;
    // An index outside the row is pulled in: with 3 pages, 9 appends and -1 puts the page first.
    // currentScreen_ keeps its number, so a page inserted at or before it shifts another page into
    // view.
    index = std::clamp(index, 0, getTotalScreens());
    pages_.insert(static_cast<size_t>(index), page);
    updatePages();
    moveToPage(currentScreen_);
}

void ZenScrollLayer::addPage(trellis::Layer* page) {
    addPage(page, getTotalScreens());
}

void ZenScrollLayer::removePage(trellis::Layer* page) {
    if (!page || !pages_.contains(page)) return;
    // The page leaves the layer before it leaves the list, and is not used after eraseObject. With
    // pages A, B, C and current screen 1, removing A leaves the number at 1, which is now C;
    // removing C while on 2 falls back to 1.
    removeChild(page, true);
    pages_.eraseObject(page);
    updatePages();
    // With no page left the current screen stays 0 rather than -1.
    currentScreen_ = std::max(0, std::min(currentScreen_, getTotalScreens() - 1));
    moveToPage(currentScreen_);
}

void ZenScrollLayer::removePageWithNumber(int n) {
    if (n >= 0 && n < getTotalScreens()) removePage(pages_.at(static_cast<size_t>(n)));
}

// ----- touches -----

void ZenScrollLayer::claimTouch(trellis::Touch* touch) {
    if (touch) trellis::Director::instance().touchDispatcher().claimTouch(this, touch);
}

void ZenScrollLayer::cancelAndStoleTouch(trellis::Touch* touch, trellis::TouchEvent*) {
    // stealing_ is passed by reference so that it is set while the cancel goes round, and
    // onTouchCancelled can tell this layer's own cancel from a real one.
    __zen_cancel_and_steal_touch(this, touch, stealing_);
}

void ZenScrollLayer::registerWithTouchDispatcher() {
    trellis::Director::instance().touchDispatcher().addTargetedDelegate(this, kTouchPriority,
                                                                        false);
}

void ZenScrollLayer::releaseHeldTouch() {
    holdsTouch_ = false;
}

bool ZenScrollLayer::onTouchBegan(trellis::Touch* touch, trellis::TouchEvent*) {
    // One finger drives the row. Others are refused until it ends or is cancelled, and later
    // events are matched by its id.
    if (holdsTouch_ || !touch) return false;
    holdsTouch_ = true;
    heldTouchId_ = touch->id();
    startSwipe_ = touch->location().x;
    state_ = kStateIdle;
    return true;
}

void ZenScrollLayer::onTouchMoved(trellis::Touch* touch, trellis::TouchEvent* event) {
    if (!holdsTouch_ || !touch || touch->id() != heldTouchId_) return;
    const float x = touch->location().x;
    if (state_ != kStateSliding && std::fabs(x - startSwipe_) >= minimumTouchLengthToSlide_) {
        state_ = kStateSliding;
        startSwipe_ = x;  // the row follows from here, without a jump
        if (stealTouches_) cancelAndStoleTouch(touch, event);
        if (delegate_) delegate_->scrollLayerScrollingStarted(this);
    }
    if (state_ != kStateSliding) return;
    const float w = pageStep();
    // Where the row would stand if it followed the finger exactly. On page 1 with a step of 640, a
    // finger 50 points left of startSwipe_ gives -690.
    const float a = -static_cast<float>(currentScreen_) * w + (x - startSwipe_);
    const int b = pageNumberForPosition({a, 0.f});
    // d is how far that lies from page b's resting place, and it matters only outside the first or
    // last page. It ends as the part held back: with a window of 640 and a margin of 320, a pull
    // of 100 keeps d = 50, so the row moves 50. A margin of 640 holds back nothing.
    float d = a + static_cast<float>(b) * w;
    const bool beyondFirst = b == 0 && d > 0.f;
    const bool beyondLast = b == getTotalScreens() - 1 && d < 0.f;
    if (beyondFirst || beyondLast)
        d -= marginOffset_ * d / windowWidth();
    else
        d = 0.f;
    setPosition(a - d, 0.f);
}

void ZenScrollLayer::onTouchEnded(trellis::Touch* touch, trellis::TouchEvent*) {
    if (!holdsTouch_ || !touch || touch->id() != heldTouchId_) return;
    releaseHeldTouch();
    // Once sliding, startSwipe_ is the point where the slide began, so this length leaves out the
    // stretch spent reaching the threshold.
    const float x = touch->location().x - startSwipe_;
    const bool longSwipe = std::fabs(x) >= minimumTouchLengthToChangePage_;
    int page = currentScreen_;
    if (longSwipe) {
        page = pageNumberForPosition(position());
        // A long swipe that has not carried the row past the halfway point still turns one page in
        // its direction. With a step of 640 on page 1, a swipe of -100 leaves the row at -740,
        // which rounds to 1, so page 2 is taken if there is one.
        if (page == currentScreen_) {
            if (x < 0.f && page + 1 < getTotalScreens())
                ++page;
            else if (x > 0.f && page > 0)
                --page;
        }
    }
    // A slide too short to change page glides back to the current one. A plain tap starts no glide
    // and so brings no delegate call.
    if (state_ == kStateSliding || longSwipe) moveToPage(page);
}

void ZenScrollLayer::onTouchCancelled(trellis::Touch* touch, trellis::TouchEvent*) {
    // The cancel sent by cancelAndStoleTouch also reaches this layer; acting on it would drop the
    // finger just as the slide starts.
    if (stealing_) return;
    if (!holdsTouch_ || !touch || touch->id() != heldTouchId_) return;
    releaseHeldTouch();
    selectPage(currentScreen_);
}

// ----- drawing -----

void ZenScrollLayer::visit(trellis::Renderer& renderer,
                           const trellis::AffineTransform& parentToDesign) {
    trellis::Layer::visit(renderer, parentToDesign);
    if (!isVisible() || !showPagesIndicator_ || !dot_) return;
    // The dots stay where the indicator position says while the row moves under them, so
    // they are drawn in the parent's space rather than the layer's.
    const int n = getTotalScreens();
    // Shown for this loop alone. The dot is also a child of the layer, so if it stayed visible
    // Layer::visit above would draw one more that moves with the row.
    dot_->setVisible(true);
    for (int i = 0; i < n; ++i) {
        // Centres the dots on the indicator position: 3 pages give -1, 0 and 1 times the spacing,
        // 4 pages give -1.5, -0.5, 0.5 and 1.5.
        const float dx = (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * kDotSpacing;
        dot_->setPosition(pagesIndicatorPosition_.x + dx, pagesIndicatorPosition_.y);
        const bool current = i == currentScreen_;
        dot_->setColor(current ? currentDotColor_ : dotColor_);
        dot_->setOpacity(current ? currentDotOpacity_ : dotOpacity_);
        dot_->visit(renderer, parentToDesign);
    }
    dot_->setVisible(false);
}
