// Level goals, moves and level end: the end test after every move and every settled board,
// the bonus phase that spends the moves left after a win, the progress bar and its stars, the
// ice of ice levels, the coin, gem and score labels, and the page's buttons (map, pause, sound,
// share, more apps). The result page replaces the play page when a level is won; the
// out-of-moves page is pushed over it when a move is tried with none left.
#include <cstdint>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "pages/Page_Life.h"
#include "pages/Page_Pause.h"
#include "pages/Page_calculation.h"
#include "pages/Page_level.h"
#include "pages/play/Page_play.h"
#include "pages/play/play_pictures.h"
#include "scene/ZenScene.h"
#include "services/zen_ad.h"
#include "services/zen_share.h"
#include "support/zen_random.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/nodes/progress_timer.h"
#include "trellis/nodes/sprite.h"

using trellis::CallFunc;
using trellis::DelayTime;
using trellis::Sequence;

namespace {

constexpr int kGoalScore = 1;
constexpr int kGoalIce = 3;
// Seconds between two ticks of the bonus countdown, by goal.
constexpr float kScoreBonusTick = 0.15f;
constexpr float kIceBonusTick = 0.2f;

int32_t& movesLeft() {
    return PageData::intField(PageData::kMovesLeft);
}

}  // namespace

void Page_play::PassLevel() {
    PageData::intField(PageData::kLastScore) = score;
    const int L = level();
    const int goal = PageData::levelEntry(PageData::kLevelGoal, L);
    bool met = false;
    float tick = 0.f;
    if (goal == kGoalScore) {
        met = score >= PageData::levelEntry(PageData::kLevelTargetScore, L);
        tick = kScoreBonusTick;
    } else if (goal == kGoalIce) {
        met = isIce() == 1;
        tick = kIceBonusTick;
    } else {
        return;  // no other goal is ever met or lost
    }

    if (met && movesLeft() == 0) {
        // The bar follows the score only when a popup has finished, a second after the points
        // were added, while the board settles 0.4 s after they were: bring it up to date, or
        // the level would be recorded with the stars of an older score (0, "never passed").
        ModProgress();
        PageData::intField(PageData::kLastScore) = score;
        PageData::levelEntry(PageData::kLevelStars, L) = stars;
        zen_replace_scene_from_normal(Page_calculation::__scene2(nullptr, 0));
        return;
    }
    if (met) {
        bonusPhase = true;
        schedule(&Page_play::TimeCallFun2, tick);
        endSel();
        return;
    }
    if (movesLeft() == -1) {
        PageData::intField(PageData::kLifeDialogMode) = Page_Life::kModeOutOfMoves;
        zen_push_scene_from_normal(Page_Life::__scene2(nullptr, 0));
    }
}

void Page_play::TimeCallFun2(float /*dt*/) {
    movesLeft() -= 1;
    setLabel(kTagMovesLabel, movesLeft());
    // The countdown starts with at least one move left and ends at 0; "at most 0" also ends a
    // countdown that a move tried with none left (-1) could otherwise run below 0 for ever.
    if (movesLeft() <= 0) unschedule(&Page_play::TimeCallFun2);
}

void Page_play::endSel() {
    inputEnabled = false;
    zen_srand_now();
    const int kind = zen_rand_int(0, (level() - 1) / 30 + 2);
    const int n = boardSize;
    int marked = 0;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            if (isHole(row, col) || board->cells[row][col].kind != kind) continue;
            board->retain(row, col);
            ++marked;
        }
    }
    if (marked == 0) {
        // No fruit of the drawn kind is left: nothing would fall and no settled board would
        // ask for the end test again, so the phase would stop for good. Ask again instead.
        runAction(Sequence::create(
            {DelayTime::create(0.2f), CallFunc::create(this, &Page_play::PassLevel)}));
        return;
    }
    runAction(Sequence::create(
        {DelayTime::create(0.2f), CallFunc::create(this, &Page_play::RemoveCall),
         DelayTime::create(0.4f), CallFunc::create(this, &Page_play::SerialElimination)}));
}

void Page_play::UpdataG() {
    setLabel(kTagCoinsLabel, PageData::intField(PageData::kCoins));
    setLabel(kTagGemsLabel, PageData::intField(PageData::kGems));
}

