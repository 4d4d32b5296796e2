// Props in play: the scrolling prop bar of seven items with their counts and locks, the
// unlock offer for ten coins, the prop pieces that the bar queues for the next refill and that
// fire when swapped, the two extra items above the board (double score, reshuffle) and the
// shop opened on an item.
#include <cstdio>
#include <string>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "layout/ZenLayerRect.h"
#include "pages/Page_store.h"
#include "pages/dialog_parts.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/layer.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/sprite.h"

using trellis::Vec2;

namespace {

constexpr trellis::Color3B kLabelTint{247, 217, 13};
constexpr int kLastPieceItem = 4;    // items 1 to 4 drop prop pieces onto the board
constexpr int kPieceKindOffset = 6;  // the piece of item k is fruit kind k + 6
constexpr int kUpgradePiece = 4;
constexpr int kFirstPieceKindAboveNine = 9;  // kind 10 is the upgrade piece

std::string framed(const char* format, int number) {
    char name[24];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

int32_t& itemCount(int k) {
    return (&PageData::intField(PageData::kItemCount))[k];
}

int32_t& extraCount(int k) {
    return (&PageData::intField(PageData::kExtraPropCount))[k];
}

bool unlocked(int k) {
    return (PageData::intField(PageData::kUnlockedItems) >> k) & 1;
}

trellis::LabelBMFont* countLabel(int value, Vec2 at) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    trellis::LabelBMFont* label = trellis::LabelBMFont::create(text, "Yasong32.fnt");
    if (!label) return nullptr;
    label->setColor(kLabelTint);
    label->setPosition(at);
    return label;
}

void writeCount(trellis::Node* label, int value) {
    if (auto* text = dynamic_cast<trellis::LabelBMFont*>(label))
        text->setString(std::to_string(value));
}

}  // namespace

trellis::Node* Page_play::barContent() const {
    return propBar ? propBar->getContainer() : nullptr;
}

// ----- the bar -----

void Page_play::LoadProp(trellis::Node* /*panel*/, trellis::Node* /*layer*/,
                         trellis::Node* backing) {
    if (!backing) return;  // the bar's sheet is missing (logged when it was asked for)
    const Vec2 at = backing->position();
    const trellis::Size size = backing->contentSize();
    const float x = at.x - size.width / 2, y = at.y - size.height / 2;
    propBarClip =
        trellis::RefPtr<ZenLayerRect>(ZenLayerRect::create(x, y, size.width, size.height));
    addChild(propBarClip.get(), 3, kTagPropBarClip);
    propBar = trellis::RefPtr<ZenScrollView>(ZenScrollView::create(size));
    propBarClip->addChild(propBar.get(), 3, 0);
    propBar->setContentSize(trellis::Size{1.5f * size.width + 10, size.height});
    propBar->setViewSize(size);
    propBar->setPosition(x, y);
    propBar->setDirection(ZenScrollViewDirectionHorizontal);

    for (int k = 0; k < kBarItems; ++k) {
        const std::string frame = framed("p8-%02d.png1", k + 3);
        menu_new_selector(nullptr, 0, "isUnlock", &Page_play::isUnlock);
        ZenMenu* button = ZenMenu::create(nullptr, frame.c_str(), this, &Page_play::isUnlock);
        if (!button) continue;
        const trellis::Size b = button->contentSize();
        const Vec2 bp(b.width / 2 + (b.width + 2) * k, b.height / 2);
        button->setPosition(bp);
        propBar->addChild(button, 0, kTagBarButton + k);
        trellis::LabelBMFont* count = nullptr;
        if (k <= kLastPieceItem) {
            count = countLabel(itemCount(k), Vec2(bp.x - b.width / 4 + 5, bp.y - b.height / 4 + 5));
            if (count) {
                count->setVisible(false);
                propBar->addChild(count, 1, kTagBarCount + k);
            }
        }
        if (!unlocked(k)) {
            if (trellis::Sprite* lock =
                    dialog_parts::addPicture(propBar.get(), "p29-09.png1", 1000, kTagBarLock + k)) {
                lock->setAnchorPoint(Vec2(0.5f, 1.f));
                lock->setPosition(bp.x - b.width / 3, bp.y - b.height / 5);
                lock->runAction(trellis::RepeatForever::create(
                    trellis::Sequence::create({trellis::RotateTo::create(1.f, 45.f),
                                               trellis::RotateTo::create(1.f, -45.f)})));
            }
        } else if (count) {
            count->setVisible(true);
        }
    }
}

