/*
 * Models a sliding-bar puzzle: bars on a square board move along their own axis, and the me bar
 * leaves through the exit row at the right edge. Cells and bars point at each other, and both
 * sides must change together, because move counting, drawing and the win test read occupancy from
 * the cells. A 19-letter string encodes a 6 × 6 position. Levels are comma-separated chains of
 * such strings: the first is the start position, and comparing each with the next yields the
 * recorded solution as tips.
 */
#include "puzzle/UnblockBoard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/zen_data.h"
#include "support/zen_diag.h"
#include "support/zen_hooks.h"
#include "support/zen_init.h"
#include "support/zen_string.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kLetters = 26;
constexpr int kStringSize = 6;     // board strings describe 6 × 6 boards …
constexpr int kStringExitRow = 2;  // … with the exit in row 2
// One letter for the me bar's column plus 3 row pairs × 6 columns = 19.
constexpr size_t kStringLetters = 19;

// GBK glyphs of the text picture.
constexpr const char* kBlank = "\xA1\xA1";
constexpr const char* kMe = "\xB9\xFA";         // 国
constexpr const char* kCorner = "\xBD\xC7";     // 角
constexpr const char* kWall = "\xBF\xDA";       // 口
constexpr const char* kLeftEnd = "\xA3\xBC";    // ＜
constexpr const char* kRightEnd = "\xA3\xBE";   // ＞
constexpr const char* kTopEnd = "\xA1\xC4";     // ∧
constexpr const char* kBottomEnd = "\xA1\xC5";  // ∨
constexpr const char* kMiddle = "\xD6\xD0";     // 中

// Bar codes of the board string: 0 no head, 1 / 2 horizontal of length 2 / 3, 3 / 4 vertical.
int barCode(const UnblockBar* bar) {
    return (bar->getIsHorizontal() ? 1 : 3) + (bar->getGridCount() == 3 ? 1 : 0);
}

// The largest value a row pair can give is 5 × 4 + 4 + 1 = 25, which is Z. Anything outside the
// alphabet becomes '?', which create refuses when it reads the string back.
char letterAt(int index) {
    return index >= 0 && index < kLetters ? kAlphabet[index] : '?';
}

// Which of grid1 … grid3 of bar the cell is: 1 … 3, or 0.
int cellPosition(const UnblockBar* bar, const UnblockGrid* cell) {
    if (!bar || !cell) return 0;
    if (bar->getGrid1() == cell) return 1;
    if (bar->getGrid2() == cell) return 2;
    if (bar->getGrid3() == cell) return 3;
    return 0;
}

bool sameBar(const UnblockBar* a, const UnblockBar* b) {
    // The bars may belong to different boards, so their cells are compared by coordinates and not
    // by pointer. A missing bar or a bar without a head matches nothing.
    return a && b && a->getGrid1() && b->getGrid1() &&
           a->getGrid1()->getX() == b->getGrid1()->getX() &&
           a->getGrid1()->getY() == b->getGrid1()->getY() &&
           a->getIsHorizontal() == b->getIsHorizontal() && a->getIsMe() == b->getIsMe() &&
           a->getGridCount() == b->getGridCount();
}

// The bars of board that have no exact counterpart in other (at most two are collected).
std::vector<UnblockBar*> barsWithoutCounterpart(const UnblockBoard* board,
                                                const UnblockBoard* other) {
    std::vector<UnblockBar*> lonely;
    for (auto* item : board->getBars()->items) {
        auto* bar = static_cast<UnblockBar*>(item);
        UnblockGrid* head = bar->getGrid1();
        // The lookup goes by head position: a moved bar finds an empty cell or some other bar
        // there, and sameBar then rejects it.
        UnblockBar* counterpart = head ? other->getBar(head->getX(), head->getY()) : nullptr;
        if (!sameBar(bar, counterpart)) {
            lonely.push_back(bar);
            // generateTips only asks whether exactly one bar differs, so a second one settles the
            // answer.
            if (lonely.size() > 1) break;
        }
    }
    return lonely;
}

