#include "board/Page_boardData.h"

#include <algorithm>

#include "app/rand2.h"
#include "support/zen_diag.h"
#include "support/zen_random.h"

namespace {

using Cell = Page_boardData::Cell;

// Kinds 0 to 5 take part in the possible-move test; prop pieces (7 to 10) do not.
bool takesPart(int kind) {
    return kind >= 0 && kind <= 5;
}

// A line of three or more exists exactly when some three adjacent non-hole cells of a row or a
// column share a kind, and every cell of a counting line lies in such a window of three: so the
// lines are found by visiting those windows. Calls found(a, b, e) for each window, horizontal
// before vertical at each cell in row-major order, until it returns true; returns whether it
// did. Grid is the board's cell array, const or not.
template <class Grid, class Found>
bool scanLineWindows(Grid& cells, int n, Found found) {
    auto sameKind = [](const Cell& a, const Cell& b, const Cell& e) {
        return b.mark != Page_boardData::kHole && e.mark != Page_boardData::kHole &&
               b.kind == a.kind && e.kind == a.kind;
    };
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            auto& a = cells[r][c];
            if (a.mark == Page_boardData::kHole) continue;
            if (c + 2 < n && sameKind(a, cells[r][c + 1], cells[r][c + 2]) &&
                found(a, cells[r][c + 1], cells[r][c + 2]))
                return true;
            if (r + 2 < n && sameKind(a, cells[r + 1][c], cells[r + 2][c]) &&
                found(a, cells[r + 1][c], cells[r + 2][c]))
                return true;
        }
    }
    return false;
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
// exactly the same draws. The draws dominate, so they are taken a whole board at a time, with
// the generator's cursors in registers, and the line test runs on row words in registers: an
// earlier form that stored each kind and read the rows back with wide loads stalled on every
// row (a wide load cannot be forwarded from the narrow stores just before it). Only line-free
// boards are written to the cells and get the move test. Kinds is a template argument for the
// game's kind counts so that the remainder is a multiplication.
template <unsigned Kinds>
void Page_boardData::drawLineFreeBoard() {
    const int n = n_;
    // Nibble c of a row word holds the kind of column c. Kinds are below 8, so adding kLow sets
    // the top bit of exactly the nonzero nibbles of an exclusive or, without a carry between them.
    constexpr uint64_t kLow = 0x7777777777777777u;
    uint64_t windows = 0;  // top bits of the nibbles where a window of three starts
    uint64_t columns = 0;  // top bits of the nibbles of the board's columns
    for (int c = 0; c < n; ++c) columns |= uint64_t{8} << (4 * c);
    for (int c = 0; c + 2 < n; ++c) windows |= uint64_t{8} << (4 * c);
    unsigned draws[kMaxSide * kMaxSide];
    uint64_t rows[kMaxSide];
    for (;;) {
        zen_rand_fill(draws, static_cast<size_t>(n * n));
        for (int i = 0; i < n * n; ++i) draws[i] = (draws[i] & kRand2Mask) % Kinds;
        bool line = false;
        uint64_t up1 = 0, up2 = 0;  // the row words one and two rows up
        for (int r = 0; r < n; ++r) {
            const unsigned* drawn = draws + r * n;
            uint64_t x = 0;
            for (int c = 0; c < n; ++c)
                x |= static_cast<uint64_t>(drawn[c]) << (4 * c);
            rows[r] = x;
            const uint64_t across = (x ^ (x >> 4)) | (x ^ (x >> 8));
            line |= ((across + kLow) & windows) != windows;
            const uint64_t down = (x ^ up1) | (x ^ up2);
            line |= r >= 2 && ((down + kLow) & columns) != columns;
            up2 = up1;
            up1 = x;
        }
        if (line) continue;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                cells[r][c].kind = static_cast<int32_t>((rows[r] >> (4 * c)) & 0xF);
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
        cells[0][rand2() % side].mark = kHole;
        cells[n_ - 1][rand2() % side].mark = kHole;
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

int Page_boardData::Checkboard() const {
    const bool line = scanLineWindows(cells, n_, [](const Cell&, const Cell&, const Cell&) {
        return true;  // the first window settles it
    });
    return line ? 0 : 1;
}

void Page_boardData::EliminateTag() {
    scanLineWindows(cells, n_, [](Cell& a, Cell& b, Cell& e) {
        a.mark = b.mark = e.mark = kMarked;
        return false;  // every window
    });
}

void Page_boardData::EmptyTag() {
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) {
            if (cells[r][c].mark > kFruit) cells[r][c].mark = kFruit;
        }
    }
}

int Page_boardData::CheckEliminateStatus() const {
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) {
            if (cells[r][c].mark > kFruit) return 1;
        }
    }
    return 0;
}

int Page_boardData::getBoardData(int index) const {
    if (index < 0 || index >= n_ * n_) return -1;
    return cells[index / n_][index % n_].kind;
}

int Page_boardData::getRefCount(int row, int col) const {
    return onBoard(row, col) ? cells[row][col].mark : kHole;
}

// Holes outlive every operation after generation, so neither call turns one into a cell.
void Page_boardData::retain(int row, int col) {
    if (onBoard(row, col) && cells[row][col].mark != kHole) cells[row][col].mark = kMarked;
}

void Page_boardData::release(int row, int col) {
    if (onBoard(row, col) && cells[row][col].mark != kHole) cells[row][col].mark = kFruit;
}

void Page_boardData::SetBoardTable(int row, int col, int kind) {
    if (onBoard(row, col)) cells[row][col].kind = kind;
}
