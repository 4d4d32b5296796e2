// The shop: overview, item panels, packs, lives, unlocks and the way back to the opener.
#include "pages/Page_store.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "layout/zen_plist.h"
#include "layout/zen_screen.h"
#include "pages/Page_Initin.h"
#include "pages/Page_level.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenSprite.h"
#include "support/zen_diag.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/base/log.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/sprite.h"

using trellis::Vec2;

namespace {

constexpr float kSlideSeconds = 0.5f;
constexpr float kSlideMargin = 8.f;
constexpr const char* kFont = "Yasong32.fnt";
constexpr trellis::Color3B kLabelTint{247, 217, 13};
constexpr trellis::Color3B kLivesCountTint{255, 223, 1};
constexpr const char* kPanel = "p10-01.png1";
constexpr const char* kNoCoins = "no coin , please buy!";

// Overview buttons of items 0 to 6.
constexpr const char* kOverviewButtons[Page_store::kItems] = {
    "p19-02.png1", "p19-03.png1", "p19-04.png1", "p19-05.png1",
    "p19-06.png1", "p19-07.png1", "p19-08.png1"};
// Panel headers and first pack rows of items 0 to 6 (item 0 has one row of its own).
constexpr const char* kHeaders[Page_store::kItems] = {"p20-01.png1", "p22-01.png1", "p22-01.png1",
                                                      "p23-01.png1", "p24-01.png1", "p26-01.png1",
                                                      "p27-01.png1"};
constexpr const char* kFirstRows[Page_store::kItems] = {"p20-02.png1", "p21-03.png1", "p22-02.png1",
                                                        "p23-02.png1", "p24-02.png1", "p26-02.png1",
                                                        "p27-02.png1"};
// Pack sizes by buy button (tags 10, 11, 12), and their prices: the cross, colour and bomb
// props and double score cost more than the upgrade prop and the reshuffle.
constexpr int kPackSizes[3] = {3, 8, 16};
constexpr int kDearPrices[3] = {200, 400, 600};
constexpr int kCheapPrices[3] = {100, 200, 300};
// The digit of a row's frame name that numbers the rows ("p21-03.png1": index 5).
constexpr int kRowDigit = 5;

// The result is indexed by pack, in the order of kPackSizes: pack 1 costs 400 coins for item 5 and
// 200 for item 4. Callers keep the index within 0 to 2.
const int* pricesOf(int k) {
    return k == 4 || k == 6 ? kCheapPrices : kDearPrices;
}

// The record's count of bar item k (1 to 6).
int32_t& countOf(int k) {
    // The counts form two runs in the record: items 0 to 4 start at kItemCount, items 5 and 6 at
    // kExtraPropCount, so k = 6 reads the second extra count. The result refers to the record
    // itself, so adding to it changes the stored count.
    if (k >= 5) return (&PageData::intField(PageData::kExtraPropCount))[k - 5];
    return (&PageData::intField(PageData::kItemCount))[k];
}

// One bit per item: with kUnlockedItems at binary 1011, items 0, 1 and 3 are open, and item 2 is
// locked because shifting by 2 leaves an even number.
bool isUnlocked(int k) {
    return (PageData::intField(PageData::kUnlockedItems) >> k) & 1;
}

// Returns null when the label cannot be made, so callers test the result before placing it.
trellis::LabelBMFont* label(const std::string& text, trellis::Color3B tint = kLabelTint) {
    trellis::LabelBMFont* made = trellis::LabelBMFont::create(text, kFont);
    if (made) made->setColor(tint);
    return made;
}

// A picture of the dialog at its design position relative to the panel.
ZenSprite* panelPicture(trellis::Node* panel, const char* frame) {
    ZenSprite* picture = ZenSprite::zencreate(nullptr, 0, nullptr, frame);
    zen_a_to_b(kPanel, panel, frame, picture);
    return picture;
}

// Binds the button to a member function of the page and places it relative to the shop's panel.
// Null means no button was made, and callers then add nothing.
template <class T>
ZenMenu* panelButton(trellis::Node* panel, const char* frame, T* page, void (T::*handler)(ZenMenu*),
                     const char* name) {
    menu_new_selector(__FILE__, __LINE__, name, handler);
    ZenMenu* button = ZenMenu::create(nullptr, frame, page, handler);
    if (button) zen_a_to_b(kPanel, panel, frame, button);
    return button;
}

}  // namespace

