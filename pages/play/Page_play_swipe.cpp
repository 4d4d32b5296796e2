// Touch selection and swapping: the touched cell, the swipe into one of its four neighbours,
// the counted move, the exchange on the board and on screen, and the swing-back of a swap that
// made no line. One swipe is one move; there is no tap-to-select.
#include <cstdint>
#include <utility>

#include "app/PageData.h"
#include "pages/play/Page_play.h"
#include "pages/play/play_pictures.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/nodes/sprite.h"
#include "trellis/touch/touch.h"

using trellis::CallFunc;
using trellis::DelayTime;
using trellis::MoveTo;
using trellis::Sequence;
using trellis::Vec2;

namespace {

// Packs a cell index into the pointer-sized argument of CallFunc. The pointer is never followed;
// SwapbtoaFunn casts it back to the same number.
void* tagData(int tag) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(tag));
}

}  // namespace

// Finds the touched cell by testing the point against each cell's rectangle, and stores its row,
// column and centre for onTouchMoved. While inputEnabled is false the touch is refused and nothing
// is recorded.
bool Page_play::onTouchBegan(trellis::Touch* touch, trellis::TouchEvent* /*event*/) {
    if (!inputEnabled) return false;
    const Vec2 p = convertTouchToNodeSpace(touch);
    const trellis::Size cell = GetSMallSize();
    const float w = cell.width, h = cell.height;
    const int n = boardSize;
    // Row 0 is the top row while y grows upwards, so topLeft has the larger y. The centres are
    // widened by half a cell to reach the outer edges: with w = 80 and a first centre at x = 100,
    // the board starts at x = 60.
    const Vec2 topLeft = cellCentre(0, 0), bottomRight = cellCentre(n - 1, n - 1);
    if (p.x < topLeft.x - w / 2 || p.x > bottomRight.x + w / 2 || p.y < bottomRight.y - h / 2 ||
        p.y > topLeft.y + h / 2)
        return true;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const Vec2 c = cellCentre(row, col);
            // Both edges of a cell count as inside and the loops do not stop at a match, so for a
            // point exactly on a shared edge the later cell, to the right or below, is the one
            // kept.
            if (p.x < c.x - w / 2 || p.x > c.x + w / 2 || p.y < c.y - h / 2 || p.y > c.y + h / 2)
                continue;
            rowA = row;
            colA = col;
            posA = c;
            swapStarted = false;
            if (isHole(row, col)) ignoreMove = true;
        }
    }
    return true;
}

