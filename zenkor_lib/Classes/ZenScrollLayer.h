// The paged scroll layer: a row of full-window pages side by side that the player swipes
// through horizontally. The row follows the finger once it has moved far enough, a long
// enough swipe changes the page, and the row then glides to the chosen page; a row of dots
// marks the current page. Once the finger slides, the layer takes the touch away from the
// buttons on the page (it asks at priority -130, before them, and does not swallow).
//
// Page step: w = the layer's width - pages width offset. Page n stands at (n * w, 0) in the
// layer, and the layer itself stands at (-n * w, 0) while page n is shown.
#pragma once

#include <cstdint>

#include "trellis/base/containers.h"
#include "trellis/base/geometry.h"
#include "trellis/core/layer.h"
#include "trellis/touch/touch.h"

class ZenScrollLayer;

/// Told when the row starts sliding and which page it settled on.
class ZenScrollLayerDelegate {
public:
    virtual ~ZenScrollLayerDelegate() = default;
    /// The finger has moved far enough: the row follows it from now on.
    virtual void scrollLayerScrollingStarted(ZenScrollLayer* sender) { (void)sender; }
    /// The glide to a page is over; page is the current screen.
    virtual void scrollLayerScrolledToPageNumber(ZenScrollLayer* sender, int page) {
        (void)sender;
        (void)page;
    }
};

class ZenScrollLayer : public trellis::Layer {
public:
    /// Priority of the layer's targeted touch registration (before buttons at -128).
    static constexpr int kTouchPriority = -130;
    /// Tag of the running glide to a page.
    static constexpr int kMoveToPageActionTag = 10012342;
    /// Seconds of the glide to a page.
    static constexpr float kMoveToPageSeconds = 0.3f;
    /// Distance between the centres of two indicator dots, in points.
    static constexpr float kDotSpacing = 32.f;
    /// Side of an indicator dot, in points.
    static constexpr float kDotSide = 12.f;

    /// A layer without pages, width offset 0. Autoreleased.
    static ZenScrollLayer* create();
    /// A layer of n new empty pages. Autoreleased.
    static ZenScrollLayer* create(int n, float widthOffset);
    /// A layer over the given pages; null (after an "Assert error" box) for a null list.
    static ZenScrollLayer* createWithLayers(const trellis::RefVector<trellis::Layer>* layers,
                                            float widthOffset);
    /// Sets the layer up over the given pages; false (after an "Assert error" box) for null.
    bool initWithLayers(const trellis::RefVector<trellis::Layer>* layers, float widthOffset);

    // ----- settings -----
    ZenScrollLayerDelegate* getDelegate() const { return delegate_; }
    /// The observer (not owned; may be null).
    void setDelegate(ZenScrollLayerDelegate* delegate) { delegate_ = delegate; }
    /// Horizontal travel, in points, before the row follows the finger.
    float getMinimumTouchLengthToSlide() const { return minimumTouchLengthToSlide_; }
    void setMinimumTouchLengthToSlide(float points) { minimumTouchLengthToSlide_ = points; }
    /// Horizontal travel, in points after sliding began, of a swipe that changes the page.
    float getMinimumTouchLengthToChangePage() const { return minimumTouchLengthToChangePage_; }
    void setMinimumTouchLengthToChangePage(float points) {
        minimumTouchLengthToChangePage_ = points;
    }
    /// Whether sliding takes the touch away from the other handlers.
    bool getStealTouches() const { return stealTouches_; }
    void setStealTouches(bool steal) { stealTouches_ = steal; }
    /// Whether the dots are drawn.
    bool getShowPagesIndicator() const { return showPagesIndicator_; }
    void setShowPagesIndicator(bool show) { showPagesIndicator_ = show; }
    /// Centre of the row of dots, in the layer's parent's space.
    trellis::Vec2 getPagesIndicatorPosition() const { return pagesIndicatorPosition_; }
    void setPagesIndicatorPosition(trellis::Vec2 p) { pagesIndicatorPosition_ = p; }
    /// The page shown (or being glided to).
    int getCurrentScreen() const { return currentScreen_; }
    /// How much less than the layer's width each page advances, in points.
    float getPagesWidthOffset() const { return pagesWidthOffset_; }
    void setPagesWidthOffset(float points) { pagesWidthOffset_ = points; }
    /// Resistance beyond the first and last page: the row lags the finger by margin / window
    /// width (no lag at one window width, the default).
    float getMarginOffset() const { return marginOffset_; }
    void setMarginOffset(float points) { marginOffset_ = points; }
    /// Indicator colours: the other pages' dot and the current page's dot.
    void setDotColor(trellis::Color3B color, uint8_t opacity);
    void setCurrentDotColor(trellis::Color3B color, uint8_t opacity);
    /// The pages in order (owned by the layer).
    const trellis::RefVector<trellis::Layer>& getPages() const { return pages_; }
    int getTotalScreens() const { return static_cast<int>(pages_.size()); }
    /// Page n, or null.
    trellis::Layer* getPage(int n) const;
    /// True while the row follows the finger.
    bool isSliding() const { return state_ == kStateSliding; }

