// Match resolution: removal of the marked fruits, falls past holes, new fruits from above,
// cascades until the board is quiet, the settle step (praise, the unlock chance, input back,
// the end test), and the dead-board test with its reshuffle.
#include <algorithm>
#include <cstdint>

#include "app/PageData.h"
#include "pages/play/Page_play.h"
#include "pages/play/play_pictures.h"
#include "support/zen_datetime.h"
#include "support/zen_random.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/nodes/sprite.h"

using trellis::CallFunc;
using trellis::DelayTime;
using trellis::MoveTo;
using trellis::Sequence;
using trellis::Vec2;

namespace {

// Cascade sounds by the popups of the move so far; more than four all use the last.
constexpr const char* kCascadeSounds[] = {"Cascade1.wav", "Cascade2.wav", "Cascade3.wav",
                                          "Cascade4.wav", "Cascade5.wav"};

// Praise of a settled move by its popups: 3, 4, 5, 6, 7, then anything above 7.
struct Praise {
    const char* picture;
    const char* sound;
};
constexpr Praise kPraise[] = {{"p9-01.png1", "Good .wav"}, {"p9-02.png1", "delic.wav"},
                              {"p9-03.png1", "Fresh.wav"}, {"p9-04.png1", "tasty.wav"},
                              {"p9-05.png1", "fanta.wav"}, {"p9-06.png1", "Excel.wav"}};

// Seconds between looks at the board while a due reshuffle waits for a move to settle.
constexpr float kReshuffleRetry = 0.1f;

// Bits of unlockedItems for the prop-bar items 1 to 6.
constexpr int32_t kLockableItems = 0x7E;

void* cellData(int cell) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(cell));
}

// Reseeds from the clock before a new fruit's kind is drawn, unless the clock has not moved
// since the previous new fruit of the same refill pass: a reseed in the same microsecond would
// repeat the previous draw, and every new fruit of a pass would be the same kind (always so on
// the virtual clock, where a whole pass runs in one instant), making a line of every refill and
// a cascade without end. Draws then go on from the generator's stream, so a pass is as
// repeatable as the clock. lastReseed is the pass's own record (-1 before its first fruit).
void reseedForNewFruit(int64_t& lastReseed) {
    const int64_t now = zen_now();
    if (now == lastReseed) return;
    lastReseed = now;
    zen_srand_now();
}

}  // namespace

void Page_play::RemoveCall() {
    const int n = boardSize;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            if (!isMarked(row, col)) continue;
            const int cell = row * n + col;
            trellis::Node* fruit = fruitAt(cell);
            if (!fruit) continue;
            fruit->runAction(
                Sequence::create({DelayTime::create(0.001f),
                                  CallFunc::create(this, &Page_play::Effect, cellData(cell))}));
        }
    }
}

void Page_play::SerialElimination() {
    firstRefill = true;
    inputEnabled = true;
    for (const _PageScore& entry : scorePopups) {
        scoreGroups += 1;
        showScore(entry);
    }
    scorePopups.clear();
    std::fill(std::begin(effectKind), std::end(effectKind), 0);
    if (!board->CheckEliminateStatus()) return;

    setTouchEnabled(false);
    const int n = boardSize;
    const float h = GetSMallSize().height;
    int64_t lastReseed = -1;
    for (int col = 0; col < n; ++col) {
        for (int row = n - 1; row >= 0; --row) {
            if (!isMarked(row, col)) continue;
            const int cell = row * n + col;
            const Vec2 at = cellCentre(row, col);
            int source = row - 1;
            while (source >= 0 && !isFruit(source, col)) --source;
            trellis::Node* fruit = nullptr;
            if (source >= 0) {
                const int from = source * n + col;
                board->SetBoardTable(row, col, board->cells[source][col].kind);
                specialLevel[cell] = specialLevel[from];
                specialLevel[from] = 1;
                propMark[cell] = propMark[from];
                propMark[from] = 0;
                board->retain(source, col);
                fruit = fruitAt(from);
                if (fruit) fruit->setTag(cell);
            } else {
                int kind;
                if (firstRefill && !pendingProps.empty()) {
                    kind = pendingProps.front();
                    pendingProps.erase(pendingProps.begin());
                    propMark[cell] = kind - 6;
                } else {
                    reseedForNewFruit(lastReseed);
                    kind = zen_rand_int(0, kindCount() - 1);
                    propMark[cell] = 0;
                }
                firstRefill = false;
                board->SetBoardTable(row, col, kind);
                fruit = addFruitSprite(kind, row, col, at + Vec2(0.f, 3 * h));
            }
            if (!fruit) continue;
            fruit->runAction(Sequence::create(
                {MoveTo::create(0.4f, at), CallFunc::create(this, &Page_play::releaseFalling)}));
            retainFalling();
        }
    }
}

void Page_play::retainFalling() {
    fallingCount += 1;
}