bool Page_store::init() {
    if (trellis::Sprite* still = zen_screen_sprite()) addChild(still);
    // Both are reset before Shop can run: a shopItemTag of 0 is how Shop and Closechild know that
    // no overview button led to the panel.
    shopItem = 0;
    shopItemTag = 0;
    const bool direct = PageData::byteField(PageData::kShopFromPlay) ||
                        PageData::byteField(PageData::kShopFromDialog);
    // With either flag set no overview is built, so overviewLayer stays null and
    // setOverviewButtonsEnabled has nothing to switch.
    if (!direct) {
        auto* holder = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, 0});
        addChild(holder, 0, kTagOverview);
        trellis::Layer* overview = trellis::Layer::create();
        holder->addChild(overview);
        overviewLayer = overview;
        ZenSprite* panel = ZenSprite::zencreate(nullptr, 0, nullptr, kPanel);
        overview->addChild(panel, 0, kTagPanelBack);
        overview->addChild(panelPicture(panel, "p10-00.png1"), 0);
        if (ZenMenu* close = panelButton(panel, "p10-02.png1", this, &Page_store::Close, "Close"))
            overview->addChild(close, 1, kTagClose);
        overview->addChild(panelPicture(panel, "p19-01.png1"), 1, kTagHeader);
        for (int k = 0; k < kItems; ++k) {
            ZenMenu* button =
                panelButton(panel, kOverviewButtons[k], this, &Page_store::Shop, "Shop");
            if (!button) continue;
            // The tag is the link from button to item: Shop turns 1003 back into item 3. A button
            // that could not be made is skipped together with its lock.
            overview->addChild(button, 0, kTagItem + k);
            if (isUnlocked(k)) continue;
            ZenSprite* lock = ZenSprite::zencreate(nullptr, 0, nullptr, "p29-04.png1");
            const trellis::Size size = button->contentSize();
            // With the anchor at the middle of its top edge the lock hangs from its position and
            // swings around it. For a button of 120 by 80 that point lies 40 left of and 20 below
            // the button's position.
            lock->setAnchorPoint(Vec2(0.5f, 1.f));
            lock->setPosition(button->position() + Vec2(-size.width / 3.f, -size.height / 4.f));
            overview->addChild(lock, 2, kTagLock + k);
            lock->runAction(trellis::RepeatForever::create(trellis::Sequence::create(
                {trellis::RotateTo::create(1.5f, 45.f), trellis::RotateTo::create(1.5f, -45.f)})));
        }
    }
    if (direct) Shop(nullptr);
    return true;
}

void Page_store::setOverviewButtonsEnabled(bool enabled) {
    if (!overviewLayer) return;
    // The overview's close button stands where a panel's does, and the one made first takes
    // a touch first: it is switched with the item buttons so that a panel's close closes the
    // panel and not the shop.
    if (auto* close = dynamic_cast<ZenMenu*>(overviewLayer->findChildByTag(kTagClose)))
        close->setEnabled(enabled);
    for (int k = 0; k < kItems; ++k)
        if (auto* button = dynamic_cast<ZenMenu*>(overviewLayer->findChildByTag(kTagItem + k)))
            button->setEnabled(enabled);
}

