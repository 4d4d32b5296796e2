/*
 * Settles a passed level and plays its result dialog. init calls SaveMessage first, then builds
 * the labels from the values it leaves, pays the reward into PageData and saves. One timed
 * sequence on the page then calls ACtionFun for the stars and, two seconds later, Acction for the
 * rewards. These steps find their nodes by tag in dialogLayer, so the tags tie the building code
 * to the animation. The current level, its stars and the last score must be in PageData before the
 * page is built.
 */
#include "pages/Page_calculation.h"

#include <string>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "layout/zen_particle_cache.h"
#include "layout/zen_plist.h"
#include "pages/Page_level.h"
#include "pages/dialog_parts.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/layer.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/nodes/sprite.h"

namespace {

using trellis::CallFunc;
using trellis::DelayTime;
using trellis::ScaleTo;
using trellis::Sequence;
using trellis::Vec2;

constexpr const char* kPanel = "p10-01.png1";
constexpr const char* kRibbon = "p10-00.png1";
constexpr const char* kStarBar = "p14-04.png1";
constexpr const char* kInfoPanel = "p14-01.png1";
constexpr const char* kFont = "Yasong64.fnt";
constexpr int kLastLevel = PageData::kLevels;

// The stars in the order they fly in: their tags, start offsets from the star bar, rotations
// and landing offsets, in fractions of the bar's size plus design points.
struct StarPlace {
    // The tag must be the one that the setOp method of the same index looks up, since ACtionFun
    // pairs this table with its own list of show methods.
    int tag;
    // With a bar 300 wide at x 320, the first star starts at 320 + 0 - 30 = 290 and lands at 320 -
    // 100 + 10 = 230.
    float startFw, startDx, startDy;
    float rotation;
    float endFw, endDx, endDy;
};
constexpr StarPlace kStars[3] = {
    {Page_calculation::kTagStar2, 0.f, -30.f, 13.f, 0.f, -1.f / 3, 10.f, -7.f},
    {Page_calculation::kTagStar1, -1.f / 3, 20.f, 37.f, 40.f, 0.f, 0.f, 17.f},
    {Page_calculation::kTagStar3, 1.f / 3, 39.f, 37.f, 32.f, 1.f / 3, -9.f, -7.f},
};

int currentLevel() {
    return PageData::intField(PageData::kCurrentLevel);
}

// The pop the reward labels make once shown.
trellis::Sequence* popSequence(Page_calculation* page, void (Page_calculation::*show)(),
                               float delay) {
    // The show call stands before the scaling, so the whole pop is seen. Four steps of 0.5 s make
    // the pop last 2 s after the delay, ending at normal size.
    return Sequence::create({DelayTime::create(delay), CallFunc::create(page, show),
                             ScaleTo::create(0.5f, 1.3f), ScaleTo::create(0.5f, 0.5f),
                             ScaleTo::create(0.5f, 1.5f), ScaleTo::create(0.5f, 1.f)});
}

}  // namespace

Page_calculation::~Page_calculation() = default;