void Page_play::releaseFalling() {
    fallingCount -= 1;
    play_pictures::playEffect(scoreGroups >= 1 && scoreGroups <= 4 ? kCascadeSounds[scoreGroups - 1]
                                                                   : kCascadeSounds[4]);
    if (fallingCount != 0) return;

    board->EmptyTag();
    board->EliminateTag();
    if (board->CheckEliminateStatus()) {
        runAction(Sequence::create({
            CallFunc::create(this, &Page_play::addScore),
            DelayTime::create(0.05f),
            CallFunc::create(this, &Page_play::getNowTagCALL),
            DelayTime::create(0.6f),
            CallFunc::create(this, &Page_play::RemoveCall),
            DelayTime::create(0.6f),
            CallFunc::create(this, &Page_play::SerialElimination),
            DelayTime::create(0.6f),
        }));
        return;
    }

    const int32_t unlocked = PageData::intField(PageData::kUnlockedItems);
    if (!bonusPhase && (unlocked & kLockableItems) != kLockableItems) {
        zen_srand_now();
        if (zen_rand_int(0, 50) == 25) showUnlockDialog();
    }
    praise();
    board->EmptyTag();
    setTouchEnabled(true);
    firstRefill = false;
    PassLevel();
}

void Page_play::praise() {
    if (scoreGroups < 3) return;
    const Praise& p = kPraise[std::min(scoreGroups, 8) - 3];
    trellis::Sprite* picture = play_pictures::sprite(p.picture);
    if (picture) {
        picture->setPosition(play_pictures::visibleAt(0.5f, 0.5f));
        addChild(picture, 10);
        picture->runAction(Sequence::create(
            {trellis::FadeTo::create(1.f, 0),
             CallFunc::create(this, &Page_play::Visible, static_cast<void*>(picture))}));
    }
    play_pictures::playEffect(p.sound);
}

void Page_play::check(float /*dt*/) {
    if (board->checkDeathLock() == 1) return;
    trellis::Sprite* notice = play_pictures::sprite("p13-01.png1");
    if (!notice) {
        Refreshboard();
        return;
    }
    notice->setPosition(play_pictures::visibleAt(0.5f, 0.5f));
    notice->setScale((boardSize + 1) / 10.f);
    addChild(notice, 100, kTagDeadNotice);
    notice->runAction(Sequence::create(
        {trellis::FadeTo::create(4.f, 0), CallFunc::create(this, &Page_play::HideElves)}));
}

void Page_play::HideElves() {
    if (trellis::Node* notice = findChildByTag(kTagDeadNotice)) removeChild(notice);
    // A reshuffle on top of a move would give the move's marked cells a second sprite and
    // clear their marks, leaving ghosts that no longer match the board and a line that is never
    // removed: it waits until the move has settled.
    if (!inputEnabled || !isTouchEnabled() || fallingCount > 0) {
        ++reshuffleWaits_;
        runAction(Sequence::create({DelayTime::create(kReshuffleRetry),
                                    CallFunc::create(this, &Page_play::retryReshuffle)}));
        return;
    }
    Refreshboard();
}

void Page_play::retryReshuffle() {
    --reshuffleWaits_;
    HideElves();
}

void Page_play::Refreshboard() {
    const int n = boardSize;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            if (!isFruit(row, col)) continue;
            board->retain(row, col);
            if (trellis::Node* fruit = fruitAt(row * n + col)) boardLayer->removeChild(fruit);
        }
    }
    const int kinds = level() / 30 + 3;
    do {
        board->RandomMap(kinds, true);
    } while (board->checkDeathLock() != 1 || board->Checkboard() != 1);

    const float h = GetSMallSize().height;
    for (int col = 0; col < n; ++col) {
        for (int row = n - 1; row >= 0; --row) {
            if (!isMarked(row, col)) continue;
            const Vec2 at = cellCentre(row, col);
            trellis::Sprite* fruit =
                addFruitSprite(board->cells[row][col].kind, row, col, at + Vec2(0.f, 3 * h));
            if (!fruit) continue;
            fruit->runAction(Sequence::create(
                {MoveTo::create(1.0f, at), CallFunc::create(this, &Page_play::SoundFull)}));
        }
    }
    std::fill(std::begin(specialLevel), std::end(specialLevel), 1);
    std::fill(std::begin(propMark), std::end(propMark), 0);
    std::fill(std::begin(previewMark), std::end(previewMark), 0);
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
            if (isMarked(row, col)) board->release(row, col);
    board->EliminateTag();
    InsertUpgrade();
    Propseliminate();
}

bool Page_play::isWaitingForPlayer() const {
    return inputEnabled && isTouchEnabled() && fallingCount == 0 && runningActionCount() == 0;
}

bool Page_play::isResolving() const {
    return fallingCount > 0 || runningActionCount() > static_cast<size_t>(reshuffleWaits_);
}

void Page_play::getTagCALL() {
    InsertUpgrade();
}

void Page_play::getNowTagCALL() {
    InsertUpgrade();
    Propseliminate();
}

void Page_play::clearTagCALL() {
    Propseliminate();
}

void Page_play::deleteCall() {
    DoubleEliminate();
}
