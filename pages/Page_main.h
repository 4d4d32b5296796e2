// The title page, the first scene of every launch: a background, the game's logo and three
// buttons that fly in from the edges of the position area (start, share, more apps).
#pragma once

#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

class Page_main : public trellis::Layer {
public:
    /// Tags of the page's children.
    enum Tag : int { kTagBackground = 0, kTagLogo = 1, kTagStart = 2, kTagShare = 3, kTagMore = 4 };
    /// Seconds the logo and the buttons take to reach their design positions.
    static constexpr float kArrivalSeconds = 0.7f;

    /// The page factory: a new title page in its scene "Page_main".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();

    /// Builds the page: background, logo and buttons on their way to their design positions.
    bool init();
    /// The level map replaces the title page, sliding in from the right.
    void StartGame(ZenMenu* button);
    /// Shares a screenshot.
    void Share(ZenMenu* button);
    /// Shows the more-apps offer.
    void MoreApp(ZenMenu* button);
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;
};