bool Page_calculation::init() {
    dialog_parts::addBackdrop(this);
    // Has to run before the labels are made: the best score label reads the record it updates, and
    // the reward labels read coinReward and gemReward.
    SaveMessage();

    dialogLayer = trellis::RefPtr<trellis::ColorLayer>(dialog_parts::addVeil(this, 0));
    trellis::ColorLayer* layer = dialogLayer.get();
    const int level = currentLevel();

    trellis::Sprite* panel = dialog_parts::addPicture(layer, kPanel);
    if (!panel) return true;
    trellis::Sprite* ribbon = dialog_parts::addPictureAt(layer, kPanel, panel, kRibbon);
    // Later pictures are placed by a frame name and the node showing that frame, so both fall back
    // to the panel together when the ribbon is missing.
    trellis::Node* ribbonRef = ribbon ? static_cast<trellis::Node*>(ribbon) : panel;
    const char* ribbonFrame = ribbon ? kRibbon : kPanel;
    starBar = trellis::RefPtr<trellis::Sprite>(
        dialog_parts::addPictureAt(layer, ribbonFrame, ribbonRef, kStarBar, 100));
    if (starBar) {
        const Vec2 bar = starBar->position();
        const float w = starBar->contentSize().width;
        // All three stars are created, but transparent. ACtionFun reveals only those earned, so
        // with two stars the last one stays unseen.
        for (const StarPlace& place : kStars) {
            trellis::Sprite* star = dialog_parts::addPicture(layer, "p34-10.png1", 100, place.tag);
            if (!star) continue;
            star->setOpacity(0);
            star->setScale(0.8f);
            star->setRotation(place.rotation);
            star->setPosition(bar.x + place.startFw * w + place.startDx, bar.y + place.startDy);
        }
    }
    dialog_parts::addButtonAt(layer, kPanel, panel, "p10-02.png1", this, &Page_calculation::Close,
                              "Close");
    trellis::Sprite* info = dialog_parts::addPictureAt(layer, ribbonFrame, ribbonRef, kInfoPanel);
    trellis::Sprite* coinIcon =
        dialog_parts::addPictureAt(layer, ribbonFrame, ribbonRef, "p35-08.png1", 1, kTagCoinIcon);
    trellis::Sprite* gemIcon =
        dialog_parts::addPictureAt(layer, ribbonFrame, ribbonRef, "p35-09.png1", 1, kTagGemIcon);
    // Transparent until Acction fades them in; they still have a position, which addReward uses
    // for the labels.
    if (coinIcon) coinIcon->setOpacity(0);
    if (gemIcon) gemIcon->setOpacity(0);

    if (info) {
        const Vec2 i = info->position();
        const trellis::Size is = info->contentSize();
        const auto colour = dialog_parts::kNumberColour;
        dialog_parts::addLabel(layer, std::to_string(level), kFont, colour,
                               Vec2(i.x - is.width / 6, i.y + is.height / 2 - 20), 1,
                               kTagLevelLabel);
        dialog_parts::addLabel(layer, std::to_string(PageData::intField(PageData::kLastScore)),
                               kFont, colour, Vec2(i.x + is.width / 3 - 10, i.y + 5), 1);
        // The offset depends on the label's own height, known only once the label exists, so it is
        // made at the origin and then moved.
        if (trellis::LabelBMFont* best = dialog_parts::addLabel(
                layer, std::to_string(PageData::levelEntry(PageData::kLevelBestScore, level)),
                kFont, colour, Vec2(), 1)) {
            best->setPosition(i.x + is.width / 3 - 10, i.y - best->contentSize().height + 10);
        }
    }

    dialog_parts::addButtonAt(layer, kPanel, panel, "p14-02.png1", this, &Page_calculation::Tryagin,
                              "Tryagin");
    dialog_parts::addButtonAt(layer, kPanel, panel, "p14-03.png1", this,
                              &Page_calculation::NextLevel, "NextLevel");

    // The reward labels wait hidden by their icons; the reward is paid now.
    auto addReward = [&](trellis::Sprite* icon, int amount, int tag) {
        // The label sits one icon width to the right of its icon, or at the panel's position if
        // the icon could not be made.
        Vec2 at = icon ? icon->position() : panel->position();
        if (icon) at.x += icon->contentSize().width;
        if (auto* label = dialog_parts::addLabel(layer, "+ " + std::to_string(amount), kFont,
                                                 dialog_parts::kNumberColour, at, 100, tag))
            label->setVisible(false);
    };
    addReward(coinIcon, coinReward, kTagCoinReward);
    // On a repeated pass the amount is 0, so the sum needs no condition and the label reads "+ 0".
    PageData::intField(PageData::kCoins) += coinReward;
    addReward(gemIcon, gemReward, kTagGemReward);
    PageData::intField(PageData::kGems) += gemReward;
    // The pass and its reward are stored at once: the pages that follow may never save.
    PageData::save();

    // The stars start at 0.5 s and the reward at 2.5 s. With three stars the last one lands at 0.5
    // + 2 + 0.25 = 2.75 s, just after the reward animation has begun.
    runAction(Sequence::create(
        {DelayTime::create(0.5f), CallFunc::create(this, &Page_calculation::ACtionFun),
         DelayTime::create(2.f), CallFunc::create(this, &Page_calculation::Acction),
         CallFunc::create(this, &Page_calculation::EndPassMu)}));
    return true;
}

// A stored best score of 0 marks a level not passed before. A first pass with 3 stars and 5000
// points sets both rewards to 3 and the best to 5000; a later pass with 4000 points pays nothing
// and leaves 5000.
void Page_calculation::SaveMessage() {
    const int level = currentLevel();
    int32_t& best = PageData::levelEntry(PageData::kLevelBestScore, level);
    const int lastScore = PageData::intField(PageData::kLastScore);
    // best refers to the stored entry itself, so this test must come before the line that
    // overwrites it.
    if (best == 0) coinReward = gemReward = PageData::levelEntry(PageData::kLevelStars, level);
    if (best == 0 || best < lastScore) best = lastScore;
    // The last level has no successor, and level + 1 would lie past the level entries.
    if (level >= kLastLevel) return;
    int32_t& nextOpen = PageData::levelEntry(PageData::kLevelUnlocked, level + 1);
    // Only the first opening counts. Replaying an older level finds the next one open and must not
    // raise the highest level again.
    if (nextOpen == 0) {
        nextOpen = 1;
        PageData::intField(PageData::kHighestUnlocked) += 1;
        // The map keeps the new level's button grey while this is set, until its unlock animation
        // has run.
        PageData::byteField(PageData::kNewUnlockPending) = 1;
        PageData::save();
    }
}

