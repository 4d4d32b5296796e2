/*
 * Builds the dialog shown before a level and leads from it to the game, the map or the shop. The
 * level's parameters must be in the record before GameModel runs, because the dialog reads its
 * scores and goal from there. Item shortcuts pass through isHave, which keeps the tapped tag in
 * chosenItem so that Shop can store it for the shop page.
 */
#include "pages/Page_Initin.h"

#include <cstdio>
#include <string>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "layout/zen_plist.h"
#include "pages/Page_level.h"
#include "pages/Page_store.h"
#include "pages/dialog_parts.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "support/zen_random.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/layer.h"
#include "trellis/nodes/sprite.h"

namespace {

using trellis::Vec2;

constexpr const char* kPanel = "p10-01.png1";
constexpr const char* kStarsPlace = "p11-15.png1";
constexpr const char* kFont = "Yasong64.fnt";
constexpr int kShortcuts = 3;

int currentLevel() {
    return PageData::intField(PageData::kCurrentLevel);
}

bool itemUnlocked(int item) {
    // The shift binds tighter than the mask, so this tests one bit per item: a field of 10 (binary
    // 1010) means items 1 and 3 are unlocked.
    return (PageData::intField(PageData::kUnlockedItems) >> item & 1) != 0;
}

const char* starsPicture(int stars) {
    switch (stars) {
        case 1:
            return "p11-16.png1";
        case 2:
            return "p11-17.png1";
        case 3:
            return "p11-18.png1";
        // No stars, or a count outside 1 to 3, shows the empty picture.
        default:
            return "p11-15.png1";
    }
}

}  // namespace

bool Page_Initin::init() {
    zen_srand_now();
    const int level = currentLevel();
    // A level that already has stars keeps its stored parameters, so playing it again meets the
    // same target and goal.
    if (PageData::levelEntry(PageData::kLevelStars, level) == 0)
        PageData::rollLevelParameters(level);  // saves
    GameModel();
    return true;
}

