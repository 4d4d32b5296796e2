// The shop: sells the seven bar items (lives for gems; the four props and the two extra
// items for coins, in packs of 3, 8 and 16) and unlocks locked items for 10 coins. Opened
// from the map it shows an overview of the items; opened from the play page, the intro or the
// out-of-lives page it goes straight to one item's panel and, closed, returns to its opener.
// Engine thread only.
#pragma once

#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

class Page_store : public trellis::Layer {
public:
    /// Bar items sold here: 0 lives, 1 to 4 the props, 5 double score, 6 reshuffle.
    static constexpr int kItems = 7;
    /// Tag of an item's button is kTagItem + k, of its lock on the overview kTagLock + k.
    static constexpr int kTagItem = 1000;
    static constexpr int kTagLock = 2000;
    /// Children of the page by tag.
    enum Tag : int {
        kTagOverview = 900,  ///< the colour layer holding the overview
        kTagPanel = 1000,    ///< the colour layer of an item's panel
        kTagUnlock = 10000,  ///< the unlock offer
    };
    /// Children of a panel's layer (tag 0 in kTagPanel) by tag.
    enum PanelTag : int {
        kTagPanelBack = 1,
        kTagClose = 2,
        kTagHeader = 3,
        kTagCoinIcon = 4,
        kTagGemIcon = 5,
        kTagLivesRow = 6,
        kTagFirstPack = 10,  ///< buy buttons 10, 11, 12 for the packs of 3, 8 and 16
        kTagLivesCount = 11,
        kTagLivesPrice = 13,
        kTagCoins = 40,
        kTagGems = 50,
    };
    /// Tag of the price label on the unlock offer's button.
    static constexpr int kTagUnlockPrice = 40;
    /// Coins an unlock costs.
    static constexpr int kUnlockPrice = 10;
    /// Gems a pack of lives costs, and the lives in it.
    static constexpr int kLivesPrice = 100;
    static constexpr int kLivesPack = 6;

    /// The page factory: a new shop in its scene "Page_store".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();

    /// Builds the page: the still picture of the screen, the overview (opened from the map)
    /// or the panel of the focused item (opened from another page). True.
    bool init();

    /// Opens an item's panel: of the pressed overview button, or (no button) of the record's
    /// focused item; a locked item from the overview shows the unlock offer instead.
    void Shop(ZenMenu* button);
    /// Adds the three pack rows of item k to a panel's layer, the row pictures named from
    /// firstRow by raising its digit at digitIndex.
    void AddBuyProp(trellis::Node* layer, trellis::Node* panel, const char* firstRow,
                    int digitIndex, int k);
    /// Buys the pressed pack of the open item for coins.
    void buyProps(ZenMenu* button);
    /// Buys six lives for 100 gems.
    void buyLife(ZenMenu* button);
    /// Shows the unlock offer of the item whose overview button was pressed.
    void Unlock();
    /// Pays for the unlock: the item's panel opens, or the map when coins are short.
    void UnlockValue(ZenMenu* button);
    /// Closes the unlock offer.
    void Closeunck(ZenMenu* button);
    /// Closes an item's panel: back to the overview, or to the page that opened the shop.
    void Closechild(ZenMenu* button);
    /// Closes the overview: the map replaces the shop.
    void Close(ZenMenu* button);

    /// Clears the opened-from-a-dialog and just-unlocked flags.
    void onExit() override;
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;

    /// The item whose panel is open (0 to 6).
    int shopItem = 0;
    /// Tag (1000 + k) of the overview button that opened the panel; 0 when opened directly.
    int shopItemTag = 0;
    /// The layer holding the overview, or null when the shop opened on a panel.
    trellis::Node* overviewLayer = nullptr;  // a descendant of the page, not owned
    /// The unlock offer while it is shown.
    trellis::Node* unlockLayer = nullptr;  // a child of the page, not owned

private:
    void setOverviewButtonsEnabled(bool enabled);
    void refreshPlayPage();
    void setPanelLabel(int tag, int value);
};
