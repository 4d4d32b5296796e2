// The one button class: an engine menu holding exactly one picture item, made in one call
// from a frame name, placed at the frame's position in the designer's canvas and wired to a
// handler of the page that made it. On top of the engine's menu: the handler is called with
// the button itself; a button tracks one touch at a time; and a button inside a scroll view
// ignores touches outside the view's window and gives its touch up as soon as the finger
// moves more than 30 points on either axis, so that dragging the view does not press it.
//
// The handler comes from the pending-handler slot: a page calls menu_new_selector, then
// create, for each button (create clears the slot's handler).
#pragma once

#include <string>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/nodes/menu.h"
#include "trellis/nodes/sprite.h"

class ZenMenu;
class ZenScrollView;

/// A member function of a page (or any engine object) that takes the pressed button.
using ZenMenuHandler = void (trellis::Ref::*)(ZenMenu*);

/// Converts a member function of T (an engine object) to a ZenMenuHandler.
template <class T>
ZenMenuHandler zen_menu_handler(void (T::*fn)(ZenMenu*)) {
    return static_cast<ZenMenuHandler>(fn);
}

/// Stores the handler (with its name and where it was named, for diagnostics) in the
/// process-wide pending slot that the next ZenMenu::create takes it from; returns handler.
ZenMenuHandler menu_new_selector(const char* file, int line, const char* name,
                                 ZenMenuHandler handler);
/// The same with a handler of a page's own class.
template <class T>
ZenMenuHandler menu_new_selector(const char* file, int line, const char* name,
                                 void (T::*handler)(ZenMenu*)) {
    return menu_new_selector(file, line, name, handler ? zen_menu_handler(handler) : nullptr);
}

class ZenMenu : public trellis::Menu {
public:
    /// A move beyond this many points on either axis ends a press inside a scroll view.
    static constexpr float kScrollViewSlop = 30.f;
    /// Where the pressed picture of a one-frame button stands relative to the normal one.
    static constexpr trellis::Vec2 kPressedShift{4.f, -4.f};

    /// A button showing frame (from sheet plist, or the sheet that holds it) in all three
    /// states, the pressed picture shifted by (+4, -4). The handler comes from the pending
    /// slot (the handler argument carries the same value and is not read).
    static ZenMenu* create(const char* plist, const char* frame, trellis::Ref* target,
                           ZenMenuHandler handler);
    /// A button of three frames (null selected or disabled: the normal one). A frame that
    /// cannot be found is reported in a message box and ends the engine; the button is still
    /// returned.
    static ZenMenu* create(const char* plist, const char* normal, const char* selected,
                           const char* disabled, trellis::Ref* target, ZenMenuHandler handler);
    /// A button whose picture is text in a system font, tinted with colour, at the centre of
    /// the position area.
    static ZenMenu* create(const char* text, const char* font, float size, trellis::Ref* target,
                           ZenMenuHandler handler, trellis::Color3B colour);
    /// The one-frame form with a handler of the target's own class.
    template <class T>
    static ZenMenu* create(const char* plist, const char* frame, T* target,
                           void (T::*handler)(ZenMenu*)) {
        return create(plist, frame, static_cast<trellis::Ref*>(target),
                      handler ? zen_menu_handler(handler) : nullptr);
    }

    /// The item's callback: calls the handler on the target with this button.
    void onClick(trellis::MenuItem* sender);
    /// Sets the targeted touch priority (-128 unless changed), at once when on the stage.
    void setZenMenuPriority(int priority);
    int getZenMenuPriority() const { return touchPriority(); }
    /// True when an enclosing scroll view was found (looked up once, at the first touch).
    bool isInScrollView();
    /// The nearest enclosing scroll view once looked up, or null.
    ZenScrollView* getScrollView() const { return scrollView_; }
    /// True while the button holds a touch.
    bool isTracking() const { return tracking_; }
    /// The picture item: the button's last child, or null when that is not a picture item.
    trellis::MenuItemSprite* getMenuItemSprite() const;
    /// The item's pictures as sprites (null where a picture is not a sprite).
    trellis::Sprite* getNormalSprite() const;
    trellis::Sprite* getSelectedSprite() const;
    trellis::Sprite* getDisabledSprite() const;
    /// The page the click goes to (not owned) and the handler's description.
    trellis::Ref* getTarget() const { return target_; }
    ZenMenuHandler getHandler() const { return handler_; }
    const std::string& getHandlerName() const { return handlerName_; }
    /// The frame name the normal picture was made from (empty for a text button).
    const std::string& getNormalFrameName() const { return normalFrame_; }

    /// Runs action through the framework's action runner.
    trellis::Action* runAction(trellis::Action* action);

    // ----- engine overrides -----
    bool onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchMoved(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchEnded(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void onTouchCancelled(trellis::Touch* touch, trellis::TouchEvent* event) override;
    void registerWithTouchDispatcher() override;

protected:
    ZenMenu();

private:
    /// Makes the item from the three pictures, takes the pending handler, sizes the button
    /// around the item and clears the scroll-view flags.
    void setUpItem(trellis::Node* normal, trellis::Node* selected, trellis::Node* disabled,
                   trellis::Ref* target);
    /// Moves the selected picture by (+4, -4).
    void shiftSelectedPicture();
    /// True when the touch lies outside the enclosing scroll view's window.
    bool outsideScrollView(const trellis::Touch* touch) const;

    bool inScrollView_ = false;
    ZenScrollView* scrollView_ = nullptr;  // an ancestor, not owned
    bool scrollViewLookedUp_ = false;
    bool tracking_ = false;
    int touchId_ = 0;
    trellis::Vec2 touchStart_;        // design points
    trellis::Ref* target_ = nullptr;  // the page, not owned (it owns the button)
    ZenMenuHandler handler_ = nullptr;
    std::string handlerName_;
    std::string normalFrame_;
    std::string sourceFile_;
    int sourceLine_ = 0;
};
