// The level intro: opened from the level map (and by the shop closing back to it), it rolls
// the parameters of a level not yet passed, then shows over a still picture of the screen the
// level number, the stars earned, the target and best scores, the goal, three bar items as
// shortcuts to the shop, and buttons to play or to go back to the map. Engine thread only.
#pragma once

#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

class Page_Initin : public trellis::Layer {
public:
    /// Tags of the children of the veil layer (the page's child tagged 0).
    enum Tag : int {
        kTagVeil = 0,
        kTagLevelLabel = 50,
        kTagItemButton = 1000,  ///< + k, bar item k (1 to 6)
        kTagItemLock = 2000,    ///< + k, the lock over a locked item
    };

    /// The page factory: a new page in its scene "Page_Initin".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();

    /// Builds the page: reseeds, rolls the current level's parameters while it has no stars,
    /// then builds the dialog. False only when the layer cannot be set up.
    bool init();
    /// Builds the dialog from the record's values of the current level.
    void GameModel();
    /// Starts the level: a new play page replaces the intro.
    void Play(ZenMenu* button);
    /// Back to the level map, without a slide.
    void Close(ZenMenu* button);
    /// One of the three item shortcuts: a locked one says so, an unlocked one opens the shop.
    void isHave(ZenMenu* button);
    /// Opens the shop in place of the intro; from a shortcut (null button) focused on its item.
    void Shop(ZenMenu* button);
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;

    /// Tag (1000 + k) of the item shortcut tapped last; 0 before any.
    int chosenItem = 0;
};