void Page_play::hidden() {
    if (trellis::Node* popup = boardLayer->findChildByTag(kTagScorePopup))
        boardLayer->removeChild(popup);
    setLabel(kTagScoreLabel, score);
    ModProgress();
}

void Page_play::ModProgress() {
    auto* bar = dynamic_cast<trellis::ProgressTimer*>(
        hudLayer ? hudLayer->findChildByTag(kTagProgressBar) : nullptr);
    if (!bar) return;
    const int target = PageData::levelEntry(PageData::kLevelTargetScore, level());
    // The bar is full at 1.4 x target: the target itself lies at 71.4 %.
    const float extra = static_cast<float>(static_cast<double>(target) * 0.4);
    const float percent =
        static_cast<float>(score) / ((static_cast<float>(target) + extra) / 100.f);
    bar->setPercentage(percent);
    const float q = bar->percentage();
    const int starTags[3] = {kTagStar1, kTagStar2, kTagStar3};
    int reached = 0;
    if (q >= 60.f && q < 80.f)
        reached = 1;
    else if (q >= 80.f && q < 99.f)
        reached = 2;
    else if (q > 99.f)
        reached = 3;
    if (reached == 0) return;  // below 60 %, and exactly 99 %, change nothing
    for (int i = 0; i < reached; ++i)
        if (trellis::Node* icon = hudLayer->findChildByTag(starTags[i])) icon->setVisible(true);
    stars = reached;
    if (!starPending[reached - 1]) return;
    starPending[reached - 1] = false;
    trellis::Node* icon = hudLayer->findChildByTag(starTags[reached - 1]);
    if (trellis::ParticleSystem* burst = trellis::ParticleSystem::create("starts.plist")) {
        burst->setAutoRemoveOnFinish(true);
        if (icon) burst->setPosition(icon->position());
        hudLayer->addChild(burst, 3, kTagEffect);
    }
    play_pictures::playEffect("suduback.wav");
}

void Page_play::Randice() {
    const int n = boardSize;
    zen_srand_now();
    // Both bounds are drawn afresh at every test of their loop.
    for (int a = 0; a < zen_rand_int(n - 3, n - 1); ++a) {
        for (int b = 0; b < zen_rand_int(n - 3, n - 1); ++b) {
            const int row = zen_rand_int(0, n - 1);
            const int col = zen_rand_int(0, n - 1);
            if (isHole(row, col)) continue;
            iceLayers[row * n + col] = zen_rand_int(1, 2);
        }
    }
}

int Page_play::isIce() const {
    const int n = boardSize;
    for (int cell = 0; cell < n * n; ++cell)
        if (iceLayers[cell] > 0) return 0;
    return 1;
}

void Page_play::goToIndex(ZenMenu* /*button*/) {
    zen_replace_scene_from_left(Page_level::__scene2(nullptr, 0), kPageSlideSeconds,
                                kPageSlideMargin);
}

void Page_play::stopGame(ZenMenu* /*button*/) {
    zen_push_scene_from_normal(zen_new_page_scene(&Page_Pause::zen_clone));
}

void Page_play::Sound(ZenMenu* /*button*/) {
    uint8_t& soundOn = PageData::byteField(PageData::kSoundOn);
    if (soundOn) {
        trellis::Node* button = hudLayer->findChildByTag(kTagSoundButton);
        if (auto* mark = play_pictures::sprite("p5-09.png1")) {
            if (button) mark->setPosition(button->position());
            hudLayer->addChild(mark, 11, kTagSoundOffMark);
        }
        soundOn = 0;
    } else {
        if (trellis::Node* mark = hudLayer->findChildByTag(kTagSoundOffMark))
            hudLayer->removeChild(mark);
        // The switch goes on first: the click is the first sound the player hears again.
        soundOn = 1;
        play_pictures::playEffect("touched.wav");
    }
    PageData::save();
}

void Page_play::Shared(ZenMenu* /*button*/) {
    zen_share_screen_utf8("");
}

void Page_play::MoreApp(ZenMenu* /*button*/) {
    zen_show_moreapps();
}

void Page_play::showUnlockDialog() {
    ++unlockOffers_;
}
