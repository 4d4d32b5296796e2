// The unlock dialog: the gift drawn among the locked items, its picture, and the way back.
#include "pages/Page_unlock.h"

#include <cstdio>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "layout/zen_plist.h"
#include "layout/zen_screen.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenSprite.h"
#include "support/zen_random.h"
#include "trellis/base/log.h"
#include "trellis/nodes/sprite.h"

namespace {

constexpr const char* kPanel = "p28-02.png1";
constexpr const char* kSlot = "p28-05.png1";
constexpr int kFirstGift = 1;
constexpr int kLastGift = 6;
// The item pictures "p11-08.png" to "p11-13.png" show items 1 to 6.
constexpr int kPictureOfItem = 7;

// The same bit layout as in the shop: a clear bit at the item's number means locked.
bool isLocked(int item) {
    return ((PageData::intField(PageData::kUnlockedItems) >> item) & 1) == 0;
}

}  // namespace

bool Page_unlock::init() {
    if (trellis::Sprite* still = zen_screen_sprite()) addChild(still);
    auto* layer = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, 0});
    addChild(layer, 1, kTagDialog);
    ZenSprite* panel = ZenSprite::zencreate(nullptr, 0, nullptr, kPanel);
    layer->addChild(panel);
    ZenSprite* slot = ZenSprite::zencreate(nullptr, 0, nullptr, kSlot);
    zen_a_to_b(kPanel, panel, kSlot, slot);
    layer->addChild(slot);

    // Drawing until a locked item comes up would never end with every item unlocked; the
    // play page does not open the dialog then, and a dialog opened anyway gives nothing.
    bool anyLocked = false;
    for (int item = kFirstGift; item <= kLastGift; ++item) anyLocked = anyLocked || isLocked(item);
    if (anyLocked) {
        // A draw that hits an unlocked item is thrown away: with bits 1 and 2 set, a 2 is drawn
        // again while a 3 ends the loop. giftItem keeps the result for CloseChild.
        do giftItem = zen_rand_int(kFirstGift, kLastGift);
        while (!isLocked(giftItem));
        // The bit is set while the dialog is built, not when it closes, so the gift does not
        // depend on which button is pressed.
        PageData::intField(PageData::kUnlockedItems) |= 1 << giftItem;

        char name[24];
        // Item 4 gives "p11-11.png"; the two-digit format supplies the leading zero for items 1
        // and 2.
        std::snprintf(name, sizeof name, "p11-%02d.png", giftItem + kPictureOfItem);
        ZenSprite* picture = ZenSprite::zencreate(nullptr, 0, nullptr, name);
        const trellis::Vec2 at = slot->position();
        const trellis::Size size = slot->contentSize();
        const trellis::Size own = picture->contentSize();
        // Starts half the slot's size left and down, then moves back by a fifth of the picture's
        // own size. A slot 100 wide and a picture 50 wide put x at 40 left of the slot's position.
        picture->setPosition(at.x - size.width / 2 + own.width / 5,
                             at.y - size.height / 2 + own.height / 5);
        layer->addChild(picture, 0, kTagGift);
    } else {
        trellis::logError("ZenZen", "Page_unlock: every item is unlocked; nothing to give");
    }

    menu_new_selector(__FILE__, __LINE__, "CloseChild", &Page_unlock::CloseChild);
    if (ZenMenu* close = ZenMenu::create(nullptr, "p28-01.png1", this, &Page_unlock::CloseChild)) {
        zen_a_to_b(kPanel, panel, "p28-01.png1", close);
        layer->addChild(close);
    }
    menu_new_selector(__FILE__, __LINE__, "CloseChild", &Page_unlock::CloseChild);
    // Both buttons share one handler, since the gift is already recorded and closing is all that
    // remains.
    if (ZenMenu* ok = ZenMenu::create(nullptr, "p28-06.png1", this, &Page_unlock::CloseChild)) {
        zen_a_to_b(kPanel, panel, "p28-06.png1", ok);
        layer->addChild(ok);
    }
    return true;
}

void Page_unlock::CloseChild(ZenMenu* /*button*/) {
    // The play page, if there is one, drops the item's lock before the pop brings it back. A
    // giftItem of 0 lies outside the drawn range of 1 to 6, so it names no gift and is passed
    // over.
    if (Page_play* play = PageData::shareData2(); play && giftItem != 0) play->removeLock(giftItem);
    __zen_pop_scene(__FILE__, __LINE__);
}

void Page_unlock::onBackKey() {
    zen_try_pop_scene(this);
}
