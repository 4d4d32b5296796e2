/*
 * Shows one of three dialogs picked by a mode in the saved record, and changes gems, lives and
 * moves in that record as the player chooses. The builder of each mode calls buildFrame first,
 * then hangs its parts on the veil and panel that it leaves in the members. To reach another mode,
 * a handler writes it to the record and then makes a new page, whose init reads it back. The
 * no-lives mode alone runs a timer, and the destructor stores what is left of it.
 */
#include "pages/Page_Life.h"

#include <string>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "layout/zen_plist.h"
#include "pages/Page_calculation.h"
#include "pages/Page_level.h"
#include "pages/Page_store.h"
#include "pages/dialog_parts.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/layer.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/sprite.h"
#include "trellis/services/audio_engine.h"

namespace {

using trellis::Vec2;

constexpr const char* kPanel = "p10-01.png1";
constexpr const char* kNoLivesPanel = "p17-01.png1";
constexpr const char* kRibbon = "p10-00.png1";
constexpr int kMovesPrice = 10;
constexpr int kPassPrice = 30;
constexpr int kMovesBought = 11;  // from -1 (the move tried with none left) to 10
// Item 0, the lives, in the same 1000 + k form that the level intro stores for its shortcuts.
constexpr int kLivesItem = 1000;

// Returns a reference into the record, so callers change the value in place; they call
// PageData::save themselves to keep it.
int32_t& lives() {
    return PageData::intField(PageData::kItemCount);
}

int32_t& gems() {
    return PageData::intField(PageData::kGems);
}

}  // namespace

Page_Life::~Page_Life() {
    // The other modes have no countdown and start no music, so they must leave the saved timer and
    // whatever is playing alone.
    if (!counting_) return;
    PageData::intField(PageData::kLifeTimerSaved) = lifeCountdown;
    trellis::audioEngine().stopBackgroundMusic();
    PageData::save();
}

bool Page_Life::init() {
    // Set before the mode is chosen, because ModifyLife prints this value in its label.
    lifeCountdown = kSecondsPerLife;
    dialog_parts::addBackdrop(this);
    switch (PageData::intField(PageData::kLifeDialogMode)) {
        case kModeOutOfMoves:
            BuyStepS();
            break;
        case kModeLost:
            BuyPass();
            break;
        case kModeNoLives:
            ModifyLife();
            break;
        // An unknown mode leaves the page with its backdrop alone.
        default:
            break;
    }
    return true;
}

void Page_Life::buildFrame(const char* panelFrame) {
    // The page holds a reference to the veil, while panel_ is a plain pointer to the veil's child
    // and is valid only as long as the veil keeps it. It is null when the picture could not be
    // added, so each builder tests it.
    dialogLayer = trellis::RefPtr<trellis::ColorLayer>(dialog_parts::addVeil(this, 10));
    // Only the pointer is kept, so the text must outlive the page; the constants passed here do.
    panelFrame_ = panelFrame;
    panel_ = dialog_parts::addPicture(dialogLayer.get(), panelFrame);
}

void Page_Life::BuyStepS() {
    buildFrame(kPanel);
    if (!panel_) return;
    trellis::Node* layer = dialogLayer.get();
    dialog_parts::addPictureAt(layer, panelFrame_, panel_, kRibbon);
    dialog_parts::addPictureAt(layer, panelFrame_, panel_, "p15-01.png1");
    dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p10-02.png1", this, &Page_Life::EndGame,
                              "EndGame", 1, kTagClose);
    ZenMenu* buy = dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p15-02.png1", this,
                                             &Page_Life::AddStep, "AddStep");
    dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p15-03.png1", this, &Page_Life::EndGame,
                              "EndGame");
    // The price sits on the button, a sixth of its width right of the centre: 40 to the right for
    // a button 240 wide.
    if (buy) {
        dialog_parts::addLabel(
            layer, std::to_string(kMovesPrice), "Yasong64.fnt", dialog_parts::kNumberColour,
            Vec2(buy->position().x + buy->contentSize().width / 6, buy->position().y), 1,
            kTagPrice);
    }
}