void Page_play::addBarCounts() {
    trellis::Node* content = barContent();
    if (!content) return;
    for (int k = 0; k <= kLastPieceItem; ++k) {
        trellis::Node* label = content->findChildByTag(kTagBarCount + k);
        if (!label) continue;
        label->setVisible(true);
        writeCount(label, itemCount(k));
    }
}

void Page_play::isUnlock(ZenMenu* button) {
    if (!button) return;
    lastBarTag = button->tag();
    const int k = lastBarTag % 1000;
    if (!unlocked(k)) {
        showUnlockOffer();
        return;
    }
    if (k >= 1 && k <= kLastPieceItem) {
        if (itemCount(k) > 0) {
            pendingProps.push_back(k + kPieceKindOffset);
            itemCount(k) -= 1;
            PageData::save();
            if (trellis::Node* content = barContent())
                writeCount(content->findChildByTag(kTagBarCount + k), itemCount(k));
            return;
        }
        dialog_parts::message("not Props!");
    }
    Shop(nullptr);
}

void Page_play::showUnlockOffer() {
    auto* veil = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, 100});
    addChild(veil, 10, kTagUnlockOffer);
    trellis::Sprite* panel = dialog_parts::addPicture(veil, "p28-02.png1");
    if (!panel) return;
    dialog_parts::addPictureAt(veil, "p28-02.png1", panel, "p28-03.png1");
    dialog_parts::addButtonAt(veil, "p28-02.png1", panel, "p28-01.png1", this,
                              &Page_play::CloseChild, "CloseChild");
    ZenMenu* unlock = dialog_parts::addButtonAt(veil, "p28-02.png1", panel, "p28-04.png1", this,
                                                &Page_play::UnlockValue, "UnlockValue");
    if (unlock)
        dialog_parts::addLabel(veil, std::to_string(kUnlockPrice), "Yasong32.fnt", kLabelTint,
                               unlock->position(), 5, kTagPriceLabel);
}

void Page_play::UnlockValue(ZenMenu* /*button*/) {
    int32_t& coins = PageData::intField(PageData::kCoins);
    if (coins < kUnlockPrice) {
        dialog_parts::message("no cion.");
        return;
    }
    coins -= kUnlockPrice;
    PageData::save();

    // The notice is laid over the offer, and the offer's buttons stand under the notice's at
    // the same places with the same touch priority; left there, a tap on the notice's shop
    // button (or a swipe across it) would reach the offer's unlock button and charge again.
    // The offer keeps its veil and pictures, which the notice covers.
    if (trellis::Node* offer = findChildByTag(kTagUnlockOffer)) {
        std::vector<trellis::Node*> buttons;
        for (trellis::Node* child : offer->children())
            if (dynamic_cast<ZenMenu*>(child)) buttons.push_back(child);
        for (trellis::Node* button : buttons) offer->removeChild(button);
    }

    auto* notice = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, 0});
    addChild(notice, 10, kTagUnlockNotice);
    trellis::Sprite* panel = dialog_parts::addPicture(notice, "p28-02.png1");
    if (panel) {
        dialog_parts::addPictureAt(notice, "p28-02.png1", panel, "p28-05.png1");
        dialog_parts::addButtonAt(notice, "p28-02.png1", panel, "p28-01.png1", this,
                                  &Page_play::CloseChild, "CloseChild");
        dialog_parts::addButtonAt(notice, "p28-02.png1", panel, "p28-06.png1", this,
                                  &Page_play::UnclockShop, "UnclockShop");
    }
    addBarCounts();
    const int k = lastBarTag % 1000;
    if (lastBarTag >= kTagBarButton && k < kBarItems && !unlocked(k)) {
        if (panel) AddUnlockSp(framed("p11-%02d.png1", k + 7).c_str(), panel, notice);
        PageData::intField(PageData::kUnlockedItems) |= 1 << k;
        removeLock(k);
    }
    PageData::save();
}

void Page_play::AddUnlockSp(const char* picture, trellis::Node* panel, trellis::Node* layer) {
    trellis::Sprite* sprite = dialog_parts::addPicture(layer, picture, 10, 0);
    if (!sprite || !panel) return;
    const Vec2 p = panel->position();
    const trellis::Size ps = panel->contentSize(), ss = sprite->contentSize();
    sprite->setPosition(p.x - ps.width / 2 + ss.width / 5, p.y - ps.height / 2 + ss.height / 5);
}

void Page_play::CloseChild(ZenMenu* /*button*/) {
    for (int tag : {int{kTagUnlockOffer}, int{kTagUnlockNotice}})
        if (trellis::Node* child = findChildByTag(tag)) removeChild(child);
}

