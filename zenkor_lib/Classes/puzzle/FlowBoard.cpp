/*
 * Runs a puzzle on a square grid where paths of adjacent cells join pairs of circles. Cells on a
 * path are chained by prev and next, and each points through topPrev to the circle the path
 * started from; that circle points to itself, and a null topPrev means the cell is free. A touch
 * goes through touch_begin, touch_move and touch_end, which grow, shorten or cut paths with link,
 * clearNext and clearLine. getIsWin and the text picture only read these links, so every change
 * must keep the three pointers consistent.
 */
#include "puzzle/FlowBoard.h"

#include <cstdio>
#include <cstdlib>

#include "support/zen_init.h"

namespace {

// GBK glyphs of the text picture.
constexpr const char* kBlank = "\xA1\xA1";  // full-width space
constexpr const char* kTopLeft = "\xA9\xB0";
constexpr const char* kTopRight = "\xA9\xB4";
constexpr const char* kBottomLeft = "\xA9\xB8";
constexpr const char* kBottomRight = "\xA9\xBC";
constexpr const char* kHorizontal = "\xA9\xA4";
constexpr const char* kVertical = "\xA9\xA6";
constexpr const char* kArrowUp = "\xA1\xFC";
constexpr const char* kArrowDown = "\xA1\xFD";
constexpr const char* kArrowLeft = "\xA1\xFB";
constexpr const char* kArrowRight = "\xA1\xFA";
constexpr const char* kArrowUpLeft = "\xA8\x49";
constexpr const char* kArrowUpRight = "\xA8\x4A";
constexpr const char* kArrowDownRight = "\xA8\x4B";
constexpr const char* kArrowDownLeft = "\xA8\x4C";
constexpr const char* kUnknownColour = "\xA3\xBF";  // full-width "?" for colours above 10

// Centre glyph of a path cell by F (from prev, row) and T (to next, column), both 1 … 4.
constexpr const char* kCentre[4][4] = {
    {kArrowUp, kArrowUpLeft, kArrowUpRight, kArrowUp},
    {kArrowUpLeft, kArrowLeft, kArrowLeft, kArrowDownLeft},
    {kArrowUpRight, kArrowRight, kArrowRight, kArrowDownRight},
    {kArrowDown, kArrowDownLeft, kArrowDownRight, kArrowDown},
};
// Used for the last cell of an unfinished path, indexed by F - 1 because there is no T yet.
constexpr const char* kCentreWithoutNext[4] = {kArrowUp, kArrowLeft, kArrowRight, kArrowDown};

int drawCounter = 0;  // process-wide count of draw() calls

// Direction of travel from cell a to its neighbour b; 0 when they are not 4-adjacent.
int direction(const FlowGrid* a, const FlowGrid* b) {
    // y grows downwards: from (2,3) to (2,2) dy is -1, which is FLOW_UP. The same cell twice or a
    // diagonal step matches no case.
    int dx = b->getX() - a->getX(), dy = b->getY() - a->getY();
    if (dx == 0 && dy == -1) return FLOW_UP;
    if (dx == -1 && dy == 0) return FLOW_LEFT;
    if (dx == 1 && dy == 0) return FLOW_RIGHT;
    if (dx == 0 && dy == 1) return FLOW_DOWN;
    return FLOW_NONE;
}

}  // namespace

// ---- FlowGrid -------------------------------------------------------------------------------

FlowGrid* FlowGrid::cretae(FlowBoard* board, int x, int y) {
    return trellis::makeAutoreleased<FlowGrid>(board, x, y);
}

void FlowGrid::setCircle(FlowCircle* circle) {
    if (circle_.get() == circle) return;
    circle_ = trellis::RefPtr<FlowCircle>(circle);
}

// A path cell has no colour of its own; it borrows that of the circle its path started from. 0
// means a free cell or a circle without a pair.
int FlowGrid::getColor() const {
    if (circle_) return circle_->getColor();
    if (topPrev_ && topPrev_->getCircle()) return topPrev_->getCircle()->getColor();
    return 0;
}