void Page_Life::BuyPass() {
    // The life is taken while the dialog is built, before the player chooses anything, so each
    // build of this mode costs one. A count of zero is left as it is.
    if (lives() > 0) {
        lives() -= 1;
        // The timer state is reset only when the last life goes, on the step from 1 to 0.
        if (lives() == 0) PageData::intField(PageData::kLifeTimerState) = 0;
    }
    // Saved before any button can be pressed, so the loss holds whichever way the player leaves.
    PageData::save();

    buildFrame(kPanel);
    if (panel_) {
        trellis::Node* layer = dialogLayer.get();
        dialog_parts::addPictureAt(layer, panelFrame_, panel_, kRibbon);
        trellis::Sprite* plate =
            dialog_parts::addPictureAt(layer, panelFrame_, panel_, "p16-01.png1");
        if (trellis::Sprite* failed =
                dialog_parts::addPictureAt(layer, panelFrame_, panel_, "p16-02.png1"))
            failed->setPosition(failed->position().x + 20, failed->position().y);
        // The two halves of the broken heart fall apart about their lower inner corners.
        if (trellis::Sprite* left =
                dialog_parts::addPictureAt(layer, panelFrame_, panel_, "p16-03.png1")) {
            const Vec2 p = left->position();
            const trellis::Size s = left->contentSize();
            // The anchor moves to the lower right corner so that the turn pivots there. The
            // position must then move by half the size to keep the picture in place: centred at
            // (300, 400) and 80 by 100, it goes to (340, 350).
            left->setAnchorPoint(Vec2(1.f, 0.f));
            left->setPosition(p.x + s.width / 2, p.y - s.height / 2);
            left->runAction(trellis::RotateTo::create(0.5f, -45.f));
        }
        if (trellis::Sprite* right =
                dialog_parts::addPictureAt(layer, panelFrame_, panel_, "p16-04.png1")) {
            const Vec2 p = right->position();
            const trellis::Size s = right->contentSize();
            // Mirrors the left half: the pivot is the lower left corner, and the turn goes the
            // other way.
            right->setAnchorPoint(Vec2(0.f, 0.f));
            right->setPosition(p.x - s.width / 2, p.y - s.height / 2 - 3);
            right->runAction(trellis::RotateTo::create(0.5f, 45.f));
        }
        dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p10-02.png1", this,
                                  &Page_Life::Close, "Close", 1, kTagClose);
        ZenMenu* pass = dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p16-05.png1", this,
                                                  &Page_Life::DirectPass, "DirectPass");
        dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p16-06.png1", this,
                                  &Page_Life::TryGame, "TryGame");
        if (pass) {
            dialog_parts::addLabel(
                layer, std::to_string(kPassPrice), "Yasong32.fnt", dialog_parts::kNumberColour,
                Vec2(pass->position().x + pass->contentSize().width / 5, pass->position().y), 1,
                kTagPrice);
        }
        if (plate) {
            dialog_parts::addLabel(layer,
                                   std::to_string(PageData::intField(PageData::kCurrentLevel)),
                                   "Yasong64.fnt", dialog_parts::kNumberColour,
                                   Vec2(plate->position().x + plate->contentSize().width / 2 + 5,
                                        plate->position().y + plate->contentSize().height / 4),
                                   1, kTagLevelLabel);
        }
    }
    // Outside the panel test, so the sound plays even when the dialog's pictures are missing.
    dialog_parts::playEffect("death.wav");
}

void Page_Life::ModifyLife() {
    buildFrame(kNoLivesPanel);
    // Set whether or not the panel exists, because the timer below is started in both cases and
    // the destructor has to save it and stop the music.
    counting_ = true;
    if (panel_) {
        trellis::Node* layer = dialogLayer.get();
        trellis::Sprite* heart =
            dialog_parts::addPictureAt(layer, panelFrame_, panel_, "p17-02.png1");
        dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p10-02.png1", this,
                                  &Page_Life::Close, "Close", 1, kTagClose);
        dialog_parts::addButtonAt(layer, panelFrame_, panel_, "p17-03.png1", this, &Page_Life::Shop,
                                  "Shop");
        const Vec2 at = heart ? heart->position() : panel_->position();
        dialog_parts::addLabel(layer, std::to_string(lifeCountdown), "Yasong64.fnt",
                               trellis::Color3B{0, 0, 0}, Vec2(at.x, at.y - 5), 1, kTagCountdown);
    }
    schedule(&Page_Life::TimeCall, 1.0f);
    // The sound setting is read once, when the dialog is built.
    if (PageData::byteField(PageData::kSoundOn))
        trellis::audioEngine().playBackgroundMusic("time_warning.wav", true);
}

