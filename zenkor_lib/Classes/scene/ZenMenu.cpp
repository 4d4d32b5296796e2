/*
 * Builds picture and text buttons on top of the engine's menu and steers their touches. A handler
 * is first parked in a one-entry slot by menu_new_selector; both building forms of create then
 * make three sprites and pass them to setUpItem, which wraps them in one item and moves the
 * handler out of the slot. A click travels from the engine's menu through the item's callback to
 * onClick, which calls the handler on the target. The touch methods share tracking_, touchId_ and
 * touchStart_, and consult the enclosing scroll view before they let the engine's menu act.
 */
#include "scene/ZenMenu.h"

#include <cstring>

#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "scene/ZenScrollView.h"
#include "support/zen_actions.h"
#include "support/zen_diag.h"
#include "support/zen_init.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/nodes/label.h"
#include "trellis/touch/touch_dispatcher.h"

namespace {

constexpr const char* kLogTag = "ZenMenu";

// "按钮初始化时出错，normal图像找不到: %s。" (GBK)
constexpr const char* kMissingFrame =
    "\xB0\xB4\xC5\xA5\xB3\xF5\xCA\xBC\xBB\xAF\xCA\xB1\xB3\xF6\xB4\xED\xA3\xAC"
    "normal\xCD\xBC\xCF\xF1\xD5\xD2\xB2\xBB\xB5\xBD: %s\xA1\xA3";

// The pending-handler slot: set by menu_new_selector, read by the next create. Only the
// handler is cleared by create; the descriptive parts stay.
struct PendingHandler {
    // file and name are kept as plain pointers and are read again by later creates, because create
    // clears just the handler. They must therefore outlive the call that stored them, as string
    // literals do.
    const char* file = nullptr;
    int line = 0;
    const char* name = nullptr;
    ZenMenuHandler handler = nullptr;
};
PendingHandler pending;

// Looks at the last character alone: "play_1" gives true, "play_12" gives false, and a null or
// empty name gives false.
bool endsWithOne(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    return n > 0 && name[n - 1] == '1';
}

}  // namespace

ZenMenuHandler menu_new_selector(const char* file, int line, const char* name,
                                 ZenMenuHandler handler) {
    // Overwrites whatever is in the slot, so after two calls in a row the next create sees the
    // second handler and the first is lost.
    pending = {file, line, name, handler};
    return handler;
}

ZenMenu::ZenMenu() {
    zen_init();
}

// ----- creation -----

ZenMenu* ZenMenu::create(const char* plist, const char* frame, trellis::Ref* target,
                         ZenMenuHandler handler) {
    ZenMenu* button = create(plist, frame, frame, frame, target, handler);
    // The three pictures are separate sprites of the same frame, so shifting the pressed one
    // leaves the normal one in place.
    button->shiftSelectedPicture();
    return button;
}

ZenMenu* ZenMenu::create(const char* plist, const char* normal, const char* selected,
                         const char* disabled, trellis::Ref* target, ZenMenuHandler) {
    // A null name must become "" here, since normal is later the fallback for the other two names
    // and is assigned to a std::string, which may not be given null.
    if (!normal) normal = "";
    // Without a plist the sheet is looked up from the normal frame alone; the other two frames
    // must come from that sheet or be available already.
    const char* sheet = plist && *plist ? plist : zen_get_plist_for_png(normal);
    zen_add_plist(sheet, -1, -1);
    if (!selected) selected = normal;
    if (!disabled) disabled = normal;

    auto* button = new ZenMenu();
    button->autorelease();
    trellis::Sprite* pictures[3] = {};
    const char* names[3] = {normal, selected, disabled};
    for (int i = 0; i < 3; ++i) {
        // The loop goes on after a failure. A missing normal picture leaves pictures[0] null, and
        // setUpItem then makes a button of size zero without an item.
        pictures[i] = trellis::Sprite::createWithSpriteFrameName(names[i]);
        if (pictures[i]) continue;
        zen_msg_gbk("", kMissingFrame, names[i]);
        trellis::Director::instance().end();
    }
    button->setUpItem(pictures[0], pictures[1], pictures[2], target);
    button->normalFrame_ = normal;
    // The normal frame's name decides the placement: with a final "1" the position is derived from
    // the frame, otherwise the button starts at zen_pos_mm(0, 0) and its creator has to move it.
    if (endsWithOne(normal))
        button->setPosition(zen_pos(zen_point_of(normal)));
    else
        button->setPosition(zen_pos_mm(0, 0));
    return button;
}

