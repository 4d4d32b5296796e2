/*
 * Lays the pause dialog over a backdrop and turns its buttons into scene changes. Closing and
 * continuing both pop back to the game waiting beneath, while the other two give that game up,
 * either for a new one or for the lost-level dialog.
 */
#include "pages/Page_Pause.h"

#include "app/PageData.h"
#include "app/page_factory.h"
#include "pages/Page_Life.h"
#include "pages/dialog_parts.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "trellis/core/layer.h"
#include "trellis/nodes/sprite.h"

namespace {
constexpr const char* kPanel = "p10-01.png1";
}

bool Page_Pause::init() {
    dialog_parts::addBackdrop(this);
    trellis::ColorLayer* veil = dialog_parts::addVeil(this, 5);
    trellis::Sprite* panel = dialog_parts::addPicture(veil, kPanel);
    // A missing panel still counts as a built page, only without its pictures and buttons.
    if (!panel) return true;
    dialog_parts::addPictureAt(veil, kPanel, panel, "p10-00.png1");
    dialog_parts::addPictureAt(veil, kPanel, panel, "p12-01.png1");
    dialog_parts::addButtonAt(veil, kPanel, panel, "p10-02.png1", this, &Page_Pause::Close,
                              "Close");
    dialog_parts::addButtonAt(veil, kPanel, panel, "p12-02.png1", this, &Page_Pause::Continue,
                              "Continue", 0, kTagContinue);
    dialog_parts::addButtonAt(veil, kPanel, panel, "p12-03.png1", this, &Page_Pause::Tryagin,
                              "Tryagin", 0, kTagTryAgain);
    dialog_parts::addButtonAt(veil, kPanel, panel, "p12-04.png1", this, &Page_Pause::Endgame,
                              "Endgame", 0, kTagEndGame);
    return true;
}

void Page_Pause::Close(ZenMenu* /*button*/) {
    __zen_pop_scene(nullptr, 0);
}

void Page_Pause::Continue(ZenMenu* /*button*/) {
    __zen_pop_scene(nullptr, 0);
}

void Page_Pause::Tryagin(ZenMenu* /*button*/) {
    // Unwinds the stack to the paused game and puts a new one in its place; a plain pop would
    // resume the old one.
    zen_pop_to_and_replace_from_normal("Page_play", zen_new_page_scene(&Page_play::zen_clone));
}

void Page_Pause::Endgame(ZenMenu* /*button*/) {
    // The new page reads its mode from the record while it is built, so this comes first. That
    // mode takes a life if any is left, which makes ending from the pause cost the same as losing.
    PageData::intField(PageData::kLifeDialogMode) = Page_Life::kModeLost;
    zen_replace_scene_from_right(Page_Life::__scene2(nullptr, 0), 0.5f, 8.f);
}

void Page_Pause::onBackKey() {
    zen_try_pop_scene(this);
}