// The level text "unblock.bin", read on first use and kept for the process.
std::unique_ptr<unsigned char[]> levelText;
bool levelTextTried = false;  // a missing pack is reported once, not on every call

// levelTextTried stays set, so a lookup after this hook has run finds no text and does not read
// the pack again.
void freeLevelText(void*) {
    levelText.reset();
}

// The comma-separated board strings of level n; empty (with a log line) when absent.
std::string findLevelText(int level) {
    if (!levelText && !levelTextTried) {
        levelTextTried = true;
        size_t length = 0;
        levelText = zen_bin_load("unblock.bin", &length);
        if (!levelText) {
            ZENLOG("unblock.bin cannot be read");
            return {};
        }
        zen_atexit(freeLevelText, nullptr);
    }
    if (!levelText) return {};
    // The cast relies on zen_bin_load ending the bytes with a zero; the search treats the pack as
    // a C string.
    return __zen_unblock_level_text(reinterpret_cast<const char*>(levelText.get()), level);
}

}  // namespace

// ---- UnblockGrid ----------------------------------------------------------------------------

UnblockGrid* UnblockGrid::create(UnblockBoard* board, int x, int y) {
    return trellis::makeAutoreleased<UnblockGrid>(board, x, y);
}

std::string UnblockGrid::toString() const {
    char text[64];
    std::snprintf(text, sizeof text, "UnblockGrid(x=%d, y=%d)", x_, y_);
    return text;
}

// ---- UnblockBar -----------------------------------------------------------------------------

UnblockBar* UnblockBar::create(UnblockBoard* board, bool horizontal, int length, bool isMe) {
    return trellis::makeAutoreleased<UnblockBar>(board, horizontal, length, isMe);
}

void UnblockBar::takeOff() {
    // Null entries are normal: the third cell of a bar of length 2, and the tail of a me bar whose
    // head stands in the last column.
    for (UnblockGrid* g : {grid1_, grid2_, grid3_})
        if (g) g->setBar(nullptr);
}

void UnblockBar::putOn() {
    for (UnblockGrid* g : {grid1_, grid2_, grid3_})
        if (g) g->setBar(this);
}

// Counts the free steps in one direction by testing the whole bar at each successive head position
// until one fails. Returns 0 for a bar without a head or for a direction across its axis.
int UnblockBar::countSteps(int dx, int dy) {
    if (!grid1_ || (horizontal_ ? dy != 0 : dx != 0)) return 0;
    const int x1 = grid1_->getX(), y1 = grid1_->getY(), wh = board_->getWH();
    // The bar must leave its cells first, or canAddBar would find the bar itself in the way. putOn
    // below restores them, so the count leaves the position unchanged.
    takeOff();
    int count = 0;
    for (int n = 1;; ++n) {
        const int x = x1 + dx * n, y = y1 + dy * n;
        if (x < 0 || y < 0 || x >= wh || y >= wh) break;
        // Vertical bars pass their own is-me flag; horizontal ones test as ordinary bars.
        if (!board_->canAddBar(x, y, horizontal_, count_, horizontal_ ? false : isMe_)) break;
        count = n;
    }
    // The me bar that reaches the column before the last takes one step more: its head goes to
    // the last column and its tail out through the exit.
    if (isMe_ && dx > 0 && x1 + count == wh - 2) ++count;
    // Must run before checkStatus and the return, so that the cells name this bar again.
    putOn();
    board_->checkStatus();
    return count;
}

int UnblockBar::getLeftStep() {
    return countSteps(-1, 0);
}
int UnblockBar::getRightStep() {
    return countSteps(1, 0);
}
int UnblockBar::getUpStep() {
    return countSteps(0, -1);
}
int UnblockBar::getDownStep() {
    return countSteps(0, 1);
}

