// Menus: a touch layer owning menu items. A finger that goes down on an item selects it; the
// item is unselected while the finger is off it and selected again when it comes back; lifting
// the finger over it activates it (its callback runs).
#pragma once

#include <functional>

#include "trellis/core/layer.h"
#include "trellis/nodes/sprite.h"

namespace trellis {

/// One item of a menu: a node with a callback run when it is activated.
class MenuItem : public Node {
public:
    using Callback = std::function<void(MenuItem*)>;

    /// Sets what activation runs (may be empty).
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    /// Enabled items can be selected and activated.
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    /// The finger is on the item.
    virtual void selected() { selected_ = true; }
    /// The finger left the item or was lifted.
    virtual void unselected() { selected_ = false; }
    /// Runs the callback (when enabled).
    virtual void activate();
    /// The item's rectangle in its parent's space.
    Rect rect() const { return boundingBox(); }

protected:
    MenuItem();

private:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

/// An item showing one of three pictures: normal, selected (while pressed) and disabled.
class MenuItemSprite : public MenuItem {
public:
    /// An item with three pictures (selected and disabled may be null: normal shows then);
    /// null and a log line without a normal picture. The pictures become the item's children.
    static MenuItemSprite* create(Node* normal, Node* selectedImage, Node* disabled,
                                  Callback callback = {});

    Node* normalImage() const { return normal_; }
    Node* selectedImage() const { return selected_; }
    Node* disabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;

private:
    void showPictures();
    Node* normal_ = nullptr;  // children of the item, so not owned here
    Node* selected_ = nullptr;
    Node* disabled_ = nullptr;
};

/// A layer of menu items with targeted touch delivery (priority kMenuTouchPriority, swallowing).
class Menu : public Layer {
public:
    static constexpr int kMenuTouchPriority = -128;

    /// An empty menu at the origin, of the design size. Autoreleased.
    static Menu* create();
    /// A menu holding items (null entries are skipped).
    static Menu* create(std::initializer_list<MenuItem*> items);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// The item being pressed, or null.
    MenuItem* selectedItem() const { return selectedItem_; }
    /// Gives up the current press: the item is unselected and no activation follows.
    void cancelTracking();

    void registerWithTouchDispatcher() override;
    bool onTouchBegan(Touch* touch, TouchEvent* event) override;
    void onTouchMoved(Touch* touch, TouchEvent* event) override;
    void onTouchEnded(Touch* touch, TouchEvent* event) override;
    void onTouchCancelled(Touch* touch, TouchEvent* event) override;
    void onExit() override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren(bool cleanup = true) override;

protected:
    Menu();
    /// The enabled, visible item under a touch, or null.
    MenuItem* itemForTouch(Touch* touch) const;

private:
    bool enabled_ = true;
    bool tracking_ = false;
    MenuItem* selectedItem_ = nullptr;  // a child, not owned here
};

}  // namespace trellis