void Page_calculation::ACtionFun() {
    const int stars = PageData::levelEntry(PageData::kLevelStars, currentLevel());
    // Ordered like kStars, by flight and not by tag: entry 0 reveals the star tagged 2.
    void (Page_calculation::*const show[3])() = {
        &Page_calculation::setOp1, &Page_calculation::setOp2, &Page_calculation::setOp3};
    if (!starBar) return;
    const Vec2 bar = starBar->position();
    const float w = starBar->contentSize().width;
    // The second bound keeps a stored count above 3 from reading past the tables.
    for (int k = 0; k < stars && k < 3; ++k) {
        const StarPlace& place = kStars[k];
        trellis::Node* star = dialogLayer->childByTag(place.tag);
        if (!star) continue;
        const Vec2 target(bar.x + place.endFw * w + place.endDx, bar.y + place.endDy);
        // Star k waits k seconds, then becomes visible, moves for 0.1 s and grows from 0.8 to full
        // size in 0.15 s. The sound and the sparks come last so that they mark the landing.
        star->runAction(Sequence::create(
            {DelayTime::create(static_cast<float>(k)), CallFunc::create(this, show[k]),
             trellis::MoveTo::create(0.1f, target), ScaleTo::create(0.15f, 1.f),
             CallFunc::create(this, &Page_calculation::StartMusic),
             CallFunc::create(this, &Page_calculation::ACtionFun1, nullptr)}));
    }
}

// node is the star whose sequence made the call. It is a child of dialogLayer, so its position can
// be used directly for the sparks, which go in at order 101, above the stars at 100.
void Page_calculation::ACtionFun1(trellis::Node* node, void* /*tag*/) {
    if (!node || !dialogLayer) return;
    trellis::ParticleSystem* sparks = zen_particle_clone("startss.plist");
    if (!sparks) return;
    sparks->setAutoRemoveOnFinish(true);
    sparks->setPosition(node->position().x, node->position().y + node->contentSize().height / 2);
    dialogLayer->addChild(sparks, 101);
}

// Coins come first, then gems. The coin icon fades in during the first second and its label pops
// from 1 s to 3 s; the gem icon fades from 3 s to 4 s and its label pops from 4 s to 6 s.
void Page_calculation::Acction() {
    trellis::Node* coinIcon = dialogLayer->childByTag(kTagCoinIcon);
    trellis::Node* gemIcon = dialogLayer->childByTag(kTagGemIcon);
    if (coinIcon) coinIcon->runAction(trellis::FadeTo::create(1.f, 255));
    if (trellis::Node* label = dialogLayer->childByTag(kTagCoinReward))
        label->runAction(popSequence(this, &Page_calculation::VisFun, 1.f));
    if (gemIcon)
        gemIcon->runAction(
            Sequence::create({DelayTime::create(3.f), trellis::FadeTo::create(1.f, 255)}));
    if (trellis::Node* label = dialogLayer->childByTag(kTagGemReward))
        label->runAction(popSequence(this, &Page_calculation::VisFun2, 4.f));
    dialog_parts::playEffect("level_up.wav");
}

void Page_calculation::StartMusic() {
    dialog_parts::playEffect("star_1.wav");
}

void Page_calculation::EndPassMu() {
    dialog_parts::playEffect("S_FLUTE.WAV");
}

void Page_calculation::VisFun() {
    if (trellis::Node* label = dialogLayer->childByTag(kTagCoinReward)) label->setVisible(true);
}

void Page_calculation::VisFun2() {
    if (trellis::Node* label = dialogLayer->childByTag(kTagGemReward)) label->setVisible(true);
}

// Called once the star's delay is over and before it moves, so the star is seen flying but not
// waiting at its start.
void Page_calculation::setOp1() {
    if (trellis::Node* star = dialogLayer->childByTag(kTagStar2)) star->setOpacity(255);
}

void Page_calculation::setOp2() {
    if (trellis::Node* star = dialogLayer->childByTag(kTagStar1)) star->setOpacity(255);
}

void Page_calculation::setOp3() {
    if (trellis::Node* star = dialogLayer->childByTag(kTagStar3)) star->setOpacity(255);
}

void Page_calculation::Close(ZenMenu* /*button*/) {
    zen_replace_scene_from_right(Page_level::__scene2(nullptr, 0), 0.5f, 8.f);
}

void Page_calculation::NextLevel(ZenMenu* /*button*/) {
    int32_t& level = PageData::intField(PageData::kCurrentLevel);
    // The level changes before the map scene is requested, because the map's init reads it to
    // place the ring. On the last level it stays as it is.
    if (level < kLastLevel) level += 1;
    zen_replace_scene_from_right(Page_level::__scene2(nullptr, 0), 0.5f, 8.f);
    PageData::save();
}

void Page_calculation::Tryagin(ZenMenu* /*button*/) {
    ZenScene* play = zen_new_page_scene(&Page_play::zen_clone);
    // If a play page is still on the stack, the stack is cut back to it and the new game takes its
    // place, so no old game remains below. Otherwise the new game replaces this page.
    if (__zen_can_pop_to("Page_play")) {
        zen_pop_to_and_replace_from_left("Page_play", play, 0.5f, 8.f);
    } else {
        zen_replace_scene_from_right(play, 0.5f, 8.f);
    }
}

void Page_calculation::onBackKey() {
    zen_try_pop_scene(this);
}
