// The unblock (sliding-block) puzzle model: bars of length 2 or 3 lie across a square board and
// slide along their own direction; the me bar, horizontal and of length 2, must leave through
// the opening in the right-hand wall of the exit row. The board places and moves bars, tells
// how far a bar can slide, tests for the win, converts itself to the 19-letter board string and
// back, compares boards, draws itself as GBK text and reads levels (chains of board strings)
// from "unblock.bin", from which it derives one tip per move.
//
// Ownership: the board owns its cells and bars; a cell's bar, a bar's cells and boards are
// plain pointers. Invariant: a cell's bar is the bar that lists the cell among grid1 … grid3;
// only the me bar may cover fewer cells than its length, by sticking out through the exit.
#pragma once

#include <string>

#include "trellis/base/containers.h"
#include "trellis/base/ref.h"

class UnblockBar;
class UnblockBoard;

/// The direction of a move, named "unknow", "left", "right", "up", "down" in text.
enum UNBLOCK_TIPS_ARRAY : int {
    UNBLOCK_TIPS_UNKNOW = 0,
    UNBLOCK_TIPS_LEFT = 1,
    UNBLOCK_TIPS_RIGHT = 2,
    UNBLOCK_TIPS_UP = 3,
    UNBLOCK_TIPS_DOWN = 4,
};

/// One cell of an unblock board.
class UnblockGrid : public trellis::Ref {
public:
    /// A new, autoreleased free cell (x, y) of board (not retained).
    static UnblockGrid* create(UnblockBoard* board, int x, int y);

    virtual int getX() const { return x_; }
    virtual void setX(int x) { x_ = x; }
    virtual int getY() const { return y_; }
    virtual void setY(int y) { y_ = y; }
    virtual UnblockBoard* getBoard() const { return board_; }
    virtual void setBoard(UnblockBoard* board) { board_ = board; }
    /// The bar covering the cell, null when free.
    virtual UnblockBar* getBar() const { return bar_; }
    virtual void setBar(UnblockBar* bar) { bar_ = bar; }

    /// "UnblockGrid(x=%d, y=%d)".
    std::string toString() const;

    UnblockGrid(UnblockBoard* board, int x, int y) : x_(x), y_(y), board_(board) {}

private:
    int x_, y_;
    UnblockBoard* board_;        // not owned
    UnblockBar* bar_ = nullptr;  // not owned
};

/// A bar; its head (grid1) is its leftmost or topmost cell.
class UnblockBar : public trellis::Ref {
public:
    /// A new, autoreleased bar of board on no cells.
    static UnblockBar* create(UnblockBoard* board, bool horizontal, int length, bool isMe);

    virtual UnblockBoard* getGoard() const { return board_; }
    virtual void setGoard(UnblockBoard* board) { board_ = board; }
    virtual bool getIsHorizontal() const { return horizontal_; }
    virtual void setIsHorizontal(bool v) { horizontal_ = v; }
    virtual int getGridCount() const { return count_; }
    virtual void setGridCount(int n) { count_ = n; }
    virtual UnblockGrid* getGrid1() const { return grid1_; }
    virtual void setGrid1(UnblockGrid* g) { grid1_ = g; }
    /// Null while the me bar sticks out of the board.
    virtual UnblockGrid* getGrid2() const { return grid2_; }
    virtual void setGrid2(UnblockGrid* g) { grid2_ = g; }
    /// Null for a bar of length 2.
    virtual UnblockGrid* getGrid3() const { return grid3_; }
    virtual void setGrid3(UnblockGrid* g) { grid3_ = g; }
    virtual bool getIsMe() const { return isMe_; }
    virtual void setIsMe(bool v) { isMe_ = v; }

    /// Cells the bar can slide that way now; 0 for the two directions across the bar.
    int getLeftStep();
    int getRightStep();
    int getUpStep();
    int getDownStep();
    /// Slides the bar n cells; n comes from the matching step query. A move that would take
    /// the head off the board is refused (logged, nothing changes).
    void stepLeft(int n);
    void stepRight(int n);
    void stepUp(int n);
    void stepDown(int n);

    /// "UnblockBar(x=%d,y=%d,h=%s,me=%s)" with the head cell (−1, −1 on no cells).
    std::string toString() const;

    UnblockBar(UnblockBoard* board, bool horizontal, int length, bool isMe)
        : board_(board), horizontal_(horizontal), count_(length), isMe_(isMe) {}

private:
    void takeOff();
    void putOn();
    void moveHeadTo(int x, int y);
    int countSteps(int dx, int dy);

    UnblockBoard* board_;  // not owned
    bool horizontal_;
    int count_;
    UnblockGrid* grid1_ = nullptr;  // not owned
    UnblockGrid* grid2_ = nullptr;
    UnblockGrid* grid3_ = nullptr;
    bool isMe_;
};