// The edge tests in these four getters matter because findGrid works on a flat index: on a board 5
// wide, (-1,2) would give 9, the cell (4,1) on the row above.
FlowGrid* FlowGrid::getLeft() const {
    return x_ > 0 ? board_->findGrid(x_ - 1, y_) : nullptr;
}
FlowGrid* FlowGrid::getRight() const {
    return x_ + 1 < board_->getWH() ? board_->findGrid(x_ + 1, y_) : nullptr;
}
FlowGrid* FlowGrid::getUp() const {
    return y_ > 0 ? board_->findGrid(x_, y_ - 1) : nullptr;
}
FlowGrid* FlowGrid::getDown() const {
    return y_ + 1 < board_->getWH() ? board_->findGrid(x_, y_ + 1) : nullptr;
}

bool FlowGrid::getIsNearWith(const FlowGrid* other) const {
    return other && direction(this, other) != FLOW_NONE;
}

// Gives the direction of travel into this cell, not the side prev lies on: with prev on the left
// the result is FLOW_RIGHT. A start circle has no prev and yields FLOW_NONE.
int FlowGrid::getArrayFromPrev() const {
    if (!topPrev_ || !prev_) return FLOW_NONE;
    return direction(prev_, this);
}

int FlowGrid::getArrayToNext() const {
    if (!topPrev_ || !next_) return FLOW_NONE;
    return direction(this, next_);
}

// ---- FlowCircle, FlowCirclePair, FlowStep ---------------------------------------------------

FlowCircle* FlowCircle::cretae() {
    return trellis::makeAutoreleased<FlowCircle>();
}

FlowCircle* FlowCircle::another() const {
    if (!pair_) return nullptr;
    return pair_->getOne() == this ? pair_->getTwo() : pair_->getOne();
}

int FlowCircle::getColor() const {
    return pair_ ? pair_->getColor() : 0;
}

FlowCirclePair* FlowCirclePair::cretae() {
    return trellis::makeAutoreleased<FlowCirclePair>();
}

void FlowCirclePair::setOne(FlowCircle* one) {
    if (one_.get() == one) return;
    one_ = trellis::RefPtr<FlowCircle>(one);
}

void FlowCirclePair::setTwo(FlowCircle* two) {
    if (two_.get() == two) return;
    two_ = trellis::RefPtr<FlowCircle>(two);
}

FlowStep* FlowStep::create() {
    return trellis::makeAutoreleased<FlowStep>();
}

// The first flag set wins, in the order up, move, down; with none set the text is empty. The
// longest result, "move" with two 11-character numbers, takes 30 characters and fits the buffer.
std::string FlowStep::description() const {
    const char* kind = isUp_ ? "up" : isMove_ ? "move" : isDown_ ? "down" : nullptr;
    if (!kind) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%s:(%d,%d)", kind, x_, y_);
    return text;
}

// ---- FlowBoard: cells, pairs and path surgery -----------------------------------------------

FlowBoard::FlowBoard(int wh)
    : wh_(wh),
      grids_(trellis::Array::create(static_cast<size_t>(wh > 0 ? wh * wh : 0))),
      pairs_(trellis::Array::create()) {
    // Cells must be added row by row, since findGrid computes their place as x + y * wh: (2,1) on
    // a board 5 wide is item 7.
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < wh; ++x) grids_->items.pushBack(FlowGrid::cretae(this, x, y));
    zen_init();
}

FlowBoard* FlowBoard::create(int wh) {
    return trellis::makeAutoreleased<FlowBoard>(wh);
}

FlowGrid* FlowBoard::findGrid(int x, int y) const {
    return static_cast<FlowGrid*>(grids_->items.at(static_cast<size_t>(x + y * wh_)));
}

// Both cells must lie on the board and differ, because a cell holds one circle and a second
// setCircle replaces the first.
void FlowBoard::addPair(int x1, int y1, int x2, int y2) {
    FlowCirclePair* pair = FlowCirclePair::cretae();
    FlowCircle* one = FlowCircle::cretae();
    FlowCircle* two = FlowCircle::cretae();
    FlowGrid* g1 = findGrid(x1, y1);
    FlowGrid* g2 = findGrid(x2, y2);
    g1->setCircle(one);
    one->setGrid(g1);
    one->setPair(pair);
    g2->setCircle(two);
    two->setGrid(g2);
    two->setPair(pair);
    pair->setOne(one);
    pair->setTwo(two);
    pair->setColor(static_cast<COLOR>(nextColor_++));
    pairs_->items.pushBack(pair);
}