// Moves the bar by re-pointing its cells from a new head position. Only the head is checked
// against the board, and other bars are not looked at, so callers pass a distance no greater than
// the matching step count; a longer one would overwrite the cells of bars in the way.
void UnblockBar::moveHeadTo(int x, int y) {
    if (!board_->getGrid(x, y)) {
        ZENLOG("unblock bar move to (%d,%d) leaves the board; refused", x, y);
        return;
    }
    // The old cells are released while grid1_ to grid3_ still name them; after the reassignment
    // they could no longer be reached and would keep pointing at this bar.
    takeOff();
    const int dx = horizontal_ ? 1 : 0, dy = horizontal_ ? 0 : 1;
    grid1_ = board_->getGrid(x, y);
    // Null when the me bar's head is in the last column, as getGrid gives null outside the board;
    // putOn then skips the tail.
    grid2_ = board_->getGrid(x + dx, y + dy);
    if (count_ == 3) grid3_ = board_->getGrid(x + 2 * dx, y + 2 * dy);
    putOn();
    board_->checkStatus();
}

void UnblockBar::stepLeft(int n) {
    if (grid1_) moveHeadTo(grid1_->getX() - n, grid1_->getY());
}
void UnblockBar::stepRight(int n) {
    if (grid1_) moveHeadTo(grid1_->getX() + n, grid1_->getY());
}
void UnblockBar::stepUp(int n) {
    if (grid1_) moveHeadTo(grid1_->getX(), grid1_->getY() - n);
}
void UnblockBar::stepDown(int n) {
    if (grid1_) moveHeadTo(grid1_->getX(), grid1_->getY() + n);
}

std::string UnblockBar::toString() const {
    char text[96];
    std::snprintf(text, sizeof text, "UnblockBar(x=%d,y=%d,h=%s,me=%s)",
                  grid1_ ? grid1_->getX() : -1, grid1_ ? grid1_->getY() : -1,
                  horizontal_ ? "true" : "false", isMe_ ? "true" : "false");
    return text;
}

// ---- UnblockTips ----------------------------------------------------------------------------

UnblockTips* UnblockTips::create(UNBLOCK_TIPS_ARRAY array, int x, int y, int step) {
    UnblockTips* tip = trellis::makeAutoreleased<UnblockTips>();
    tip->array_ = array;
    tip->x_ = x;
    tip->y_ = y;
    tip->step_ = step;
    return tip;
}

UnblockTips::~UnblockTips() {
    if (snapshot_) snapshot_->release();
}

UnblockBoard* UnblockTips::getBoardSnapShot() const {
    return snapshot_;
}

void UnblockTips::setBoardSnapShot(UnblockBoard* board) {
    if (board == snapshot_) return;
    // The new board is retained before the old one is released, so that release cannot destroy the
    // board about to be stored.
    if (board) board->retain();
    if (snapshot_) snapshot_->release();
    snapshot_ = board;
}

std::string UnblockTips::toString() const {
    static const char* const kNames[] = {"unknow", "left", "right", "up", "down"};
    const char* name = array_ >= 0 && array_ <= 4 ? kNames[array_] : kNames[0];
    char text[96];
    std::snprintf(text, sizeof text, "UnblockTips(array=%s,x=%d,y=%d,step=%d)", name, x_, y_,
                  step_);
    return text;
}

// ---- UnblockBoard ---------------------------------------------------------------------------

UnblockBoard::UnblockBoard(int wh, int exitRow)
    : wh_(wh),
      exitRow_(exitRow),
      bars_(trellis::Array::create()),
      grids_(trellis::Array::create(static_cast<size_t>(wh > 0 ? wh * wh : 0))) {
    // Row by row, x fastest: getGrid depends on this order for its index x + y × wh.
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < wh; ++x) grids_->items.pushBack(UnblockGrid::create(this, x, y));
    zen_init();
}

// The unnamed third argument has no effect.
UnblockBoard* UnblockBoard::create(int wh, int exitRow, int) {
    return trellis::makeAutoreleased<UnblockBoard>(wh, exitRow);
}