void Page_store::Shop(ZenMenu* button) {
    const bool direct = PageData::byteField(PageData::kShopFromPlay) ||
                        PageData::byteField(PageData::kShopFromDialog);
    // The buttons go off before the lock test, so they are off under the unlock offer as well as
    // under a panel. Closeunck and Closechild switch them on again.
    if (!direct) setOverviewButtonsEnabled(false);
    int t = 0;
    // A pressed button supplies its tag, which is also kept in shopItemTag. Without a button the
    // record's focus item is used, and it holds a tag such as 1004, not an item number.
    // UnlockValue relies on this second path to open the item just paid for, and on its save to
    // store the new unlock bit.
    if (button) {
        t = button->tag();
        shopItemTag = t;
    } else if (direct || PageData::byteField(PageData::kShopItemUnlocked)) {
        t = PageData::intField(PageData::kShopFocusItem);
        PageData::save();
    }
    // The lock test applies just to items reached through the overview; a direct opening has
    // shopItemTag 0 and goes on to the panel. The remainder drops the tag base, so 1003 tests item
    // 3.
    if (shopItemTag >= 1 && !isUnlocked(t % 1000)) {
        Unlock();
        return;
    }
    // A tag outside 1000 to 1006 falls back to item 6, which keeps k a valid index into the header
    // and row tables. A focus value of 0, for example, gives -1000 and opens item 6.
    int k = t - kTagItem;
    if (k < 0 || k >= kItems) k = kItems - 1;
    shopItem = k;

    const uint8_t shade = k == 0 ? 100 : 0;
    auto* holder = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, shade});
    addChild(holder, 0, kTagPanel);
    trellis::Layer* layer = trellis::Layer::create();
    // setPanelLabel looks for tag 0 beneath kTagPanel; with another tag the coin and gem totals
    // would no longer change after a purchase.
    holder->addChild(layer, 0, 0);
    ZenSprite* panel = ZenSprite::zencreate(nullptr, 0, nullptr, kPanel);
    layer->addChild(panel, 0, kTagPanelBack);
    layer->addChild(panelPicture(panel, "p10-00.png1"), 0);
    if (ZenMenu* close =
            panelButton(panel, "p10-02.png1", this, &Page_store::Closechild, "Closechild"))
        layer->addChild(close, 1, kTagClose);
    layer->addChild(panelPicture(panel, kHeaders[k]), 1, kTagHeader);
    ZenSprite* coinIcon = panelPicture(panel, "p29-02.png1");
    layer->addChild(coinIcon, 1, kTagCoinIcon);
    ZenSprite* gemIcon = panelPicture(panel, "p29-03.png1");
    layer->addChild(gemIcon, 1, kTagGemIcon);
    if (auto* coins = label(std::to_string(PageData::intField(PageData::kCoins)))) {
        coins->setPosition(coinIcon->position());
        layer->addChild(coins, 1, kTagCoins);
    }
    if (auto* gems = label(std::to_string(PageData::intField(PageData::kGems)))) {
        gems->setPosition(gemIcon->position());
        layer->addChild(gems, 1, kTagGems);
    }

    // Lives come in one pack and cost gems, so this panel returns before the coin rows are added.
    // The count is written out as text, so a change of kLivesPack has to be repeated here.
    if (k == 0) {
        ZenSprite* row = panelPicture(panel, kFirstRows[0]);
        layer->addChild(row, 1, kTagLivesRow);
        if (auto* count = label("Count: 6", kLivesCountTint)) {
            count->setPosition(row->position() + Vec2(153.f, 0.f));
            layer->addChild(count, 1, kTagLivesCount);
        }
        if (ZenMenu* buy =
                panelButton(panel, "p20-04.png1", this, &Page_store::buyLife, "buyLife")) {
            layer->addChild(buy, 1, kTagFirstPack);
            if (auto* price = label(std::to_string(kLivesPrice))) {
                price->setPosition(buy->position());
                layer->addChild(price, 1, kTagLivesPrice);
            }
        }
        return;
    }
    AddBuyProp(layer, panel, kFirstRows[k], kRowDigit, k);
}