void Page_play::UnclockShop(ZenMenu* /*button*/) {
    CloseChild(nullptr);
    Shop(nullptr);
}

void Page_play::Shop(ZenMenu* button) {
    PageData::byteField(PageData::kShopFromPlay) = 1;
    if (!button) PageData::intField(PageData::kShopFocusItem) = lastBarTag;
    PageData::save();
    zen_push_scene_from_right(zen_new_page_scene(&Page_store::zen_clone), kPageSlideSeconds,
                              kPageSlideMargin);
}

void Page_play::removeLock(int k) {
    if (trellis::Node* content = barContent())
        if (trellis::Node* lock = content->findChildByTag(kTagBarLock + k))
            content->removeChild(lock);
}

// ----- the extra items above the board -----

void Page_play::addProcess() {
    if (hudLayer && extraItemFrame) {
        // The shop calls this again after a purchase: the buttons are placed afresh, never
        // twice (a second button under the first would outlive the count it shows).
        for (int tag :
             {int{kTagExtraButton}, kTagExtraButton + 1, int{kTagExtraCount}, kTagExtraCount + 1})
            while (trellis::Node* old = hudLayer->findChildByTag(tag)) hudLayer->removeChild(old);
        const Vec2 at = extraItemFrame->position();
        const trellis::Size size = extraItemFrame->contentSize();
        int placed = 0;
        for (int k = 0; k < 2; ++k) {
            if (extraCount(k) <= 0) continue;
            const std::string frame = framed("p8-%02d.png1", k + 8);
            menu_new_selector(nullptr, 0, "removePross1", &Page_play::removePross1);
            ZenMenu* button =
                ZenMenu::create(nullptr, frame.c_str(), this, &Page_play::removePross1);
            if (!button) continue;
            const trellis::Size b = button->contentSize();
            const float m = static_cast<float>(placed);
            const Vec2 bp(at.x - size.width / 2 + b.width / 2 + 17 * m + m * b.width,
                          at.y - size.height / 2 + b.height / 2);
            button->setPosition(bp);
            hudLayer->addChild(button, 10, kTagExtraButton + k);
            if (auto* count = countLabel(extraCount(k),
                                         Vec2(bp.x - b.width / 4 + 5, bp.y - b.height / 4 + 5)))
                hudLayer->addChild(count, 10, kTagExtraCount + k);
            ++placed;
        }
    }
    addBarCounts();
}

void Page_play::removePross1(ZenMenu* button) {
    if (!button) return;
    const int k = button->tag() - kTagExtraButton;
    if (k != 0 && k != 1) return;
    int32_t& count = extraCount(k);
    if (count <= 0) return;
    if (count == 1) hudLayer->removeChild(button);
    count -= 1;
    if (k == 0)
        scoreFactor = 2;  // for the rest of the game; a second use changes nothing more
    else
        Refreshboard();
    trellis::Node* label = hudLayer->findChildByTag(kTagExtraCount + k);
    if (count == 0) {
        if (label) hudLayer->removeChild(label);
    } else {
        writeCount(label, count);
    }
}

// ----- prop pieces fired by a swap -----

void Page_play::EliminateBuyProps() {
    const int n = boardSize;
    const int a = rowA * n + colA, b = rowB * n + colB;
    if (propMark[a] == propMark[b]) return;  // also when neither cell holds a piece
    // Each step reads the markers afresh: two different pieces fire one after the other, and
    // a pattern's clear step may lower a piece into another.
    if (propMark[a] == 1 || propMark[b] == 1) {
        effectKind[a] = 4;
        board->retain(rowA, colA);
        PremoveCross(rowB, colB);
    }
    if (propMark[a] == 2 || propMark[b] == 2) {
        effectKind[a] = 5;
        board->retain(rowA, colA);
        PremoveCrossSimilar(b);
        propMark[a] = propMark[b] = 0;
    }
    if (propMark[a] == 3 || propMark[b] == 3) {
        effectKind[b] = 3;
        board->retain(rowA, colA);
        PremoveBomb(b);
        propMark[a] = propMark[b] = 0;
    }
    if (propMark[a] == kUpgradePiece) {
        if (board->cells[rowA][colA].kind > kFirstPieceKindAboveNine)
            Upgradeprop(rowB, colB, posB);  // the piece still stands in A
        else
            Upgradeprop(rowA, colA, posB);
        propMark[a] = 0;
        board->retain(rowA, colA);
    }
    if (propMark[b] == kUpgradePiece) {
        Upgradeprop(rowA, colA, posA);
        propMark[b] = 0;
        board->retain(rowB, colB);
    }
}
