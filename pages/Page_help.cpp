/*
 * Shows two help pictures and a back button in one vertical scroll view over a fixed background.
 * init builds everything once, working downwards from the view's height, and the button calls
 * goToIndex, which replaces the page with a new level map. No state is kept besides the child
 * nodes.
 */
#include "pages/Page_help.h"

#include "app/page_factory.h"
#include "layout/zen_layout.h"
#include "pages/Page_level.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "scene/ZenSprite.h"

bool Page_help::init() {
    addChild(ZenSprite::zencreate(nullptr, 0, nullptr, "p34-01.png"), 0, kTagBackground);

    const trellis::Size area = zen_pos_size();
    ZenScrollView* view = ZenScrollView::create(area);
    view->setContentSize({area.width, kColumnHeight});
    view->setDirection(ZenScrollViewDirectionVertical);
    view->setPosition(zen_pos_origin());
    // The content's bottom lies below the view: the top of the column shows first.
    view->setContentOffset({0.f, zen_pos_height() - kColumnHeight}, false);
    addChild(view, 1, kTagScrollView);

    // Pictures are placed by their unscaled sizes from the top of the view downwards.
    const float h = zen_pos_height();
    // Both pictures must exist, as their sizes place everything below them.
    ZenSprite* a = ZenSprite::zencreate(nullptr, 0, nullptr, "p34-02.png1");
    ZenSprite* b = ZenSprite::zencreate(nullptr, 0, nullptr, "p34-03.png1");
    const trellis::Size sa = a->contentSize();
    const trellis::Size sb = b->contentSize();
    a->setPosition(sa.width * 0.5f + 50.f, h);
    // The second picture starts 120 points higher than the first one's full height would put it:
    // with a view height of 960 and a first picture 600 high, y is 480.
    b->setPosition(sb.width * 0.5f + 50.f, h - sa.height + 120.f);
    view->addChild(a);
    view->addChild(b);
    menu_new_selector(__FILE__, __LINE__, "goToIndex", &Page_help::goToIndex);
    ZenMenu* back = ZenMenu::create(nullptr, "p34-04.png1", this, &Page_help::goToIndex);
    back->setPosition(sb.width * 0.5f + 80.f, h - sa.height - sb.height + 240.f);
    view->addChild(back);
    return true;
}

ZenScrollView* Page_help::scrollView() const {
    // The unchecked cast relies on this tag being given only to the scroll view.
    return static_cast<ZenScrollView*>(findChildByTag(kTagScrollView));
}

void Page_help::goToIndex(ZenMenu* /*button*/) {
    zen_replace_scene_from_right(zen_new_page_scene(&Page_level::zen_clone), kPageSlideSeconds,
                                 kPageSlideMargin);
}

void Page_help::onBackKey() {
    zen_try_pop_scene(this);
}
