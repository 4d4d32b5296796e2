/*
 * Places the title artwork by its layout data, then shifts the logo and buttons to the edges and
 * animates them back to the places they had. Each button is bound to one handler as it is made,
 * and the handlers keep no state of their own. StartGame replaces the scene with a map made
 * through Page_level::zen_clone, while the other two call a service and leave the title page in
 * place.
 */
#include "pages/Page_main.h"

#include "app/page_factory.h"
#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "pages/Page_level.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenSprite.h"
#include "services/zen_services.h"
#include "trellis/actions/interval_actions.h"

bool Page_main::init() {
    addChild(ZenSprite::zencreate(nullptr, 0, nullptr, "p1-01.png"), 0, kTagBackground);

    ZenSprite* logo = ZenSprite::zencreate(nullptr, 0, nullptr, "p1-02.png1");
    // The design position has to be read before the logo is moved, since setPosition overwrites it
    // and MoveTo needs it as the end point.
    const trellis::Vec2 logoTarget = logo->position();
    logo->setPosition(logoTarget.x, zen_pos_height());
    addChild(logo, 1, kTagLogo);

    // Each button starts on an edge of the position area at its own height and runs to its
    // design position: start and more apps from the left, share from the right.
    struct ButtonSpec {
        const char* frame;
        const char* name;
        void (Page_main::*handler)(ZenMenu*);
        int tag;
        bool fromRight;
    };
    const ButtonSpec buttons[] = {
        {"p1-03.png1", "StartGame", &Page_main::StartGame, kTagStart, false},
        {"p1-04.png1", "Share", &Page_main::Share, kTagShare, true},
        {"p1-05.png1", "MoreApp", &Page_main::MoreApp, kTagMore, false},
    };
    for (const ButtonSpec& spec : buttons) {
        menu_new_selector(__FILE__, __LINE__, spec.name, spec.handler);
        ZenMenu* button = ZenMenu::create(nullptr, spec.frame, this, spec.handler);
        const trellis::Vec2 target = button->position();
        // Just x is shifted to the edge; y is already final, so the button travels in a level
        // line.
        button->setPosition(spec.fromRight ? zen_pos_width() : zen_pos_origin().x, target.y);
        addChild(button, 1, spec.tag);
        button->runAction(trellis::MoveTo::create(kArrivalSeconds, target));
    }
    logo->runAction(trellis::MoveTo::create(kArrivalSeconds, logoTarget));
    return true;
}

void Page_main::StartGame(ZenMenu* /*button*/) {
    zen_replace_scene_from_right(zen_new_page_scene(&Page_level::zen_clone), kPageSlideSeconds,
                                 kPageSlideMargin);
}

void Page_main::Share(ZenMenu* /*button*/) {
    zen_share_screen_gbk("");
}

void Page_main::MoreApp(ZenMenu* /*button*/) {
    zen_show_moreapps();
}

void Page_main::onBackKey() {
    zen_try_pop_scene(this);
}
