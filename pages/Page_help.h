// The help page, reached from the level map: a background and a vertically scrolling column
// of two help pictures and a button back to the map.
#pragma once

#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;
class ZenScrollView;

class Page_help : public trellis::Layer {
public:
    /// Height of the scrolling column, in design points.
    static constexpr float kColumnHeight = 1400.f;
    /// Tags of the page's children.
    enum Tag : int { kTagBackground = 0, kTagScrollView = 1 };

    /// The page factory: a new help page in its scene "Page_help".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();

    /// Builds the page: background and the column, scrolled to its top.
    bool init();
    /// The level map replaces the help page, sliding in from the right.
    void goToIndex(ZenMenu* button);
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;
    /// The page's scroll view (a child of the page).
    ZenScrollView* scrollView() const;
};
