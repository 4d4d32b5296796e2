#include "pages/Page_level.h"

#include "app/PageData.h"
#include "app/page_factory.h"
#include "pages/Page_help.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenSprite.h"
#include "support/zen_random.h"

bool Page_level::init() {
    addChild(ZenSprite::zencreate(nullptr, 0, nullptr, "p2-02.png"), 0, kTagBackground);
    // The ring that marks a level on the map stands for level 1, at the position area's centre
    // (a frame name without the design suffix).
    menu_new_selector(__FILE__, __LINE__, "playLevel", &Page_level::playLevel);
    addChild(ZenMenu::create(nullptr, "p2 -100.png", this, &Page_level::playLevel), 1, kTagLevel1);
    menu_new_selector(__FILE__, __LINE__, "showHelp", &Page_level::showHelp);
    addChild(ZenMenu::create(nullptr, "p4-01.png1", this, &Page_level::showHelp), 1, kTagHelp);
    return true;
}

void Page_level::playLevel(ZenMenu* button) {
    const int level = button->tag();
    if (PageData::levelEntry(PageData::kLevelStars, level) == 0) {
        zen_srand_now();
        PageData::rollLevelParameters(level);
    }
    PageData::intField(PageData::kCurrentLevel) = level;
    PageData::save();
    zen_replace_scene_from_right(zen_new_page_scene(&Page_play::zen_clone), kPageSlideSeconds,
                                 kPageSlideMargin);
}

void Page_level::showHelp(ZenMenu* /*button*/) {
    zen_replace_scene_from_right(zen_new_page_scene(&Page_help::zen_clone), kPageSlideSeconds,
                                 kPageSlideMargin);
}
