#include "board/Page_boardData.h"

#include <algorithm>

#include "app/rand2.h"
#include "support/zen_diag.h"

namespace {

// Kinds 0 to 5 take part in the possible-move test; prop pieces (7 to 10) do not.
bool takesPart(int kind) {
    return kind >= 0 && kind <= 5;
}

}  // namespace

Page_boardData::Page_boardData(int n) : n_(std::clamp(n, kMinSide, kMaxSide)) {}

void Page_boardData::drawKinds(int k) {
    const unsigned kinds = static_cast<unsigned>(std::max(k, 1));
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) cells[r][c].kind = static_cast<int32_t>(rand2() % kinds);
    }
}

void Page_boardData::RandomMap(int k) {
    for (auto& row : cells) {
        for (auto& cell : row) cell = Cell{};
    }
    drawKinds(k);
}

void Page_boardData::RandomMap(int k, bool /*keepMarks*/) {
    drawKinds(k);
}

// Equivalent to "RandomMap(k) until checkDeathLock() and Checkboard() are both 1" and consumes
// exactly the same draws. Most boards of few kinds hold a line within their first rows, so each
// row is tested as soon as it is drawn (no cell is a hole yet, and a line of three lies within
// the rows drawn so far once its last cell is drawn); once a line is found, the rest of that
// board's draws are taken without storing them, and only line-free boards get the move test.
// Rows are drawn whole and tested without branches, so that the draws, which dominate, run
// back to back. Kinds is a template argument for the game's kind counts so that the remainder
// is a multiplication.
template <unsigned Kinds>
void Page_boardData::drawLineFreeBoard() {
    constexpr unsigned kinds = Kinds;
    const int n = n_;
    const int total = n * n;
    for (;;) {
        int drawn = 0;
        bool line = false;
        for (int r = 0; r < n; ++r) {
            Cell* row = cells[r];
            for (int c = 0; c < n; ++c) row[c].kind = static_cast<int32_t>(rand2() % kinds);
            drawn += n;
            unsigned hit = 0;
            for (int c = 2; c < n; ++c) {
                hit |= static_cast<unsigned>(row[c].kind == row[c - 1].kind) &
                       static_cast<unsigned>(row[c].kind == row[c - 2].kind);
            }
            if (r >= 2) {
                const Cell* up1 = cells[r - 1];
                const Cell* up2 = cells[r - 2];
                for (int c = 0; c < n; ++c) {
                    hit |= static_cast<unsigned>(row[c].kind == up1[c].kind) &
                           static_cast<unsigned>(row[c].kind == up2[c].kind);
                }
            }
            if (hit != 0) {
                line = true;
                break;
            }
        }
        if (line) {
            for (; drawn < total; ++drawn) rand2();
            continue;
        }
        if (checkDeathLock() == 1) return;
    }
}

void Page_boardData::Map(int k) {
    if (k < kMinKinds || k > kMaxKinds) {
        const int kinds = std::clamp(k, kMinKinds, kMaxKinds);
        ZENLOG("board: %d fruit kinds asked for; generating with %d", k, kinds);
        k = kinds;
    }
    for (auto& row : cells) {
        for (auto& cell : row) cell = Cell{};
    }
    switch (k) {
        case 3:
            drawLineFreeBoard<3>();
            break;
        case 4:
            drawLineFreeBoard<4>();
            break;
        case 5:
            drawLineFreeBoard<5>();
            break;
        default:  // 6, the only kind count left
            drawLineFreeBoard<6>();
            break;
    }
    Dighole();
}

void Page_boardData::Dighole() {
    const unsigned side = static_cast<unsigned>(n_);
    const unsigned count = rand2() % 3;
    for (unsigned i = 0; i < count; ++i) {
        cells[0][rand2() % side].mark = -1;
        cells[n_ - 1][rand2() % side].mark = -1;
    }
}

void Page_boardData::Swap(int row1, int col1, int row2, int col2) {
    if (!onBoard(row1, col1) || !onBoard(row2, col2)) return;
    std::swap(cells[row1][col1].kind, cells[row2][col2].kind);
}