    // ----- pages -----
    /// Lays every page out at its place in the row; pages without a parent are added.
    void updatePages();
    /// The page nearest to a layer position (a half rounds down), within the pages.
    int pageNumberForPosition(trellis::Vec2 position) const;
    /// The layer position that shows page n.
    trellis::Vec2 positionForPageWithNumber(int n) const;
    /// Glides to page n over 0.3 s (n beyond the last page is ignored); current screen = n.
    void moveToPage(int n);
    /// End of the glide: tells the delegate.
    void moveToPageEnded();
    /// Shows page n at once.
    void selectPage(int n);
    /// Shows page n at once, then runs the glide to it (the delegate hears of it after 0.3 s).
    void selectPageWithoutMove(int n);
    /// Inserts a page at index (limited to the page count).
    void addPage(trellis::Layer* page, int index);
    /// Appends a page.
    void addPage(trellis::Layer* page);
    /// Removes a page (with clean-up).
    void removePage(trellis::Layer* page);
    /// Removes page n.
    void removePageWithNumber(int n);

    /// Makes the touch dispatcher count touch as held by this layer.
    void claimTouch(trellis::Touch* touch);
    /// Cancels touch for every handler holding it, then claims it for this layer.
    void cancelAndStoleTouch(trellis::Touch* touch, trellis::TouchEvent* event);

    // ----- engine overrides -----
    void registerWithTouchDispatcher() override;
    bool onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchMoved(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchEnded(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchCancelled(trellis::Touch* touch, trellis::TouchEvent* event) override;
    /// Draws the pages, then the indicator dots.
    void visit(trellis::Renderer& renderer,
               const trellis::AffineTransform& parentToDesign) override;

protected:
    ZenScrollLayer() = default;

private:
    static constexpr int kStateIdle = 0;
    static constexpr int kStateSliding = 1;

    float pageStep() const;
    float windowWidth() const;
    void releaseHeldTouch();

    trellis::Color3B dotColor_{150, 150, 150};
    uint8_t dotOpacity_ = 255;
    trellis::Color3B currentDotColor_{255, 255, 255};
    uint8_t currentDotOpacity_ = 255;
    ZenScrollLayerDelegate* delegate_ = nullptr;  // not owned
    float minimumTouchLengthToSlide_ = 30.f;
    float minimumTouchLengthToChangePage_ = 70.f;
    bool stealTouches_ = true;
    float marginOffset_ = 0.f;
    bool showPagesIndicator_ = true;
    trellis::Vec2 pagesIndicatorPosition_;
    int currentScreen_ = 0;
    float pagesWidthOffset_ = 0.f;
    trellis::RefVector<trellis::Layer> pages_;
    float startSwipe_ = 0.f;
    int state_ = kStateIdle;
    bool stealing_ = false;
    bool holdsTouch_ = false;  // the one touch followed, known by its id only
    int heldTouchId_ = 0;
    trellis::ColorLayer* dot_ = nullptr;  // a child, so not owned here
};