void Page_store::AddBuyProp(trellis::Node* layer, trellis::Node* panel, const char* firstRow,
                            int digitIndex, int k) {
    const int* prices = pricesOf(k);
    for (int i = 0; i < 3; ++i) {
        // The rows are numbered by one digit of the frame name: p21-03, p21-04, p21-05.
        std::string rowName(firstRow);
        // Raising the character works while it stays a digit: '3' gives '3', '4' and '5', but a
        // first row above 7 would run past '9'. An index outside the name leaves it unchanged, and
        // the three rows then show the same picture.
        if (digitIndex >= 0 && digitIndex < static_cast<int>(rowName.size()))
            rowName[static_cast<size_t>(digitIndex)] =
                static_cast<char>(rowName[static_cast<size_t>(digitIndex)] + i);
        ZenSprite* row = panelPicture(panel, rowName.c_str());
        layer->addChild(row, 1);
        const Vec2 at = row->position();
        if (auto* count = label("Count: " + std::to_string(kPackSizes[i]))) {
            count->setPosition(at + Vec2(140.f, 0.f));
            layer->addChild(count, 1);
        }
        menu_new_selector(__FILE__, __LINE__, "buyProps", &Page_store::buyProps);
        ZenMenu* buy = ZenMenu::create(nullptr, "p21-02.png1", this, &Page_store::buyProps);
        if (!buy) continue;
        buy->setPosition(at + Vec2(400.f, 0.f));
        // buyProps recovers the pack from this tag, so the rows must keep the order of kPackSizes
        // and of the price lists: button 12 is pack 2, with 16 pieces.
        layer->addChild(buy, 1, kTagFirstPack + i);
        if (auto* price = label(std::to_string(prices[i]))) {
            price->setPosition(buy->position() + Vec2(40.f, 0.f));
            layer->addChild(price, 1);
        }
    }
}

// Walks from the page through the panel's colour layer and its tag 0 layer to the label. If a step
// finds nothing, no text changes and the purchase still stands.
void Page_store::setPanelLabel(int tag, int value) {
    trellis::Node* layer = findChildByTag(kTagPanel);
    layer = layer ? layer->findChildByTag(0) : nullptr;
    if (auto* text =
            layer ? dynamic_cast<trellis::LabelBMFont*>(layer->findChildByTag(tag)) : nullptr)
        text->setString(std::to_string(value));
}

// shareData2 may give null, as when the shop is opened with no play page behind it; then nobody
// needs to be told. Purchases call this last, once the record holds the new counts.
void Page_store::refreshPlayPage() {
    if (Page_play* play = PageData::shareData2()) play->addProcess();
}

// The pack comes from the button's tag and the item from shopItem, which Shop set when it opened
// the panel. Item 0 is refused because lives are sold through buyLife.
void Page_store::buyProps(ZenMenu* button) {
    const int pack = button->tag() - kTagFirstPack;
    const int k = shopItem;
    if (pack < 0 || pack > 2 || k < 1 || k >= kItems) {
        trellis::logErrorf("ZenZen", "Page_store: no pack %d of item %d", pack, k);
        return;
    }
    const int price = pricesOf(k)[pack];
    int32_t& coins = PageData::intField(PageData::kCoins);
    if (coins < price) {
        zen_msg_utf8(nullptr, "%s", kNoCoins);
        return;
    }
    // With item 5 open and 450 coins, button 11 adds 8 to the first extra count and leaves 50
    // coins. Since coins refers to the record, the save and the label both see the new total.
    countOf(k) += kPackSizes[pack];
    coins -= price;
    PageData::save();
    setPanelLabel(kTagCoins, coins);
    refreshPlayPage();
}

void Page_store::buyLife(ZenMenu* button) {
    int32_t& gems = PageData::intField(PageData::kGems);
    if (gems < kLivesPrice) {
        zen_msg_utf8(nullptr, "%s", kNoCoins);
        return;
    }
    if (button->tag() != kTagFirstPack) return;
    // With 250 gems and 2 lives, a purchase leaves 150 gems and 8 lives. The maximum is assigned
    // and not added to, so buying again leaves it at 6.
    PageData::intField(PageData::kItemCount) += kLivesPack;
    gems -= kLivesPrice;
    PageData::intField(PageData::kMaxLives) = kLivesPack;
    PageData::save();
    setPanelLabel(kTagGems, gems);
    refreshPlayPage();
}

