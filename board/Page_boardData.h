// The logical board of one game: n x n cells of (kind, mark) with board generation, lines and
// the possible-move test. It knows nothing of sprites or scores; the play page owns one and
// keeps its sprites in step with it.
#pragma once

#include <cstdint>

class Page_boardData {
public:
    static constexpr int kMaxSide = 9;
    static constexpr int kMinSide = 3;  // below this no move is ever possible
    /// Fruit kinds a generated board may have: fewer than three almost never give a board
    /// without a line (one kind never), and only kinds 0 to 5 count in the move test.
    static constexpr int kMinKinds = 3;
    static constexpr int kMaxKinds = 6;

    /// The marks of a cell. A hole is no cell: nothing is drawn there, nothing falls into it and
    /// it ends every line; it keeps a kind that only the possible-move test reads.
    static constexpr int32_t kHole = -1;
    static constexpr int32_t kFruit = 0;   // an ordinary fruit
    static constexpr int32_t kMarked = 1;  // a fruit marked for removal

    /// One cell. kind: 0 to k - 1 for fruits, 7 to 10 for prop pieces. mark: kHole, kFruit or
    /// kMarked.
    struct Cell {
        int32_t kind = 0;
        int32_t mark = kFruit;
    };

    /// A board of side n (6 to 9 in the game; kept within 3 to 9), all cells kind 0, kFruit.
    explicit Page_boardData(int n);

    /// Generates a board of k kinds with no line and at least one possible move, then punches
    /// holes in the top and bottom rows; draws until such a board comes up. k outside 3 to 6
    /// is logged and brought to the nearer end.
    void Map(int k);
    /// Resets all 81 cells to kind 0, kFruit, then draws a kind for every board cell.
    void RandomMap(int k);
    /// Draws a kind for every board cell and keeps every mark, holes included (the reshuffle).
    void RandomMap(int k, bool keepMarks);
    /// Punches 0, 1 or 2 holes into each of the top and bottom rows (two draws may coincide).
    void Dighole();

    /// Exchanges the kinds of two board cells; marks stay. Cells off the board are ignored.
    void Swap(int row1, int col1, int row2, int col2);
    /// 1 if a fruit can be moved into (row, col) to complete a line, by the five move patterns;
    /// 0 off the board.
    int isOK(int row, int col) const;
    /// 1 if isOK is 1 for at least one board cell (a move is possible), else 0.
    int checkDeathLock() const;
    /// 1 if the board holds no line of three or more, else 0.
    int Checkboard() const;
    /// Marks every cell of every line of three or more (kMarked).
    void EliminateTag();
    /// Sets every kMarked cell back to kFruit; holes stay.
    void EmptyTag();
    /// 1 if any board cell is kMarked.
    int CheckEliminateStatus() const;

    /// The kind of cell index = row x n + column; -1 for an index off the board.
    int getBoardData(int index) const;
    /// The mark of a board cell; kHole (no cell) off the board.
    int getRefCount(int row, int col) const;
    /// Marks a board cell for removal (kMarked); a hole stays a hole.
    void retain(int row, int col);
    /// Clears a board cell's mark (kFruit); a hole stays a hole.
    void release(int row, int col);
    /// Sets the kind of a board cell.
    void SetBoardTable(int row, int col, int kind);

    /// The board side n.
    int boardSize() const { return n_; }

    /// Row-major with a stride of 9 whatever n is; row 0 is the top row. Only cells with row and
    /// column below n are used. Pages change it only through the operations above.
    Cell cells[kMaxSide][kMaxSide];

private:
    bool onBoard(int row, int col) const { return row >= 0 && row < n_ && col >= 0 && col < n_; }
    void drawKinds(int k);
    template <unsigned Kinds>
    void drawLineFreeBoard();

    int n_;
};
