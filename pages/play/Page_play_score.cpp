// Scoring: one entry for every line of marked cells (its length plus the further cells its
// specials will clear), one for a swap of two specials or of a prop piece, and the floating
// popup that shows an entry and adds its points.
#include <algorithm>
#include <cstdio>

#include "pages/play/Page_play.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/nodes/label.h"

namespace {

constexpr trellis::Color3B kPopupTint{247, 217, 13};

}  // namespace

int Page_play::scanSize() const {
    const int n = boardSize;
    int count = 0;
    for (int cell = 0; cell < n * n; ++cell)
        if (previewMark[cell] == 1) ++count;
    return count;
}

// Previews the patterns of the specials in the line from..to (rows of column fixed when
// vertical, columns of row fixed otherwise) and returns how many further cells they would
// clear. A vertical line's own cells are taken back after each pattern.
int Page_play::previewRun(bool vertical, int fixed, int from, int to) {
    const int n = boardSize;
    previewMode = true;
    for (int m = from; m <= to; ++m) {
        const int row = vertical ? m : fixed, col = vertical ? fixed : m;
        const int cell = row * n + col;
        switch (specialLevel[cell]) {
            case 2:
                if (vertical)
                    PremoveColumn(col);
                else
                    PremoveLine(row);
                break;
            case 3:
                PremoveBomb(cell);
                break;
            case 4:
                PremoveCross(row, col);
                break;
            case 5:
                PremoveCrossSimilar(vertical ? from * n + col : cell);
                break;
            default:
                continue;
        }
        if (vertical && previewMark[cell] == 1) previewMark[cell] = 0;
    }
    previewMode = false;
    for (int m = from; m <= to; ++m) previewMark[vertical ? m * n + fixed : fixed * n + m] = 0;
    return scanSize();
}

void Page_play::addScore() {
    const int n = boardSize;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            std::fill(std::begin(previewMark), std::end(previewMark), 0);
            if (!isMarked(i, j)) continue;

            int top = i, bottom = i;
            while (top > 0 && isMarked(top - 1, j)) --top;
            while (bottom < n - 1 && isMarked(bottom + 1, j)) ++bottom;
            int verticalEntry = -1, v = 0;
            if (bottom - top + 1 >= 3) {
                if (i != top) break;
                const int extra = previewRun(true, j, top, bottom);
                scorePopups.push_back(
                    {(top + (bottom - top) / 2) * n + j, (bottom - top + 1) + extra});
                verticalEntry = static_cast<int>(scorePopups.size()) - 1;
                v = bottom - top;
            }

            int left = j, right = j;
            while (left > 0 && isMarked(i, left - 1)) --left;
            while (right < n - 1 && isMarked(i, right + 1)) ++right;
            if (right - left + 1 >= 3) {
                if (j != left) break;
                const int extra = previewRun(false, i, left, right);
                if (verticalEntry >= 0)
                    scorePopups[verticalEntry] = {i * n + left, extra + v + (right - left)};
                else
                    scorePopups.push_back(
                        {i * n + left + (right - left) / 2, (right - left + 1) + extra});
            }
        }
    }
}

void Page_play::SwapScore() {
    const int n = boardSize;
    const int a = rowA * n + colA, b = rowB * n + colB;
    if (specialLevel[a] == specialLevel[b] && specialLevel[a] >= 2) {
        scorePopups.push_back({a, 2});
        return;
    }
    if ((propMark[a] <= 0 && propMark[b] <= 0) || propMark[a] == propMark[b]) return;
    // A prop piece met something else: the swap pays when the neighbour carries a marker.
    if (propMark[b] != 0) scorePopups.push_back({a, 2});
}

void Page_play::showScore(const _PageScore& entry) {
    const int points = entry.value * scoreFactor * kPointsPerCell;
    char text[24];
    std::snprintf(text, sizeof text, "+%d", points);
    if (trellis::LabelBMFont* popup = trellis::LabelBMFont::create(text, "newfont64.fnt")) {
        popup->setColor(kPopupTint);
        popup->setPosition(cellCentre(entry.cell / boardSize, entry.cell % boardSize));
        boardLayer->addChild(popup, 100, kTagScorePopup);
        popup->runAction(trellis::Sequence::create(
            {trellis::Spawn::create({trellis::FadeTo::create(1.f, 0),
                                     trellis::MoveBy::create(1.f, trellis::Vec2(0.f, 50.f))}),
             trellis::CallFunc::create(this, &Page_play::hidden)}));
    }
    score += points;
}
