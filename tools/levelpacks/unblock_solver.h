// The unblock (sliding-block) puzzle on the framework's 6 × 6 board with the exit in row 2:
// a compact state model whose moves are exactly those the framework's step queries allow,
// a breadth-first solver, the board-string codec and the level generator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace levelpacks {

constexpr int kUnblockSize = 6;
constexpr int kUnblockExitRow = 2;

/// One bar: its direction, length (2 or 3) and the coordinate across its direction (the row
/// of a horizontal bar, the column of a vertical one). The me bar is always bar 0.
struct UnblockBarShape {
    bool horizontal = true;
    int length = 2;
    int lane = 0;
};

/// The head coordinate along each bar's direction (column of a horizontal bar, row of a
/// vertical one), 3 bits per bar; bar 0's head at column 5 means it sticks out of the exit.
using UnblockState = uint64_t;

/// A fixed set of bars; states say where they are.
struct UnblockPuzzle {
    std::vector<UnblockBarShape> bars;  ///< bars[0] is the me bar (horizontal, length 2, row 2)

    /// The head coordinate of bar b in state s.
    static int head(UnblockState s, size_t b) { return static_cast<int>((s >> (3 * b)) & 7); }
    /// s with bar b's head moved to h.
    static UnblockState withHead(UnblockState s, size_t b, int h) {
        return (s & ~(UnblockState{7} << (3 * b))) | (UnblockState(h) << (3 * b));
    }
    /// True when the me bar has left through the exit.
    static bool isSolved(UnblockState s) { return head(s, 0) == kUnblockSize - 1; }

    /// Bit x + 6y set for every covered cell.
    uint64_t occupancy(UnblockState s) const;
    /// Every state one move away (one bar slid 1 … its step-query count in one direction).
    void neighbours(UnblockState s, std::vector<UnblockState>& out) const;
};

/// The framework's 19-letter board string of a state.
std::string unblockBoardString(const UnblockPuzzle& puzzle, UnblockState s);

/// Reads a board string into a puzzle and its state; nullopt for a malformed string.
std::optional<std::pair<UnblockPuzzle, UnblockState>> parseUnblockBoardString(
    const std::string& text);

/// The states of a shortest solution from start (start first, solved state last), or nullopt
/// when no solution exists within maxStates visited states.
std::optional<std::vector<UnblockState>> solveUnblock(const UnblockPuzzle& puzzle,
                                                      UnblockState start,
                                                      size_t maxStates = 1u << 20);

/// One generated level: its puzzle and the states of a shortest solution.
struct UnblockLevel {
    UnblockPuzzle puzzle;
    std::vector<UnblockState> solution;
};

/// `count` levels, ordered by solution length (moves), shortest first.
std::vector<UnblockLevel> generateUnblockLevels(uint64_t seed, int count);

}  // namespace levelpacks