/// One move of a solution, with the board after it.
class UnblockTips : public trellis::Ref {
public:
    /// A new, autoreleased tip without snapshot.
    static UnblockTips* create(UNBLOCK_TIPS_ARRAY array, int x, int y, int step);

    /// Head cell of the bar before the move.
    virtual int getX() const { return x_; }
    virtual void setX(int x) { x_ = x; }
    virtual int getY() const { return y_; }
    virtual void setY(int y) { y_ = y; }
    /// Cells moved.
    virtual int getStep() const { return step_; }
    virtual void setStep(int s) { step_ = s; }
    virtual UNBLOCK_TIPS_ARRAY getArray() const { return array_; }
    virtual void setArray(UNBLOCK_TIPS_ARRAY a) { array_ = a; }
    /// The board after the move (retained), or null.
    virtual UnblockBoard* getBoardSnapShot() const;
    /// Retains board and releases the old one; the same board again does nothing.
    virtual void setBoardSnapShot(UnblockBoard* board);

    /// "UnblockTips(array=%s,x=%d,y=%d,step=%d)".
    std::string toString() const;

    UnblockTips() = default;
    ~UnblockTips() override;

private:
    int x_ = -1, y_ = -1, step_ = -1;
    UNBLOCK_TIPS_ARRAY array_ = UNBLOCK_TIPS_UNKNOW;
    UnblockBoard* snapshot_ = nullptr;  // retained
};

/// A wh × wh unblock board, cell (x, y) at index x + y × wh, y = 0 the top row.
class UnblockBoard : public trellis::Ref {
public:
    /// A 6 × 6 board with exit row 2 from its board string; null (and a log line) when the
    /// string has fewer than 19 letters, a letter gives no valid bar, or a bar overlaps another
    /// or sticks out of the board.
    static UnblockBoard* create(const std::string& boardString);
    /// An empty wh × wh board with the given exit row; the third argument is not used.
    static UnblockBoard* create(int wh, int exitRow, int third);

    virtual int getWH() const { return wh_; }
    virtual void setWH(int wh) { wh_ = wh; }

    /// The bars (UnblockBar), in the order added.
    trellis::Array* getBars() const { return bars_.get(); }
    /// The me bar, null until one is added.
    UnblockBar* getMe() const { return me_; }
    /// The exit row.
    int getExitRow() const { return exitRow_; }
    /// The cell, or null outside the board.
    UnblockGrid* getGrid(int x, int y) const;
    /// The cell's bar, or null for a free or outside cell.
    UnblockBar* getBar(int x, int y) const;
    /// Whether a bar with its head at (x, y) fits now.
    bool canAddBar(int x, int y, bool horizontal, int length, bool isMe) const;
    /// Places a bar without any test; cells beyond the board are left out.
    void addBar(int x, int y, bool horizontal, int length, bool isMe);
    /// True when the me bar's head is in the last column and cell (wh − 2, exit row) is free;
    /// false without a me bar.
    bool getIsWin() const;
    /// The board string (6 × 6 boards with exit row 2).
    std::string getIdString() const;
    /// create(getIdString()).
    UnblockBoard* clone() const;
    /// True when other holds the same bars on the same cells.
    bool isEqual(const UnblockBoard* other) const;
    /// The GBK text picture of the board and its walls.
    std::string toString() const;
    /// Same as toString.
    std::string draw() const { return toString(); }
    /// Called after every bar move; does nothing.
    void checkStatus() {}
    /// The one move that turns this board into after; null when they differ in more or fewer
    /// than one bar.
    UnblockTips* generateTips(const UnblockBoard* after) const;

    /// The start board of level n (from 1) of "unblock.bin"; null when missing or damaged.
    static UnblockBoard* loadLevel(int level);
    /// The tips (UnblockTips) of level n, one per move; null when missing or damaged.
    static trellis::Array* loadTips(int level);

    UnblockBoard(int wh, int exitRow);

private:
    int wh_;
    int exitRow_;
    trellis::RefPtr<trellis::Array> bars_;   // owned bars
    trellis::RefPtr<trellis::Array> grids_;  // owned cells
    UnblockBar* me_ = nullptr;               // not owned; also in bars_
};

/// The text of level n (the comma-separated board strings between "<string>" and "</string>"
/// after "<key>%04d</key>") in the zero-terminated text of an unblock pack; empty, with a log
/// line, when the pack has no such level.
std::string __zen_unblock_level_text(const char* pack, int level);

/// The tips (UnblockTips) of one level's board chain (its text), one per move, each holding the
/// board after it; null, with a log line, when a board is damaged or not one move after the one
/// before. level only labels the log line.
trellis::Array* __zen_unblock_tips(const std::string& chain, int level);