ZenMenu* ZenMenu::create(const char* text, const char* font, float size, trellis::Ref* target,
                         ZenMenuHandler, trellis::Color3B colour) {
    auto* button = new ZenMenu();
    button->autorelease();
    trellis::LabelSystem* label =
        trellis::LabelSystem::create(text ? text : "", font ? font : "", size);
    trellis::Sprite* pictures[3] = {};
    for (trellis::Sprite*& picture : pictures) {
        // An empty text renders no texture: the button then has no picture to show.
        if (!label->texture()) break;
        picture = trellis::Sprite::createWithTexture(label->texture(), label->textureRect());
        picture->setColor(colour);
    }
    button->setUpItem(pictures[0], pictures[1], pictures[2], target);
    button->setPosition(zen_pos_mm(0, 0));
    button->shiftSelectedPicture();
    return button;
}

void ZenMenu::setUpItem(trellis::Node* normal, trellis::Node* selected, trellis::Node* disabled,
                        trellis::Ref* target) {
    trellis::MenuItemSprite* item = nullptr;
    if (normal) {
        item = trellis::MenuItemSprite::create(
            normal, selected, disabled, [this](trellis::MenuItem* sender) { onClick(sender); });
    }
    handler_ = pending.handler;
    handlerName_ = pending.name ? pending.name : "";
    sourceFile_ = pending.file ? pending.file : "";
    sourceLine_ = pending.line;
    // Emptying the slot keeps this handler from leaking into the next button. A create without a
    // new menu_new_selector yields a button whose click is merely logged.
    pending.handler = nullptr;
    target_ = target;

    setIgnoreAnchorPointForPosition(false);
    if (item) {
        addChild(item);
        const trellis::Size size = item->contentSize();
        setContentSize(size);
        // The item's position is the middle of the button, which has just taken the item's size:
        // an item of 100 × 40 is put at (50, 20).
        item->setPosition(size.width * 0.5f, size.height * 0.5f);
    } else {
        setContentSize({0.f, 0.f});
    }
    // The button has no parent yet while it is being built, so the search for a scroll view is
    // left to isInScrollView.
    inScrollView_ = false;
    scrollViewLookedUp_ = false;
    scrollView_ = nullptr;
}

void ZenMenu::shiftSelectedPicture() {
    if (trellis::MenuItemSprite* item = getMenuItemSprite()) {
        if (trellis::Node* pressed = item->selectedImage())
            pressed->setPosition(pressed->position() + kPressedShift);
    }
}

// The handler was cast to a member of trellis::Ref, so target_ must really be an object of the
// class the handler belongs to.
void ZenMenu::onClick(trellis::MenuItem*) {
    if (!target_ || !handler_) {
        trellis::logErrorf(kLogTag, "a button without a handler was clicked (%s)",
                           handlerName_.c_str());
        return;
    }
    (target_->*handler_)(this);
}

// ----- queries -----

void ZenMenu::setZenMenuPriority(int priority) {
    setTouchPriority(priority);
}

bool ZenMenu::isInScrollView() {
    // The answer is cached even when no view is found. Moving the button to another parent after
    // the first call does not change it.
    if (!scrollViewLookedUp_) {
        for (trellis::Node* p = parent(); p; p = p->parent()) {
            if (auto* view = dynamic_cast<ZenScrollView*>(p)) {
                scrollView_ = view;
                inScrollView_ = true;
                break;
            }
        }
        scrollViewLookedUp_ = true;
    }
    return inScrollView_;
}

