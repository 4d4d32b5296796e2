// Level goals, moves and level end: the end test, the labels of coins, gems and score, the
// progress bar, the ice and the page's buttons. Until the level end is built the end test and
// the buttons do nothing; the labels already follow the record and the score.

#include "app/PageData.h"
#include "pages/play/Page_play.h"

void Page_play::PassLevel() {}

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

void Page_play::ModProgress() {}

void Page_play::Randice() {}

void Page_play::goToIndex(ZenMenu* /*button*/) {}

void Page_play::stopGame(ZenMenu* /*button*/) {}

void Page_play::Sound(ZenMenu* /*button*/) {}

void Page_play::Shared(ZenMenu* /*button*/) {}

void Page_play::MoreApp(ZenMenu* /*button*/) {}

void Page_play::showUnlockDialog() {
    ++unlockOffers_;
}