// Cuts the path after cell, which itself stays on it. Each next pointer is read before it is
// cleared, or the walk would stop at the first cell.
void FlowBoard::clearNext(FlowGrid* cell) {
    if (!cell) return;
    FlowGrid* g = cell->getNext();
    cell->setNext(nullptr);
    while (g) {
        FlowGrid* following = g->getNext();
        g->setNext(nullptr);
        g->setPrev(nullptr);
        g->setTopPrev(nullptr);
        g = following;
    }
}

// Unlike clearNext, this takes cell itself off the path too, along with everything before it up to
// the start circle.
void FlowBoard::clearPrev(FlowGrid* cell) {
    if (!cell) return;
    FlowGrid* g = cell->getPrev();
    cell->setPrev(nullptr);
    cell->setTopPrev(nullptr);
    while (g) {
        FlowGrid* earlier = g->getPrev();
        g->setNext(nullptr);
        g->setPrev(nullptr);
        g->setTopPrev(nullptr);
        g = earlier;
    }
}

void FlowBoard::clearLine(FlowGrid* cell) {
    clearNext(cell);
    clearPrev(cell);
}

// cur must be the last cell of its path. g keeps whatever next it had, so a g taken from another
// path has to be cut loose first.
void FlowBoard::link(FlowGrid* cur, FlowGrid* g) {
    cur->setNext(g);
    g->setPrev(cur);
    g->setTopPrev(cur->getTopPrev());
}

// ---- Touches --------------------------------------------------------------------------------

bool FlowBoard::touch_begin(int x, int y) {
    if (!inside(x, y)) return false;
    FlowGrid* cell = findGrid(x, y);
    if (cell->getIsCircle()) {
        clearLine(cell);
        // The pair's path may have been started from the other circle, so that one is cleared as
        // well; a pair never has two half-drawn paths.
        FlowCircle* other = cell->getCircle()->another();
        if (other) clearLine(other->getGrid());
        currentX_ = x;
        currentY_ = y;
        pathStart_ = cell;
        cell->setTopPrev(cell);  // a new, empty path from this circle
        return true;
    }
    if (cell->getTopPrev()) {
        // Picking up a path in the middle drops the cells after the touched one, so drawing
        // resumes from a path's end.
        clearNext(cell);
        currentX_ = x;
        currentY_ = y;
        pathStart_ = cell->getTopPrev();
        return true;
    }
    return false;
}

bool FlowBoard::touch_move(int x, int y) {
    if (!pathStart_ || !inside(x, y)) return false;
    FlowGrid* cur = findGrid(currentX_, currentY_);
    FlowGrid* curTop = cur->getTopPrev();
    FlowGrid* g = findGrid(x, y);
    FlowGrid* gTop = g->getTopPrev();
    if (!cur->getIsNearWith(g)) {
        // A jump back to an earlier cell of the same path backtracks to it.
        if (gTop && gTop == curTop && g != cur) {
            clearNext(g);
            currentX_ = x;
            currentY_ = y;
            return true;
        }
        return false;
    }
    // A completed path takes only moves back along itself.
    if (cur->getIsCircle() && cur != curTop && (!gTop || gTop != curTop)) return false;
    if (g->getIsCircle()) {
        // Only the path's own two circles share its colour; circles of other pairs block the move.
        if (g->getColor() != cur->getColor()) return false;
        if (g == curTop) {
            clearLine(curTop);
            curTop->setTopPrev(curTop);  // back on the start circle: the path is empty again
        } else {
            link(cur, g);
        }
    } else if (!gTop) {
        link(cur, g);
    } else if (gTop == curTop) {
        // The path touches itself, so the loop is dropped: with (1,0), (2,0), (2,1), (1,1) drawn,
        // moving from (1,1) to (1,0) frees the other three cells.
        clearNext(g);
    } else {
        // Crossing another path: cut it just before g, or drop it whole when g is its first
        // cell after the start circle.
        if (g->getTopPrev() == g->getPrev()) {
            // Cutting only after the start circle would leave it alone with topPrev set, and
            // getIsWin would count it as covered.
            clearLine(g);
        } else {
            clearNext(g->getPrev());
        }
        link(cur, g);
    }
    currentX_ = x;
    currentY_ = y;
    return true;
}