// A child that ends up last in the list in place of the item makes this return null, and the three
// sprite getters with it.
trellis::MenuItemSprite* ZenMenu::getMenuItemSprite() const {
    return children().empty() ? nullptr : dynamic_cast<trellis::MenuItemSprite*>(children().back());
}

trellis::Sprite* ZenMenu::getNormalSprite() const {
    trellis::MenuItemSprite* item = getMenuItemSprite();
    return item ? dynamic_cast<trellis::Sprite*>(item->normalImage()) : nullptr;
}

trellis::Sprite* ZenMenu::getSelectedSprite() const {
    trellis::MenuItemSprite* item = getMenuItemSprite();
    return item ? dynamic_cast<trellis::Sprite*>(item->selectedImage()) : nullptr;
}

trellis::Sprite* ZenMenu::getDisabledSprite() const {
    trellis::MenuItemSprite* item = getMenuItemSprite();
    return item ? dynamic_cast<trellis::Sprite*>(item->disabledImage()) : nullptr;
}

trellis::Action* ZenMenu::runAction(trellis::Action* action) {
    return __zenRunAction(this, action, nullptr, 0);
}

// ----- touches -----

void ZenMenu::registerWithTouchDispatcher() {
    trellis::Director::instance().touchDispatcher().addTargetedDelegate(this, touchPriority(),
                                                                        true);
}

// Reads scrollView_ without searching, so isInScrollView must have run before. The window's corner
// and the touch are both brought to world coordinates for the comparison; without a view or
// container the touch counts as inside.
bool ZenMenu::outsideScrollView(const trellis::Touch* touch) const {
    const ZenScrollView* view = scrollView_;
    const trellis::Node* container = view ? view->getContainer() : nullptr;
    if (!container) return false;
    const trellis::Vec2 origin =
        view->parent() ? view->parent()->convertToWorldSpace(view->position()) : view->position();
    const trellis::Rect window(origin, view->getViewSize());
    return !window.contains(
        container->convertToWorldSpace(container->convertTouchToNodeSpace(touch)));
}

bool ZenMenu::onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* event) {
    if (!touch) return false;
    if (isInScrollView() && outsideScrollView(touch)) return false;
    // Refusing a second finger here protects touchId_ and touchStart_ of the press in progress.
    if (tracking_) return false;
    tracking_ = trellis::Menu::onTouchBegan(touch, event);
    if (tracking_) {
        touchId_ = touch->id();
        touchStart_ = touch->location();
    }
    return tracking_;
}

void ZenMenu::onTouchMoved(trellis::Touch* touch, trellis::TouchEvent* event) {
    if (!tracking_ || !touch || touch->id() != touchId_) return;
    if (isInScrollView()) {
        const trellis::Vec2 d = touch->location() - touchStart_;
        // The limit itself still counts as a press: from (100, 100), a move to (130, 100) goes on,
        // while (131, 100) cancels it. With tracking_ off, the later end of this touch returns
        // early and causes no click.
        if (d.x > kScrollViewSlop || d.x < -kScrollViewSlop || d.y > kScrollViewSlop ||
            d.y < -kScrollViewSlop) {
            tracking_ = false;
            trellis::Menu::onTouchCancelled(touch, event);
            return;
        }
    }
    trellis::Menu::onTouchMoved(touch, event);
}

void ZenMenu::onTouchEnded(trellis::Touch* touch, trellis::TouchEvent* event) {
    if (!tracking_ || !touch) return;
    trellis::RefPtr<ZenMenu> keep(this);  // the handler may remove the button
    trellis::Menu::onTouchEnded(touch, event);
    // Cleared after the engine's call, so isTracking() is still true while that call runs; keep
    // makes reading the members here possible even if the button was removed meanwhile.
    if (touch->id() == touchId_) tracking_ = false;
}

void ZenMenu::onTouchCancelled(trellis::Touch* touch, trellis::TouchEvent* event) {
    if (!tracking_ || !touch) return;
    trellis::Menu::onTouchCancelled(touch, event);
    if (touch->id() == touchId_) tracking_ = false;
}
