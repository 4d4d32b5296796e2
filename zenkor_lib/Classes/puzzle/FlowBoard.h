// The flow puzzle model: pairs of same-coloured circles on a square grid are joined by paths
// through 4-neighbouring cells; the board takes touches already converted to cells, keeps
// every path as a doubly linked chain of cells, answers the win test, draws itself as GBK
// text for diagnostics and reads levels and recorded solutions from the level packs.
//
// Ownership: the board owns its cells and pairs; a cell retains its circle; a pair retains its
// two circles. Every other link (prev, next, top prev, a circle's cell and pair, a cell's
// board) is a plain pointer into objects the board keeps alive.
//
// Path invariants: a path runs start → … → end along next (and back along prev); its start is
// a circle cell whose top prev is itself; every later cell's top prev is the start; a
// completed path ends on the other circle of the start's pair.
#pragma once

#include <string>

#include "trellis/base/containers.h"
#include "trellis/base/ref.h"

class FlowBoard;
class FlowCircle;
class FlowCirclePair;

/// The colour of a pair: 0 until a board adds the pair, then 1, 2, 3, … in the order added.
enum COLOR : int { COLOR_NONE = 0 };

/// Direction of travel between 4-neighbours: 0 none, 1 up (y − 1), 2 left (x − 1),
/// 3 right (x + 1), 4 down (y + 1).
enum FlowDirection : int {
    FLOW_NONE = 0,
    FLOW_UP = 1,
    FLOW_LEFT = 2,
    FLOW_RIGHT = 3,
    FLOW_DOWN = 4
};

/// One cell of a flow board.
class FlowGrid : public trellis::Ref {
public:
    /// A new, autoreleased cell (x, y) of board (not retained); plain, on no path.
    static FlowGrid* cretae(FlowBoard* board, int x, int y);

    virtual int getX() const { return x_; }
    virtual int getY() const { return y_; }
    virtual FlowBoard* getBoard() const { return board_; }
    virtual FlowCircle* getCircle() const { return circle_.get(); }
    /// Retains circle and releases the old one; setting the same circle again does nothing.
    virtual void setCircle(FlowCircle* circle);
    virtual FlowGrid* getPrev() const { return prev_; }
    virtual void setPrev(FlowGrid* prev) { prev_ = prev; }
    virtual FlowGrid* getNext() const { return next_; }
    virtual void setNext(FlowGrid* next) { next_ = next; }
    /// The start cell of the path the cell lies on (itself for a start); null when on none.
    virtual FlowGrid* getTopPrev() const { return topPrev_; }
    virtual void setTopPrev(FlowGrid* topPrev) { topPrev_ = topPrev; }

    /// True when the cell holds a circle.
    bool getIsCircle() const { return circle_.get() != nullptr; }
    /// True when the cell lies on a path.
    bool getIsInLine() const { return topPrev_ != nullptr; }
    /// True when the cell is painted in a path colour (it lies on a path).
    bool getIsNeedBlockColor() const { return topPrev_ != nullptr; }
    /// Its own circle's colour, else its path start's colour, else 0.
    int getColor() const;
    /// The neighbour cell on that side, or null at the board's edge.
    FlowGrid* getLeft() const;
    FlowGrid* getRight() const;
    FlowGrid* getUp() const;
    FlowGrid* getDown() const;
    /// True when other is one of the four neighbours.
    bool getIsNearWith(const FlowGrid* other) const;
    /// Direction of travel from prev into this cell; 0 off a path, without prev or not adjacent.
    int getArrayFromPrev() const;
    /// Direction of travel from this cell to next; 0 off a path, without next or not adjacent.
    int getArrayToNext() const;

    FlowGrid(FlowBoard* board, int x, int y) : x_(x), y_(y), board_(board) {}

private:
    int x_, y_;
    FlowBoard* board_;                    // not owned: the board owns the cell
    trellis::RefPtr<FlowCircle> circle_;  // retained; null for a plain cell
    FlowGrid* prev_ = nullptr;            // not owned
    FlowGrid* next_ = nullptr;            // not owned
    FlowGrid* topPrev_ = nullptr;         // not owned
};

/// One end point of a pair; held by its cell and by its pair.
class FlowCircle : public trellis::Ref {
public:
    /// A new, autoreleased circle on no cell and in no pair.
    static FlowCircle* cretae();

    virtual FlowGrid* getGrid() const { return grid_; }
    virtual void setGrid(FlowGrid* grid) { grid_ = grid; }
    virtual FlowCirclePair* getPair() const { return pair_; }
    virtual void setPair(FlowCirclePair* pair) { pair_ = pair; }

    /// The other circle of its pair (two when this is one, else one).
    FlowCircle* another() const;
    /// Its pair's colour (0 without a pair).
    int getColor() const;

    FlowCircle() = default;

private:
    FlowGrid* grid_ = nullptr;        // not owned
    FlowCirclePair* pair_ = nullptr;  // not owned
};

/// Two circles of one colour.
class FlowCirclePair : public trellis::Ref {
public:
    /// A new, autoreleased pair without circles, colour 0.
    static FlowCirclePair* cretae();

    virtual FlowCircle* getOne() const { return one_.get(); }
    /// Retains the circle and releases the old one; the same circle again does nothing.
    virtual void setOne(FlowCircle* one);
    virtual FlowCircle* getTwo() const { return two_.get(); }
    /// Retains the circle and releases the old one; the same circle again does nothing.
    virtual void setTwo(FlowCircle* two);
    virtual COLOR getColor() const { return color_; }
    virtual void setColor(COLOR color) { color_ = color; }

    FlowCirclePair() = default;

private:
    trellis::RefPtr<FlowCircle> one_;
    trellis::RefPtr<FlowCircle> two_;
    COLOR color_ = COLOR_NONE;
};