void Page_play::onTouchMoved(trellis::Touch* touch, trellis::TouchEvent* /*event*/) {
    if (ignoreMove) {
        ignoreMove = false;
        return;
    }
    // Once a swap has started, the remaining moves of this finger are ignored until onTouchBegan
    // clears the flag. Without this, one long swipe would spend several moves.
    if (swapStarted) return;
    const Vec2 p = convertTouchToNodeSpace(touch);
    const trellis::Size cell = GetSMallSize();
    const float w = cell.width, h = cell.height;
    const int n = boardSize;
    const Vec2 topLeft = cellCentre(0, 0), bottomRight = cellCentre(n - 1, n - 1);
    if (p.x < topLeft.x || p.x > bottomRight.x || p.y < bottomRight.y || p.y > topLeft.y + h / 2)
        return;

    const Vec2 s = posA;
    // The finger must stay level with the start cell in one axis while it enters the next cell in
    // the other. With w = 80 and s.x = 200, right means x from 240 up to 320 and left means 120 up
    // to 160; the inside of a diagonal cell matches nothing.
    const bool rowBand = s.y - 0.5f * h <= p.y && p.y <= s.y + 0.5f * h;
    const bool colBand = s.x - 0.5f * w <= p.x && p.x <= s.x + 0.5f * w;
    struct Direction {
        bool hit;
        int dRow, dCol;
    };
    const Direction directions[4] = {
        {rowBand && s.x - 1.5f * w <= p.x && p.x < s.x - 0.5f * w, 0, -1},   // left
        {rowBand && s.x + 0.5f * w <= p.x && p.x < s.x + 1.5f * w, 0, 1},    // right
        {colBand && s.y + 0.5f * h <= p.y && p.y <= s.y + 1.5f * h, -1, 0},  // up
        {colBand && s.y - 1.5f * h <= p.y && p.y <= s.y - 0.5f * h, 1, 0},   // down
    };
    const Direction* taken = nullptr;
    for (const Direction& d : directions) {
        if (!d.hit) continue;
        const int row = rowA + d.dRow, col = colA + d.dCol;
        // A neighbour beyond the edge of the board is passed over, so such a swipe starts no swap
        // and costs no move.
        if (row < 0 || row >= n || col < 0 || col >= n) continue;
        taken = &d;
        break;
    }
    if (!taken) return;

    swapStarted = true;
    rowB = rowA + taken->dRow;
    colB = colA + taken->dCol;
    // The row is negated because rows count downwards and y upwards: a swipe down has dRow = 1 and
    // gives s.y - h.
    posB = s + Vec2(taken->dCol * w, -taken->dRow * h);
    // This test comes before the move is counted, so a swipe into a hole is free, and clearing
    // swapStarted lets the same finger go on to another neighbour.
    if (isHole(rowB, colB)) {
        swapStarted = false;
        inputEnabled = true;
        return;
    }
    // The reference points into the save record, so the decrement changes the record itself. It
    // happens before the board is checked, and the swing-back in Swap_posCall does not return the
    // move.
    int32_t& movesLeft = PageData::intField(PageData::kMovesLeft);
    movesLeft -= 1;
    setLabel(kTagMovesLabel, movesLeft);
    PassLevel();
    runMoveChain(taken->dCol == -1);
}

// Queues the steps of one move, which run after this call has returned. The first 0.4 s wait
// outlasts the longest swing-back, 0.2 + 0.15 = 0.35 s, so scoring starts with the pieces at rest.
// The swipe's direction changes just one step of the chain.
void Page_play::runMoveChain(bool left) {
    runAction(Sequence::create({
        CallFunc::create(this, &Page_play::Swap_posCall),
        DelayTime::create(0.4f),
        CallFunc::create(this, &Page_play::addScore),
        CallFunc::create(this, &Page_play::SwapScore),
        CallFunc::create(this, left ? &Page_play::getTagCALL : &Page_play::getNowTagCALL),
        CallFunc::create(this, &Page_play::EliminateBuyProps),
        CallFunc::create(this, &Page_play::clearTagCALL),
        CallFunc::create(this, &Page_play::deleteCall),
        CallFunc::create(this, &Page_play::RemoveCall),
        DelayTime::create(0.4f),
        CallFunc::create(this, &Page_play::SerialElimination),
        DelayTime::create(0.4f),
    }));
}