UnblockBoard* UnblockBoard::create(const std::string& boardString) {
    // Letters after the nineteenth are ignored.
    if (boardString.size() < kStringLetters) {
        ZENLOG("unblock board string \"%s\" has fewer than 19 letters", boardString.c_str());
        return nullptr;
    }
    // Check every letter before building anything.
    int codes[kStringSize][kStringSize] = {};  // [y][x]
    // The first letter is the me bar's head column, A to F. F puts the head in the last column
    // with the tail already outside, which is a solved position.
    const int me = boardString[0] - 'A';
    bool valid = me >= 0 && me < kStringSize;
    for (int g = 0; g < 3 && valid; ++g) {
        for (int j = 0; j < kStringSize && valid; ++j) {
            const char letter = boardString[static_cast<size_t>(1 + g * kStringSize + j)];
            // Each letter covers two cells, one above the other, as 5 × upper code + lower code +
            // a parity of 0 or 1. H in column 1 of the first pair is 7 − 1 = 6, so 6 / 5 = 1 and 6
            // % 5 = 1: a horizontal bar of length 2 starts in both rows.
            const int d = letter - 'A' - (j + 2 * g) % 2;
            // Rejects a negative remainder, such as A in an odd column, and an upper code of 5,
            // such as Z in an even column (25 / 5).
            valid = letter >= 'A' && letter <= 'Z' && d >= 0 && d / 5 <= 4;
            if (valid) {
                codes[2 * g][j] = d / 5;
                codes[2 * g + 1][j] = d % 5;
            }
        }
    }
    if (!valid) {
        ZENLOG("unblock board string \"%s\" holds a letter that gives no bar", boardString.c_str());
        return nullptr;
    }
    // Letters can name bars that overlap or stick out past the edge; such a board would break
    // the rule that a cell's bar lists the cell, so the string is refused as a whole.
    UnblockBoard* board = create(kStringSize, kStringExitRow, 0);
    // The me bar goes on first, so the canAddBar test below also catches bars that overlap it.
    board->addBar(me, kStringExitRow, true, 2, true);
    for (int g = 0; g < 3; ++g)
        for (int j = 0; j < kStringSize; ++j)
            for (int r = 0; r < 2; ++r) {
                const int code = codes[2 * g + r][j];
                if (!code) continue;
                const int y = 2 * g + r, length = code == 2 || code == 4 ? 3 : 2;
                const bool horizontal = code <= 2;
                if (!board->canAddBar(j, y, horizontal, length, false)) {
                    ZENLOG(
                        "unblock board string \"%s\": the bar at (%d,%d) overlaps another or "
                        "sticks out of the board",
                        boardString.c_str(), j, y);
                    // The half-built board is autoreleased, so nothing has to be freed here.
                    return nullptr;
                }
                board->addBar(j, y, horizontal, length, false);
            }
    return board;
}

UnblockGrid* UnblockBoard::getGrid(int x, int y) const {
    if (x < 0 || y < 0 || x >= wh_ || y >= wh_) return nullptr;
    return static_cast<UnblockGrid*>(grids_->items.at(static_cast<size_t>(x + y * wh_)));
}

UnblockBar* UnblockBoard::getBar(int x, int y) const {
    UnblockGrid* g = getGrid(x, y);
    return g ? g->getBar() : nullptr;
}

// Tests whether a bar would fit with its head at (x, y), without changing the board. Only the
// coordinate along the bar is checked against the edges, so callers supply a row (horizontal) or
// column (vertical) that lies on the board.
bool UnblockBoard::canAddBar(int x, int y, bool horizontal, int length, bool isMe) const {
    if (horizontal) {
        // A board takes one me bar; one that has no head cell does not count.
        if (isMe && me_ && me_->getGrid1()) return false;
        // The me bar may stick out by one cell: with wh 6 and length 2, head column 5 gives 7 ≤ 7,
        // while an ordinary bar stops at column 4.
        if (x < 0 || x + length > (isMe ? wh_ + 1 : wh_)) return false;
        for (int i = 0; i < length; ++i) {
            if (isMe && x + i == wh_) continue;  // the exit: outside the board
            if (getBar(x + i, y)) return false;
        }
        return true;
    }
    if (y < 0 || y + length > wh_) return false;
    for (int i = 0; i < length; ++i)
        if (getBar(x, y + i)) return false;
    return true;
}