// The z order of 10 puts the offer above the overview and panels, which sit at 0. Its text and
// buttons are placed relative to the offer's own panel picture, not to kPanel.
void Page_store::Unlock() {
    auto* offer = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, 100});
    addChild(offer, 10, kTagUnlock);
    unlockLayer = offer;
    constexpr const char* kOffer = "p28-02.png1";
    ZenSprite* panel = ZenSprite::zencreate(nullptr, 0, nullptr, kOffer);
    offer->addChild(panel);
    ZenSprite* text = ZenSprite::zencreate(nullptr, 0, nullptr, "p28-03.png1");
    zen_a_to_b(kOffer, panel, "p28-03.png1", text);
    offer->addChild(text);
    menu_new_selector(__FILE__, __LINE__, "Closeunck", &Page_store::Closeunck);
    if (ZenMenu* close = ZenMenu::create(nullptr, "p28-01.png1", this, &Page_store::Closeunck)) {
        zen_a_to_b(kOffer, panel, "p28-01.png1", close);
        offer->addChild(close);
    }
    menu_new_selector(__FILE__, __LINE__, "UnlockValue", &Page_store::UnlockValue);
    if (ZenMenu* pay = ZenMenu::create(nullptr, "p28-04.png1", this, &Page_store::UnlockValue)) {
        zen_a_to_b(kOffer, panel, "p28-04.png1", pay);
        offer->addChild(pay);
        if (auto* price = label(std::to_string(kUnlockPrice))) {
            price->setPosition(pay->position());
            offer->addChild(price, 5, kTagUnlockPrice);
        }
    }
}

void Page_store::Closeunck(ZenMenu* /*button*/) {
    // Shop switched these off before showing the offer; without this call the overview would stay
    // dead to touches.
    setOverviewButtonsEnabled(true);
    removeChildByTag(kTagUnlock, true);
    unlockLayer = nullptr;
}

void Page_store::UnlockValue(ZenMenu* /*button*/) {
    // The offer goes whether or not the coins suffice. unlockLayer does not own it, so the pointer
    // is cleared at once and never outlives the layer.
    removeChildByTag(kTagUnlock, true);
    unlockLayer = nullptr;
    int32_t& coins = PageData::intField(PageData::kCoins);
    if (coins < kUnlockPrice) {
        zen_msg_utf8(nullptr, "%s", "not gold!");
        zen_replace_scene_from_normal(zen_new_page_scene(&Page_level::zen_clone));
        return;
    }
    coins -= kUnlockPrice;
    PageData::save();
    // These three fields must be set before Shop(nullptr), which reads them: for tag 1003 bit 3 is
    // set, the focus becomes 1003, and Shop finds item 3 unlocked and opens its panel instead of
    // the offer again.
    PageData::intField(PageData::kUnlockedItems) |= 1 << (shopItemTag % 1000);
    PageData::byteField(PageData::kShopItemUnlocked) = 1;
    PageData::intField(PageData::kShopFocusItem) = shopItemTag;
    Shop(nullptr);
}

void Page_store::Closechild(ZenMenu* /*button*/) {
    // A non-zero tag means the overview is still there underneath, so removing the panel is enough
    // and the scene stays.
    if (shopItemTag != 0) {
        setOverviewButtonsEnabled(true);
        removeChildByTag(kTagPanel, true);
        // Item and lock tags lie 1000 apart, so 1003 leads to lock 2003. init places the locks
        // just once, so a lock opened since then has to be taken off here.
        if (overviewLayer) overviewLayer->removeChildByTag(shopItemTag + 1000, true);
        return;
    }
    if (PageData::byteField(PageData::kShopFromPlay)) {
        __zen_pop_scene(__FILE__, __LINE__);
        // Left set, this flag would make the next shop opened from the map skip its overview.
        PageData::byteField(PageData::kShopFromPlay) = 0;
        PageData::save();
    }
    if (PageData::byteField(PageData::kShopFromDialog)) {
        // The intro needs a life to play with, so with none left the way back leads to the map.
        ZenSceneCloneFunc next = PageData::intField(PageData::kItemCount) < 1
                                     ? &Page_level::zen_clone
                                     : &Page_Initin::zen_clone;
        zen_replace_scene_from_left(zen_new_page_scene(next), kSlideSeconds, kSlideMargin);
    }
}

void Page_store::Close(ZenMenu* /*button*/) {
    zen_replace_scene_from_normal(zen_new_page_scene(&Page_level::zen_clone));
}

void Page_store::onExit() {
    // init and Shop read these flags, so clearing them here keeps one visit from deciding how the
    // next one opens.
    PageData::byteField(PageData::kShopFromDialog) = 0;
    PageData::byteField(PageData::kShopItemUnlocked) = 0;
    trellis::Layer::onExit();
}

void Page_store::onBackKey() {
    zen_try_pop_scene(this);
}