void Page_play::Swap_posCall() {
    scoreGroups = 0;
    inputEnabled = false;
    if (isHole(rowA, colA) || isHole(rowB, colB)) return;
    const int n = boardSize;
    // The flat index row * n + col serves the per-cell arrays and is also the tag of the piece's
    // node: with n = 7, row 2 and column 3 give 17.
    const int a = rowA * n + colA, b = rowB * n + colB;
    // The board and these two arrays must change together, or a piece would lose its special level
    // or effect. propMark is not exchanged here, so the tests below read the marks by cell as they
    // were before the swipe.
    board->Swap(rowA, colA, rowB, colB);
    std::swap(specialLevel[a], specialLevel[b]);
    std::swap(effectKind[a], effectKind[b]);

    // The swap markers, gone after 0.8 s.
    struct Marker {
        const char* picture;
        Vec2 at;
        int tag;
    };
    const Marker markers[3] = {{"p34-05.png1", posA, kTagMarkerA},
                               {"p34-06.png1", posB, kTagMarkerB},
                               {"p34-07.png1", posA + (posB - posA) * 0.5f, kTagMarkerEdge}};
    for (const Marker& m : markers) {
        trellis::Sprite* marker = play_pictures::sprite(m.picture);
        // A picture that cannot be made costs only its marker; the swap itself goes on.
        if (!marker) continue;
        marker->setPosition(m.at);
        marker->setScale(1.f);
        marker->setOpacity(255);
        boardLayer->addChild(marker, 2, m.tag);
        const bool edge = m.tag == kTagMarkerEdge;
        marker->runAction(Sequence::create(
            {trellis::Spawn::create({trellis::ScaleTo::create(0.8f, edge ? 0.05f : 0.1f),
                                     edge ? static_cast<trellis::FiniteTimeAction*>(
                                                trellis::FadeTo::create(0.05f, 100))
                                          : trellis::FadeIn::create(0.1f)}),
             CallFunc::create(this, &Page_play::setVisable)}));
    }

    // Both nodes are looked up before any move retags them, so these pointers still mean the same
    // pieces when the swing-back is queued below.
    trellis::Node* spriteA = fruitAt(a);
    trellis::Node* spriteB = fruitAt(b);
    // True when exactly one of the two cells has mark 4: marks 4 and 0 give true, 4 and 4 give
    // false. In that case a piece moves only if the other cell's mark is 0, and no tag changes.
    const bool pieceFour = (propMark[a] == 4 || propMark[b] == 4) && propMark[a] != propMark[b];
    if (!pieceFour) {
        if (spriteA)
            spriteA->runAction(
                Sequence::create({MoveTo::create(0.15f, posB),
                                  CallFunc::create(this, &Page_play::SwapbtoaFunn, tagData(b))}));
        if (spriteB)
            spriteB->runAction(
                Sequence::create({MoveTo::create(0.15f, posA),
                                  CallFunc::create(this, &Page_play::SwapbtoaFunn, tagData(a))}));
    } else {
        if (propMark[a] == 0 && spriteB) spriteB->runAction(MoveTo::create(0.15f, posA));
        if (propMark[b] == 0 && spriteA) spriteA->runAction(MoveTo::create(0.15f, posB));
    }

    // A result of 1 puts the data back at once, while the pieces are still moving on screen. The
    // visible return is left out for two equal special levels of at least 2, or when either cell
    // has a propMark: levels 2 and 2 skip it, 2 and 3 do not.
    if (board->Checkboard() == 1) {
        board->Swap(rowB, colB, rowA, colA);
        std::swap(specialLevel[a], specialLevel[b]);
        std::swap(effectKind[a], effectKind[b]);
        const bool specialPair = specialLevel[a] == specialLevel[b] && specialLevel[a] >= 2;
        const bool propPiece = propMark[a] >= 1 || propMark[b] >= 1;
        if (!specialPair && !propPiece) {
            if (spriteA)
                spriteA->runAction(Sequence::create(
                    {DelayTime::create(0.2f), MoveTo::create(0.15f, posA),
                     CallFunc::create(this, &Page_play::SwapbtoaFunn, tagData(a))}));
            if (spriteB)
                spriteB->runAction(Sequence::create(
                    {DelayTime::create(0.15f),
                     trellis::Spawn::create({CallFunc::create(this, &Page_play::SoundMunsic),
                                             MoveTo::create(0.15f, posB)}),
                     CallFunc::create(this, &Page_play::SwapbtoaFunn, tagData(b))}));
        }
    }
    board->EliminateTag();
}

// Gives a moved piece the index of the cell it has reached, because fruitAt finds pieces by that
// tag.
void Page_play::SwapbtoaFunn(trellis::Node* node, void* tag) {
    if (node) node->setTag(static_cast<int>(reinterpret_cast<intptr_t>(tag)));
}

// Every marker calls this when its action ends, so the first call removes all the markers it finds
// and later calls must cope with finding none.
void Page_play::setVisable() {
    for (int tag : {kTagMarkerA, kTagMarkerB, kTagMarkerEdge})
        if (trellis::Node* marker = boardLayer->findChildByTag(tag))
            boardLayer->removeChild(marker);
}

trellis::Node* Page_play::fruitAt(int cell) const {
    return boardLayer ? boardLayer->findChildByTag(cell) : nullptr;
}