// Places the bar without looking for overlaps, so callers test with canAddBar first. Only a head
// outside the board is refused.
void UnblockBoard::addBar(int x, int y, bool horizontal, int length, bool isMe) {
    UnblockGrid* head = getGrid(x, y);
    if (!head) {
        ZENLOG("unblock bar head (%d,%d) lies outside the board; not added", x, y);
        return;
    }
    UnblockBar* bar = UnblockBar::create(this, horizontal, length, isMe);
    const int dx = horizontal ? 1 : 0, dy = horizontal ? 0 : 1;
    bar->setGrid1(head);
    if (length > 1) bar->setGrid2(getGrid(x + dx, y + dy));
    if (length == 3) bar->setGrid3(getGrid(x + 2 * dx, y + 2 * dy));
    for (UnblockGrid* g : {bar->getGrid1(), bar->getGrid2(), bar->getGrid3()})
        if (g) g->setBar(bar);
    bars_->items.pushBack(bar);
    if (isMe) me_ = bar;
}

bool UnblockBoard::getIsWin() const {
    if (!me_ || !me_->getGrid1()) return false;
    // The head must be in the last column and the cell to its left empty. On a 6 × 6 board that
    // means head column 5 and nothing on (4, exit row).
    return me_->getGrid1()->getX() + 1 == wh_ && !getBar(wh_ - 2, exitRow_);
}

std::string UnblockBoard::getIdString() const {
    std::string text(1, me_ && me_->getGrid1() ? letterAt(me_->getGrid1()->getX()) : 'A');
    auto headCode = [this](int x, int y) {
        UnblockGrid* cell = getGrid(x, y);
        UnblockBar* bar = cell ? cell->getBar() : nullptr;
        // Only head cells give a code, so a bar is written once however many cells it covers. The
        // me bar is left out because the first letter already stands for it.
        if (!bar || bar->getIsMe() || bar->getGrid1() != cell) return 0;
        return barCode(bar);
    };
    for (int upper = 0; upper < wh_; upper += 2)
        for (int j = 0; j < wh_; ++j)
            text += letterAt(5 * headCode(j, upper) + headCode(j, upper + 1) + (j + upper) % 2);
    return text;
}

UnblockBoard* UnblockBoard::clone() const {
    // The copy passes through the board string, so it is always a 6 × 6 board with the exit in row
    // 2.
    return create(getIdString());
}

bool UnblockBoard::isEqual(const UnblockBoard* other) const {
    if (other == this) return true;
    if (!other || other->wh_ != wh_ || other->bars_->items.size() != bars_->items.size())
        return false;
    for (int y = 0; y < wh_; ++y)
        for (int x = 0; x < wh_; ++x) {
            UnblockGrid* cell = getGrid(x, y);
            UnblockBar* bar = cell->getBar();
            // Cells empty here are not compared with the other board; the equal bar count checked
            // above guards against extra bars there. The exit row takes no part in the comparison.
            if (!bar) continue;
            UnblockGrid* otherCell = other->getGrid(x, y);
            UnblockBar* otherBar = otherCell->getBar();
            if (!sameBar(bar, otherBar)) return false;
            if (cellPosition(bar, cell) != cellPosition(otherBar, otherCell)) return false;
        }
    return true;
}

std::string UnblockBoard::toString() const {
    std::string text = "\n";
    const bool meOut = me_ && me_->getGrid1() && me_->getGrid1()->getX() + 1 == wh_;
    for (int y = -1; y <= wh_; ++y) {
        for (int x = -1; x <= wh_; ++x) {
            const bool borderX = x == -1 || x == wh_, borderY = y == -1 || y == wh_;
            // Tested before the border, because the exit is itself a border cell and would
            // otherwise be drawn as wall. It shows the me bar's tail once the head is in the last
            // column.
            if (x == wh_ && y == exitRow_) {
                text += meOut ? kMe : kBlank;
            } else if (borderX || borderY) {
                text += borderX && borderY ? kCorner : kWall;
            } else {
                UnblockGrid* cell = getGrid(x, y);
                UnblockBar* bar = cell->getBar();
                const int position = cellPosition(bar, cell);
                if (!bar || !position) {
                    text += kBlank;
                } else if (position == 1) {
                    text += bar->getIsMe() ? kMe : bar->getIsHorizontal() ? kLeftEnd : kTopEnd;
                } else if (position == bar->getGridCount()) {
                    text += bar->getIsMe() ? kMe : bar->getIsHorizontal() ? kRightEnd : kBottomEnd;
                } else {
                    text += kMiddle;
                }
            }
        }
        text += "\n";
    }
    return text;
}