bool FlowBoard::touch_end(int x, int y) {
    bool taken = touch_move(x, y);
    // A start circle that was only tapped, or backtracked to, becomes free again. This runs after
    // the final move, which may still add the first link.
    if (pathStart_ && !pathStart_->getNext()) pathStart_->setTopPrev(nullptr);
    pathStart_ = nullptr;
    return taken;
}

bool FlowBoard::getIsWin() const {
    // A win is not reported while a touch is in progress, even if the board is already full.
    if (pathStart_) return false;
    for (auto* item : grids_->items)
        if (!static_cast<FlowGrid*>(item)->getTopPrev()) return false;
    for (auto* item : pairs_->items) {
        auto* pair = static_cast<FlowCirclePair*>(item);
        FlowGrid* a = pair->getOne()->getGrid();
        FlowGrid* b = pair->getTwo()->getGrid();
        FlowGrid* top = a->getTopPrev();
        // Both circles must be on one path that starts at either of them; covering every cell is
        // not enough.
        if (top != b->getTopPrev() || (top != a && top != b)) return false;
    }
    return true;
}

// ---- Text picture ---------------------------------------------------------------------------

std::string FlowBoard::getGridString(const FlowGrid* cell, int column, int line) {
    // A cell is drawn as 5 columns by 3 lines, with columns 1 and 3 as padding. Entering downwards
    // and leaving to the right puts a down arrow in the top edge, a down-right arrow in the centre
    // and a right arrow in the right edge.
    if (!cell || line < 0 || line > 2 || column < 0 || column > 4) return kBlank;
    if (column == 1 || column == 3) return kBlank;
    const int from = cell->getArrayFromPrev();
    const int to = cell->getArrayToNext();
    if (line == 0) {
        if (column == 0) return kTopLeft;
        if (column == 4) return kTopRight;
        return from == FLOW_DOWN ? kArrowDown : to == FLOW_UP ? kArrowUp : kHorizontal;
    }
    if (line == 2) {
        if (column == 0) return kBottomLeft;
        if (column == 4) return kBottomRight;
        return from == FLOW_UP ? kArrowUp : to == FLOW_DOWN ? kArrowDown : kHorizontal;
    }
    if (column == 0)
        return from == FLOW_RIGHT ? kArrowRight : to == FLOW_LEFT ? kArrowLeft : kVertical;
    if (column == 4)
        return from == FLOW_LEFT ? kArrowLeft : to == FLOW_RIGHT ? kArrowRight : kVertical;
    if (cell->getIsCircle()) {
        int colour = cell->getColor();
        // The digit is one less than the colour: colour 1 shows as 0 and colour 10 as 9.
        if (colour < 1 || colour > 10) return kUnknownColour;
        // Full-width digits are A3 B0 … A3 B9 in GBK.
        return std::string{'\xA3', static_cast<char>(0xB0 + colour - 1)};
    }
    if (from < 1 || from > 4) return kBlank;
    if (to < 1 || to > 4) return kCentreWithoutNext[from - 1];
    return kCentre[from - 1][to - 1];
}

std::string FlowBoard::drawString(const char* title) const {
    std::string text = "\n";
    if (title) {
        text += title;
        text += "\n";
    }
    if (pathStart_) {
        text += "TOUCH:x=" + std::to_string(currentX_) + ",y=" + std::to_string(currentY_) + "\n";
    }
    for (int y = 0; y < wh_; ++y) {
        // Cells are cut into three text lines, so a whole board row is written line by line. A
        // board 5 wide gives 25 glyphs per line and 15 lines.
        for (int line = 0; line < 3; ++line) {
            for (int x = 0; x < wh_; ++x)
                for (int column = 0; column < 5; ++column)
                    text += getGridString(findGrid(x, y), column, line);
            text += "\n";
        }
    }
    return text;
}

std::string FlowBoard::draw() const {
    // All boards share the counter, and it is raised before use, so the first picture of the
    // process is titled 1.
    ++drawCounter;
    return drawString(std::to_string(drawCounter).c_str());
}
