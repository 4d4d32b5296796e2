// Flow levels: a random Hamiltonian path of the square grid (kept mixing by backbite moves)
// cut into segments of at least three cells. Every segment is one pair's path, so every level
// is solvable and its solution covers every cell.
#pragma once

#include <cstdint>
#include <vector>

#include "rng.h"

namespace levelpacks {

/// One generated level: the board size and, for each pair in colour order, its path as cell
/// indices x + y × size from circle one to circle two.
struct FlowLevel {
    int size = 0;
    std::vector<std::vector<int>> paths;
};

/// The fewest and the most pairs used for a board size; difficulty grows as pairs get fewer.
struct FlowPairRange {
    int fewest = 0;
    int most = 0;
};

/// The pair range of a board size (4 … 8); never more than 10 pairs, the text renderer's limit.
FlowPairRange flowPairRange(int size);

/// `count` levels of one size, level 1 first, pairs non-increasing with the level number.
std::vector<FlowLevel> generateFlowLevels(uint64_t seed, int size, int count);

/// The record of one level before XOR: header, pair entries, then down, move and up steps.
std::vector<uint8_t> encodeFlowRecord(const FlowLevel& level);

/// True when the paths are disjoint, cover every cell, step between 4-neighbours and are
/// each at least three cells long.
bool flowLevelIsValid(const FlowLevel& level);

}  // namespace levelpacks
