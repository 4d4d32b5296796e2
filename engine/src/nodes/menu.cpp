/*
 * Turns one finger's touch into a press on a menu item. A touch that begins on an item starts
 * tracking, moves change which item is selected, and a release over the selected item runs its
 * callback; selectedItem_ and tracking_ carry this state between the calls. Leaving the scene, a
 * cancelled touch or the removal of the pressed item ends the press without a callback. Picture
 * items show the change by switching which of their child nodes is visible.
 */
#include "trellis/nodes/menu.h"

#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/touch/touch_dispatcher.h"

namespace trellis {

MenuItem::MenuItem() {
    setAnchorPoint({0.5f, 0.5f});
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove the item (or its whole page); keep it alive until it returns.
    RefPtr<MenuItem> keep(this);
    // A copy runs, so a callback that gives the item another callback does not replace the
    // function in the middle of its own call.
    Callback callback = callback_;
    callback(this);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selectedImage, Node* disabled,
                                       Callback callback) {
    if (!normal) {
        logError("menu", "a picture item needs a normal picture");
        return nullptr;
    }
    auto* item = new MenuItemSprite();
    item->autorelease();
    item->normal_ = normal;
    item->selected_ = selectedImage;
    item->disabled_ = disabled;
    for (Node* n : {normal, selectedImage, disabled}) {
        if (!n) continue;
        n->setAnchorPoint({0, 0});
        item->addChild(n);
    }
    item->setContentSize(normal->contentSize());
    item->setCallback(std::move(callback));
    item->showPictures();
    return item;
}

// A disabled item with no disabled picture falls back to the normal one, even while selected.
void MenuItemSprite::showPictures() {
    Node* shown = normal_;
    if (!isEnabled() && disabled_)
        shown = disabled_;
    else if (isEnabled() && isSelected() && selected_)
        shown = selected_;
    for (Node* n : {normal_, selected_, disabled_})
        if (n) n->setVisible(n == shown);
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    showPictures();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    showPictures();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    showPictures();
}

Menu::Menu() {
    setContentSize(Director::instance().designSize());
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kMenuTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
}

Menu* Menu::create() {
    auto* menu = new Menu();
    menu->autorelease();
    return menu;
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    Menu* menu = create();
    for (MenuItem* item : items)
        if (item) menu->addChild(item);
    return menu;
}

void Menu::registerWithTouchDispatcher() {
    Director::instance().touchDispatcher().addTargetedDelegate(this, touchPriority(), true);
}

MenuItem* Menu::itemForTouch(Touch* touch) const {
    // Item rectangles are in the menu's own space, so one conversion of the touch serves the whole
    // loop.
    Vec2 local = convertTouchToNodeSpace(touch);
    // Last drawn is on top: ask the items from the front.
    for (auto it = children().rbegin(); it != children().rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().contains(local))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, TouchEvent*) {
    // A second finger is refused while the first is tracked.
    if (tracking_ || !enabled_) return false;
    for (const Node* n = this; n; n = n->parent())
        if (!n->isVisible()) return false;
    selectedItem_ = itemForTouch(touch);
    if (!selectedItem_) return false;
    selectedItem_->selected();
    tracking_ = true;
    return true;
}

void Menu::onTouchMoved(Touch* touch, TouchEvent*) {
    if (!tracking_) return;
    MenuItem* under = itemForTouch(touch);
    if (under == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    // May become null when the finger slides off; tracking goes on, so sliding onto an item again
    // selects it.
    selectedItem_ = under;
    if (selectedItem_) selectedItem_->selected();
}

void Menu::onTouchEnded(Touch* touch, TouchEvent*) {
    if (!tracking_) return;
    // State is cleared before the callback runs, so a callback that removes the item or the menu
    // finds no press left to cancel.
    tracking_ = false;
    MenuItem* item = selectedItem_;
    selectedItem_ = nullptr;
    if (!item) return;
    item->unselected();
    // The finger may have left the item without a move being reported: only a release over
    // the item activates it.
    if (itemForTouch(touch) == item) item->activate();
}

void Menu::onTouchCancelled(Touch*, TouchEvent*) {
    cancelTracking();
}

void Menu::cancelTracking() {
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
    tracking_ = false;
}

void Menu::onExit() {
    cancelTracking();
    Layer::onExit();
}

}  // namespace trellis

namespace trellis {

void Menu::removeChild(Node* child, bool cleanup) {
    // Otherwise the next move or release would call unselected() on an item that has left the
    // menu. Removing another item leaves the press alone.
    if (child && child == selectedItem_) cancelTracking();
    Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildren(bool cleanup) {
    cancelTracking();
    Layer::removeAllChildren(cleanup);
}

}  // namespace trellis