int Page_boardData::isOK(int row, int col) const {
    if (!onBoard(row, col)) return 0;
    const int n = n_, r = row, c = col;
    auto K = [this](int rr, int cc) { return cells[rr][cc].kind; };
    const bool innerRow = 0 < r && r < n - 1;
    const bool innerCol = 0 < c && c < n - 1;

    // 1. Vertical, the cell between two equal cells of its column, a third beside it.
    if (innerRow) {
        const int d = K(r - 1, c);
        if (takesPart(d) && K(r + 1, c) == d &&
            ((c >= 1 && K(r, c - 1) == d) || (c <= n - 2 && K(r, c + 1) == d)))
            return 1;
    }
    // 2. Vertical, an equal pair below the cell, a third above or beside it.
    if (0 < r && r + 2 <= n - 1 && innerCol) {
        const int d = K(r + 1, c);
        if (takesPart(d) && K(r + 2, c) == d &&
            (K(r - 1, c) == d || K(r, c - 1) == d || K(r, c + 1) == d))
            return 1;
    }
    // 3. Vertical, an equal pair above the cell, a third below or beside it.
    if (1 < r && r < n - 1 && innerCol) {
        const int d = K(r - 2, c);
        if (takesPart(d) && K(r - 1, c) == d &&
            (K(r + 1, c) == d || K(r, c - 1) == d || K(r, c + 1) == d))
            return 1;
    }
    // 4. Horizontal, an equal pair to the right, a third to the left, above or below.
    if (0 < c && c + 2 <= n - 1 && innerRow) {
        const int d = K(r, c + 1);
        if (takesPart(d) && K(r, c + 2) == d &&
            (K(r, c - 1) == d || K(r - 1, c) == d || K(r + 1, c) == d))
            return 1;
    }
    // 5. Horizontal, an equal pair to the left, a third to the right, above or below.
    if (1 < c && c < n - 1 && innerRow) {
        const int d = K(r, c - 1);
        if (takesPart(d) && K(r, c - 2) == d &&
            (K(r, c + 1) == d || K(r - 1, c) == d || K(r + 1, c) == d))
            return 1;
    }
    return 0;
}

int Page_boardData::checkDeathLock() const {
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) {
            if (isOK(r, c) == 1) return 1;
        }
    }
    return 0;
}

// A line of three or more exists exactly when some three adjacent non-hole cells of a row or a
// column share a kind, so both scans below look at windows of three.
int Page_boardData::Checkboard() const {
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) {
            const Cell& a = cells[r][c];
            if (a.mark == -1) continue;
            if (c + 2 < n_) {
                const Cell& b = cells[r][c + 1];
                const Cell& e = cells[r][c + 2];
                if (b.mark != -1 && e.mark != -1 && b.kind == a.kind && e.kind == a.kind) return 0;
            }
            if (r + 2 < n_) {
                const Cell& b = cells[r + 1][c];
                const Cell& e = cells[r + 2][c];
                if (b.mark != -1 && e.mark != -1 && b.kind == a.kind && e.kind == a.kind) return 0;
            }
        }
    }
    return 1;
}

// Every cell of a counting line lies in some window of three equal non-hole cells, and every
// such window lies in a counting line, so marking the windows marks exactly the lines.
void Page_boardData::EliminateTag() {
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) {
            Cell& a = cells[r][c];
            if (a.mark == -1) continue;
            if (c + 2 < n_) {
                Cell& b = cells[r][c + 1];
                Cell& e = cells[r][c + 2];
                if (b.mark != -1 && e.mark != -1 && b.kind == a.kind && e.kind == a.kind)
                    a.mark = b.mark = e.mark = 1;
            }
            if (r + 2 < n_) {
                Cell& b = cells[r + 1][c];
                Cell& e = cells[r + 2][c];
                if (b.mark != -1 && e.mark != -1 && b.kind == a.kind && e.kind == a.kind)
                    a.mark = b.mark = e.mark = 1;
            }
        }
    }
}

void Page_boardData::EmptyTag() {
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) {
            if (cells[r][c].mark > 0) cells[r][c].mark = 0;
        }
    }
}

int Page_boardData::CheckEliminateStatus() const {
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) {
            if (cells[r][c].mark > 0) return 1;
        }
    }
    return 0;
}

int Page_boardData::getBoardData(int index) const {
    if (index < 0 || index >= n_ * n_) return -1;
    return cells[index / n_][index % n_].kind;
}

int Page_boardData::getRefCount(int row, int col) const {
    return onBoard(row, col) ? cells[row][col].mark : -1;
}

// Holes outlive every operation after generation, so neither call turns one into a cell.
void Page_boardData::retain(int row, int col) {
    if (onBoard(row, col) && cells[row][col].mark != -1) cells[row][col].mark = 1;
}

void Page_boardData::release(int row, int col) {
    if (onBoard(row, col) && cells[row][col].mark != -1) cells[row][col].mark = 0;
}

void Page_boardData::SetBoardTable(int row, int col, int kind) {
    if (onBoard(row, col)) cells[row][col].kind = kind;
}