void Page_Life::TimeCall(float /*dt*/) {
    lifeCountdown -= 1;
    // Starting from 60, the sixtieth tick reaches 0 and resets the count before the label is
    // written, so the player sees 1 followed by 60 and no 0.
    if (lifeCountdown <= 0) {
        // A life every 60 s, but lives regenerate only up to maxLives however long the page
        // stays open; the countdown starts again at 60 in the same tick.
        if (lives() < PageData::intField(PageData::kMaxLives)) {
            lives() += 1;
            PageData::save();
        }
        lifeCountdown = kSecondsPerLife;
    }
    if (!dialogLayer) return;
    // The label is missing when the panel could not be built; the cast then gives null and the
    // count goes on unseen.
    if (auto* label = dynamic_cast<trellis::LabelBMFont*>(dialogLayer->childByTag(kTagCountdown)))
        label->setString(std::to_string(lifeCountdown));
}

void Page_Life::AddStep(ZenMenu* /*button*/) {
    // With too few gems nothing is changed and the dialog stays open for another choice.
    if (gems() < kMovesPrice) {
        dialog_parts::message("not gem please buy.");
        return;
    }
    gems() -= kMovesPrice;
    // Added to the count rather than assigned, so -1 becomes 10.
    PageData::intField(PageData::kMovesLeft) += kMovesBought;
    PageData::save();
    dialog_parts::message("buy success.");
    // The game is still on the stack below, so popping this page resumes it with the new moves.
    __zen_pop_scene(nullptr, 0);
}

void Page_Life::EndGame(ZenMenu* /*button*/) {
    if (PageData::intField(PageData::kMovesLeft) <= 0) {
        // Must be written before the new page is made, because its init picks the dialog from this
        // field. Building that dialog also takes the life.
        PageData::intField(PageData::kLifeDialogMode) = kModeLost;
        zen_replace_scene_from_right(Page_Life::__scene2(nullptr, 0), 0.5f, 8.f);
    } else {
        __zen_pop_scene(nullptr, 0);
    }
}

void Page_Life::DirectPass(ZenMenu* /*button*/) {
    if (gems() < kPassPrice) {
        dialog_parts::message("not gem please buy.");
        return;
    }
    // Only gems are paid here; the life taken by BuyPass is not given back.
    gems() -= kPassPrice;
    // The result page records lastScore: the score of the game being passed, not that of the
    // last game won.
    if (auto* play = dynamic_cast<Page_play*>(__zen_find_scene_in_statck("Page_play")))
        PageData::intField(PageData::kLastScore) = play->score;
    // One save covers both the gems spent and the score that the result page will read.
    PageData::save();
    dialog_parts::message("buy success.");
    zen_replace_scene_from_right(Page_calculation::__scene2(nullptr, 0), 0.5f, 8.f);
}

void Page_Life::TryGame(ZenMenu* /*button*/) {
    // BuyPass has already taken its life by now. A player who came with two has one left and gets
    // a new game; one who came with a single life has none and goes to the countdown.
    if (lives() != 0) {
        zen_pop_to_and_replace_from_left("Page_play", zen_new_page_scene(&Page_play::zen_clone),
                                         0.5f, 8.f);
        return;
    }
    PageData::intField(PageData::kLifeDialogMode) = kModeNoLives;
    // Popping to the play page and replacing it removes the lost game from the stack, so it cannot
    // be resumed from the no-lives page.
    zen_pop_to_and_replace_from_left("Page_play", Page_Life::__scene2(nullptr, 0), 0.5f, 8.f);
}

void Page_Life::Close(ZenMenu* /*button*/) {
    zen_replace_scene_from_left(Page_level::__scene2(nullptr, 0), 0.5f, 8.f);
}

void Page_Life::Shop(ZenMenu* /*button*/) {
    PageData::byteField(PageData::kShopFromDialog) = 1;
    PageData::intField(PageData::kShopFocusItem) = kLivesItem;
    // Both shop fields are set before the save, so the record already names the lives item when
    // the shop is built.
    PageData::save();
    zen_replace_scene_from_normal(zen_new_page_scene(&Page_store::zen_clone));
}

void Page_Life::onBackKey() {
    zen_try_pop_scene(this);
}