/// One recorded touch of a solution: down, move or up at a cell.
class FlowStep : public trellis::Ref {
public:
    /// A new, autoreleased step with no flag set and x = y = −1.
    static FlowStep* create();

    virtual bool getIsDown() const { return isDown_; }
    virtual void setIsDown(bool v) { isDown_ = v; }
    virtual bool getIsMove() const { return isMove_; }
    virtual void setIsMove(bool v) { isMove_ = v; }
    virtual bool getIsUp() const { return isUp_; }
    virtual void setIsUp(bool v) { isUp_ = v; }
    virtual int getX() const { return x_; }
    virtual void setX(int x) { x_ = x; }
    virtual int getY() const { return y_; }
    virtual void setY(int y) { y_ = y; }

    /// "down:(x,y)", "move:(x,y)" or "up:(x,y)"; the last set of down, move, up wins; empty
    /// when none is set.
    std::string description() const;

    FlowStep() = default;

private:
    bool isDown_ = false, isMove_ = false, isUp_ = false;
    int x_ = -1, y_ = -1;
};

/// A flow board of wh × wh cells, cell (x, y) at index x + y × wh, y = 0 the top row.
class FlowBoard : public trellis::Ref {
public:
    /// Creates the cells row by row, no pairs, next colour 1, no touch in progress.
    explicit FlowBoard(int wh);
    /// A new, autoreleased board of wh × wh cells.
    static FlowBoard* create(int wh);

    virtual int getWH() const { return wh_; }
    virtual void setWH(int wh) { wh_ = wh; }
    /// The cells (FlowGrid), row-major.
    virtual trellis::Array* getGrids() const { return grids_.get(); }
    /// The pairs (FlowCirclePair), in the order added.
    virtual trellis::Array* getPairs() const { return pairs_.get(); }

    /// The cell at (x, y); callers keep 0 ≤ x, y < wh.
    FlowGrid* findGrid(int x, int y) const;
    /// Adds a pair of the next colour: circle one on (x1, y1), circle two on (x2, y2).
    void addPair(int x1, int y1, int x2, int y2);

    /// Finger down on cell (x, y); true when taken (a circle, or a cell on a path).
    bool touch_begin(int x, int y);
    /// Finger moved onto cell (x, y); true when the move was taken.
    bool touch_move(int x, int y);
    /// Finger up on cell (x, y): the last move, then the touch ends; returns the move's result.
    bool touch_end(int x, int y);
    /// Same as touch_end.
    bool touch_cancel(int x, int y) { return touch_end(x, y); }
    /// True while a touch is in progress.
    bool getIsTouchDown() const { return pathStart_ != nullptr; }

    /// Cuts the path after cell: every later cell leaves the path. Null does nothing.
    void clearNext(FlowGrid* cell);
    /// Cuts the path before cell: cell and every earlier cell leave it; cell keeps its next.
    void clearPrev(FlowGrid* cell);
    /// Removes the whole path through cell, its start included.
    void clearLine(FlowGrid* cell);

    /// True when no touch is in progress, every cell is on a path and every pair is joined.
    bool getIsWin() const;

    /// One glyph (GBK, two bytes) of the 5 × 3 text picture of cell; "　" outside it.
    static std::string getGridString(const FlowGrid* cell, int column, int line);
    /// The GBK text picture of the board under an optional title.
    std::string drawString(const char* title) const;
    /// drawString titled with a process-wide call counter ("1" on the first call).
    std::string draw() const;

    /// Level l (1 … 1000) of size s (4 … 8) from the built-in pack "flow.bin"; null (and a
    /// log line) when the pack or the record is damaged.
    static FlowBoard* load_board(int size, int level);
    /// The recorded solution (FlowStep) of the same level; null when damaged.
    static trellis::Array* load_step(int size, int level);
    /// Level n (from 1) of an indexed pack file; null when damaged.
    static FlowBoard* load2kboard(const char* file, int n);
    /// The recorded solution of level n of an indexed pack file; null when damaged.
    static trellis::Array* load2kstep(const char* file, int n);
    /// The board of one decoded record of length bytes; null when the record is malformed (a
    /// circle outside the board, two circles on one cell).
    static FlowBoard* load_board_from_data(const unsigned char* bytes, int length);
    /// The steps of one decoded record; null when the record is malformed.
    static trellis::Array* load_step_from_data(const unsigned char* bytes, int length);

protected:
    ~FlowBoard() override = default;

private:
    // Linking cur → g: g joins the end of cur's path.
    static void link(FlowGrid* cur, FlowGrid* g);
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < wh_ && y < wh_; }

    int wh_;
    trellis::RefPtr<trellis::Array> grids_;  // owned cells
    trellis::RefPtr<trellis::Array> pairs_;  // owned pairs
    int nextColor_ = 1;
    int currentX_ = -1, currentY_ = -1;  // the cell the finger last reached
    FlowGrid* pathStart_ = nullptr;      // not owned; null when idle
};

/// The decoded copy of record index (from 0) of an indexed pack file, its length in *length;
/// the caller frees it with std::free. Null (and *length 0) when the file is missing or the
/// table entry or the record lies outside the file.
unsigned char* zen_load_level_data(const char* file, int index, int* length);

/// The built-in pack image as held now (null before the first load_board or load_step, or
/// when "flow.bin" could not be read), its length in *length; for diagnostics and tests.
const unsigned char* zen_flow_pack_image(int* length);

/// Development tool: builds "flow20k.dat" from "flow_1.plist" … "flow_4.plist", 4000
/// shuffled levels per board size 4 … 8. Writes nothing (and logs why) when a pack is damaged.
void combine_20000();