// Finds the single move that leads from this board to after. The tip carries the head position
// before the move: a head going from (1,2) to (4,2) gives right, x = 1, y = 2, step 3.
UnblockTips* UnblockBoard::generateTips(const UnblockBoard* after) const {
    if (!after) return nullptr;
    std::vector<UnblockBar*> before = barsWithoutCounterpart(this, after);
    std::vector<UnblockBar*> moved = barsWithoutCounterpart(after, this);
    // Identical boards hold no move, and more than one changed bar is not one move.
    if (before.size() != 1 || moved.size() != 1) return nullptr;
    UnblockGrid* from = before[0]->getGrid1();
    UnblockGrid* to = moved[0]->getGrid1();
    if (before[0]->getIsHorizontal()) {
        const bool right = to->getX() > from->getX();
        return UnblockTips::create(right ? UNBLOCK_TIPS_RIGHT : UNBLOCK_TIPS_LEFT, from->getX(),
                                   from->getY(), std::abs(to->getX() - from->getX()));
    }
    const bool down = to->getY() > from->getY();
    return UnblockTips::create(down ? UNBLOCK_TIPS_DOWN : UNBLOCK_TIPS_UP, from->getX(),
                               from->getY(), std::abs(to->getY() - from->getY()));
}

std::string __zen_unblock_level_text(const char* pack, int level) {
    if (!pack) return {};
    char key[32];
    // The number is padded to four digits, so level 7 is searched as 0007.
    std::snprintf(key, sizeof key, "<key>%04d</key>", level);
    const char* at = std::strstr(pack, key);
    const char* begin = at ? std::strstr(at, "<string>") : nullptr;
    const char* end = at ? std::strstr(at, "</string>") : nullptr;
    // Both tags are searched from the key, so a closing tag may turn up before the opening one;
    // the comparison refuses that case. The 8 is the length of the opening tag.
    if (!begin || !end || end < begin + 8) {
        ZENLOG("unblock.bin has no level %d", level);
        return {};
    }
    return std::string(begin + 8, end);
}

// Turns a chain of n boards into n − 1 tips, each holding the position after its move as a
// snapshot. One unreadable board or one pair that is not a single move discards the whole list; a
// chain of one board gives an empty list, not null.
trellis::Array* __zen_unblock_tips(const std::string& chain, int level) {
    if (chain.empty()) return nullptr;
    std::vector<std::string> pieces;
    zen_string_split(chain, ",", pieces);
    UnblockBoard* board = UnblockBoard::create(pieces.front());
    if (!board) return nullptr;
    trellis::Array* tips = trellis::Array::create(pieces.size() - 1);
    for (size_t i = 1; i < pieces.size(); ++i) {
        UnblockBoard* next = UnblockBoard::create(pieces[i]);
        UnblockTips* tip = next ? board->generateTips(next) : nullptr;
        if (!tip) {
            ZENLOG("unblock level %d: board %zu is not one move after board %zu", level, i, i - 1);
            return nullptr;
        }
        tips->items.pushBack(tip);
        tip->setBoardSnapShot(next);
        // The next comparison starts from the position just reached, not from the start board.
        board = next;
    }
    return tips;
}

UnblockBoard* UnblockBoard::loadLevel(int level) {
    std::string text = findLevelText(level);
    if (text.empty()) return nullptr;
    std::vector<std::string> pieces;
    zen_string_split(text, ",", pieces);
    return create(pieces.front());
}

trellis::Array* UnblockBoard::loadTips(int level) {
    // An absent level arrives as empty text, for which the call gives null.
    return __zen_unblock_tips(findLevelText(level), level);
}
