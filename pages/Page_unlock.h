// The unlock dialog: pushed over the play page now and then when a move has settled, it
// gives the player one still-locked bar item (1 to 6) for free, shows its picture and, closed,
// returns to the game with the item's lock gone from the prop bar. Engine thread only.
#pragma once

#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

class Page_unlock : public trellis::Layer {
public:
    /// Tag of the gift's picture inside the dialog's layer.
    static constexpr int kTagGift = 1;
    /// Tag of the dialog's layer on the page.
    static constexpr int kTagDialog = 10;

    /// The page factory: a new dialog in its scene "Page_unlock".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();

    /// Builds the dialog: draws the gift among the locked items 1 to 6 and unlocks it (not
    /// saved here), then shows its picture and the two buttons. True.
    bool init();
    /// Both buttons: the play page's bar loses the gift's lock, and the dialog pops.
    void CloseChild(ZenMenu* button);
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;

    /// The item given, 1 to 6; 0 when every item was already unlocked.
    int giftItem = 0;
};