void Page_Initin::GameModel() {
    using dialog_parts::addPictureAt;
    const int level = currentLevel();
    dialog_parts::addBackdrop(this);
    trellis::ColorLayer* veil = dialog_parts::addVeil(this, 10);

    trellis::Sprite* panel = dialog_parts::addPicture(veil, kPanel);
    // Without the panel there is nothing to place the other parts by, so the dialog stays at its
    // backdrop and veil.
    if (!panel) return;
    addPictureAt(veil, kPanel, panel, "p10-00.png1");
    dialog_parts::addButtonAt(veil, kPanel, panel, "p10-02.png1", this, &Page_Initin::Close,
                              "Close");

    // The stars picture all the numbers stand by.
    trellis::Sprite* stars = dialog_parts::addPicture(
        veil, starsPicture(PageData::levelEntry(PageData::kLevelStars, level)));
    // Whichever stars picture is shown, it takes the place laid out for the empty one.
    if (stars) zen_a_to_b(kPanel, panel, kStarsPlace, stars);
    // If the stars picture is missing, the numbers gather around the panel's position with a size
    // of zero instead of being dropped.
    const Vec2 g = stars ? stars->position() : panel->position();
    const trellis::Size gs = stars ? stars->contentSize() : trellis::Size{};
    // For a stars picture of 200 by 78 at (320, 500), the level number lands at (400, 560).
    dialog_parts::addLabel(veil, std::to_string(level), kFont, dialog_parts::kNumberColour,
                           Vec2(g.x + gs.width / 2 - 20, g.y + gs.height / 1.3f), 1,
                           kTagLevelLabel);
    dialog_parts::addLabel(
        veil, std::to_string(PageData::levelEntry(PageData::kLevelTargetScore, level)), kFont,
        dialog_parts::kNumberColour, Vec2(g.x + gs.width / 2 - 10, g.y - gs.height / 1.3f + 5), 1);
    dialog_parts::addLabel(
        veil, std::to_string(PageData::levelEntry(PageData::kLevelBestScore, level)), kFont,
        dialog_parts::kNumberColour, Vec2(g.x + gs.width / 2 - 10, g.y - gs.height - 30), 1);

    trellis::Sprite* strip = addPictureAt(veil, kPanel, panel, "p11-01.png1");
    addPictureAt(veil, kPanel, panel, "p11-03.png1");

    // Three different bar items of 1 to 6 (item 0, the lives, is never offered).
    zen_srand_now();
    int chosen[kShortcuts] = {};
    for (int m = 0; m < kShortcuts; ++m) {
        int k = 0;
        auto taken = [&](int v) {
            // Only the slots filled so far are compared, so the zeros in the rest of the array do
            // not matter.
            for (int i = 0; i < m; ++i)
                if (chosen[i] == v) return true;
            return false;
        };
        // Draws of 4, 4, 0, 2 fill two slots with 4 and 2. At most two of the six items are taken
        // at any time, so a free one is left to draw.
        do {
            k = zen_rand_int(0, 6);
        } while (k == 0 || taken(k));
        chosen[m] = k;
    }
    if (strip) {
        const Vec2 s = strip->position();
        const trellis::Size ss = strip->contentSize();
        for (int m = 1; m <= kShortcuts; ++m) {
            const int k = chosen[m - 1];
            char frame[24];
            // Items 1 to 6 map to frames "p11-08.png1" to "p11-13.png1".
            std::snprintf(frame, sizeof frame, "p11-%02d.png1", k + 7);
            // No panel is given to place the button by; its position is set below from the strip.
            // The tag carries the item number to isHave.
            ZenMenu* button =
                dialog_parts::addButtonAt(veil, "", nullptr, frame, this, &Page_Initin::isHave,
                                          "isHave", 0, kTagItemButton + k);
            if (!button) continue;
            const trellis::Size b = button->contentSize();
            // With the strip 480 wide at x 320 and buttons 90 wide, the three stand at x 230, 320
            // and 410, one button width apart.
            button->setPosition(s.x - ss.width / 2 + (m + 1) * b.width - b.width / 3,
                                s.y - ss.height / 2 + b.height / 4);
            if (itemUnlocked(k)) continue;
            trellis::Sprite* lock =
                dialog_parts::addPicture(veil, "p29-04.png1", 0, kTagItemLock + k);
            if (!lock) continue;
            // Anchored at its top centre, the lock swings from there like a pendulum, and the
            // position set next is that of its top edge.
            lock->setAnchorPoint(Vec2(0.5f, 1.f));
            lock->setPosition(button->position().x - b.width / 3,
                              button->position().y - b.height / 4);
            lock->runAction(trellis::RepeatForever::create(trellis::Sequence::create(
                {trellis::RotateTo::create(1.5f, 45.f), trellis::RotateTo::create(1.5f, -45.f)})));
        }
    }

    dialog_parts::addButtonAt(veil, kPanel, panel, "p11-02.png1", this, &Page_Initin::Play, "Play");

    // Goal 1 shows the score picture where the ice picture stands; goal 3 the ice picture
    // where the ring stands.
    const int goal = PageData::levelEntry(PageData::kLevelGoal, level);
    // Any other goal adds no picture here.
    if (goal == 1) {
        if (auto* picture = dialog_parts::addPicture(veil, "p11-05.png1"))
            zen_a_to_b(kPanel, panel, "p11-04.png1", picture);
    } else if (goal == 3) {
        if (auto* picture = dialog_parts::addPicture(veil, "p11-04.png1"))
            zen_a_to_b(kPanel, panel, "p11-06.png1", picture);
    }
}

void Page_Initin::Play(ZenMenu* /*button*/) {
    ZenScene* play = zen_new_page_scene(&Page_play::zen_clone);
    // A play page left on the stack is popped to and replaced, so the old game does not stay
    // beneath the new one. Otherwise the intro itself is replaced.
    if (__zen_can_pop_to("Page_play")) {
        zen_pop_to_and_replace_from_normal("Page_play", play);
    } else {
        zen_replace_scene_from_left(play, 0.5f, 8.f);
    }
}

void Page_Initin::Close(ZenMenu* /*button*/) {
    zen_replace_scene_from_normal(Page_level::__scene2(nullptr, 0));
}

void Page_Initin::isHave(ZenMenu* button) {
    chosenItem = button ? button->tag() : 0;
    // The remainder turns the tag back into an item number: 1003 becomes 3.
    if (!itemUnlocked(chosenItem % 1000)) {
        dialog_parts::message("It was locked, keep playing to unlock it.");
        return;
    }
    // The null button tells Shop that the call comes from a shortcut.
    Shop(nullptr);
}

void Page_Initin::Shop(ZenMenu* button) {
    if (!button) {
        PageData::byteField(PageData::kShopFromDialog) = 1;
        // The whole tag is stored, such as 1003, not the bare item number. With a real button both
        // fields keep their earlier values.
        PageData::intField(PageData::kShopFocusItem) = chosenItem;
    }
    PageData::save();
    zen_replace_scene_from_normal(zen_new_page_scene(&Page_store::zen_clone));
}

void Page_Initin::onBackKey() {
    zen_try_pop_scene(this);
}
