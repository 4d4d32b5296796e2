/*
 * Generates boards from their solutions, by cutting one path through all cells into pieces.
 * generateFlowLevels keeps a single path and a single random stream for the whole batch, so each
 * level depends on the moves made for those before it, and an added or removed random draw changes
 * all that follow. encodeFlowRecord turns a finished level into bytes without checking it;
 * flowLevelIsValid is the separate check to run first.
 */
#include "flow_generator.h"

#include <algorithm>
#include <cstdlib>

#include "puzzle/zen_level_pack.h"

namespace levelpacks {

namespace {

// Shared by the cutter and the validator. It also limits the pair counts: 5 pairs on a 4 × 4 board
// need 15 of its 16 cells.
constexpr int kMinPathCells = 3;

// A Hamiltonian path of the size × size grid, as a cell order; backbite moves keep it one.
class HamiltonianPath {
public:
    explicit HamiltonianPath(int size) : size_(size) {
        // Serpentine start: row by row, alternating direction.
        for (int y = 0; y < size; ++y)
            for (int i = 0; i < size; ++i) order_.push_back((y % 2 ? size - 1 - i : i) + y * size);
    }

    // One backbite move: join an end to a random grid neighbour and reverse the part between.
    void backbite(Rng& rng) {
        // The move below only works on the front, so a random reversal lets either end be the one
        // that moves.
        if (rng.below(2)) std::reverse(order_.begin(), order_.end());
        int end = order_.front();
        int x = end % size_, y = end / size_;
        static const int kDx[4] = {0, -1, 1, 0};
        static const int kDy[4] = {-1, 0, 0, 1};
        int d = rng.below(4);
        int nx = x + kDx[d], ny = y + kDy[d];
        // A pick outside the board ends the move with the path still intact; two random numbers
        // have been drawn either way.
        if (nx < 0 || ny < 0 || nx >= size_ || ny >= size_) return;
        int neighbour = nx + ny * size_;
        // On a 3 × 3 serpentine 0 1 2 5 4 3 6 7 8, end 0 with neighbour 3 gives 4 5 2 1 0 3 6 7 8:
        // 0 now touches 3, and 4 is the new end. If the neighbour is already second, nothing
        // changes.
        auto it = std::find(order_.begin(), order_.end(), neighbour);
        // it points at p_i; the path p0 … p_{i-1} is reversed so that p0 meets p_i.
        std::reverse(order_.begin(), it);
    }

    const std::vector<int>& order() const { return order_; }

private:
    int size_;
    // Holds each cell exactly once, with consecutive entries adjacent on the grid.
    std::vector<int> order_;
};

// Splits n cells into `parts` lengths of at least kMinPathCells each, at random.
std::vector<int> randomLengths(Rng& rng, int n, int parts) {
    std::vector<int> lengths(static_cast<size_t>(parts), kMinPathCells);
    // Deals out the spare cells one at a time, so the lengths add up to n. This needs n to be at
    // least parts * kMinPathCells; otherwise the sum exceeds n and the caller would cut past the
    // path's end.
    for (int extra = n - parts * kMinPathCells; extra > 0; --extra)
        ++lengths[static_cast<size_t>(rng.below(parts))];
    return lengths;
}

}  // namespace

FlowPairRange flowPairRange(int size) {
    switch (size) {
        case 4:
            return {2, 5};
        case 5:
            return {3, 7};
        case 6:
            return {4, 9};
        case 7:
            return {5, 10};
        default:
            return {6, 10};
    }
}

std::vector<FlowLevel> generateFlowLevels(uint64_t seed, int size, int count) {
    Rng rng(seed);
    HamiltonianPath path(size);
    const int cells = size * size;
    for (int i = 0; i < cells * cells; ++i) path.backbite(rng);  // mix away the serpentine
    const FlowPairRange range = flowPairRange(size);
    // With size 4 (2 to 5 pairs) and 1000 levels, span is 4: levels 0 to 249 get 5 pairs, and
    // levels 750 to 999 get 2.
    const int span = range.most - range.fewest + 1;
    std::vector<FlowLevel> levels;
    levels.reserve(static_cast<size_t>(count));
    for (int l = 0; l < count; ++l) {
        for (int i = 0; i < cells * 4; ++i) path.backbite(rng);
        // Equal shares of the levels for each pair count, most pairs (easiest) first.
        const int pairs = range.most - (l * span) / count;
        FlowLevel level;
        level.size = size;
        size_t at = 0;
        for (int length : randomLengths(rng, cells, pairs)) {
            // Copies the cells, because the path goes on changing for the next level.
            level.paths.emplace_back(path.order().begin() + static_cast<long>(at),
                                     path.order().begin() + static_cast<long>(at + length));
            at += static_cast<size_t>(length);
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

std::vector<uint8_t> encodeFlowRecord(const FlowLevel& level) {
    // Everything is in four-byte entries, so a 4 × 4 level with 5 pairs takes 4 + 20 + 84 = 108
    // bytes.
    std::vector<uint8_t> record = {zen_level_pack::kHeaderEntry, static_cast<uint8_t>(level.size),
                                   static_cast<uint8_t>(level.paths.size()), 0};
    for (const auto& p : level.paths) {
        int x1 = p.front() % level.size, y1 = p.front() / level.size;
        int x2 = p.back() % level.size, y2 = p.back() / level.size;
        // The first circle shares one byte, x in the low four bits and y in the high: (3, 2)
        // becomes 35. Coordinates must therefore stay below 16.
        record.insert(record.end(),
                      {zen_level_pack::kPairEntry, static_cast<uint8_t>(x1 | (y1 << 4)),
                       static_cast<uint8_t>(x2), static_cast<uint8_t>(y2)});
    }
    for (const auto& p : level.paths) {
        for (size_t i = 0; i < p.size(); ++i) {
            uint8_t type = i == 0 ? zen_level_pack::kDownEntry : zen_level_pack::kMoveEntry;
            int x = p[i] % level.size, y = p[i] / level.size;
            record.insert(record.end(),
                          {type, static_cast<uint8_t>(x), static_cast<uint8_t>(y & 0xFF),
                           static_cast<uint8_t>(y >> 8)});
        }
        // The up entry repeats the last cell, so a path of three cells yields one down, two moves
        // and one up.
        int x = p.back() % level.size, y = p.back() / level.size;
        record.insert(record.end(), {zen_level_pack::kUpEntry, static_cast<uint8_t>(x),
                                     static_cast<uint8_t>(y & 0xFF), static_cast<uint8_t>(y >> 8)});
    }
    return record;
}

bool flowLevelIsValid(const FlowLevel& level) {
    const int cells = level.size * level.size;
    std::vector<int> seen(static_cast<size_t>(cells), 0);
    int covered = 0;
    for (const auto& p : level.paths) {
        if (static_cast<int>(p.size()) < kMinPathCells) return false;
        for (size_t i = 0; i < p.size(); ++i) {
            // The range test must come before the lookup it guards. The post-increment yields the
            // old count, so a second visit to a cell fails.
            if (p[i] < 0 || p[i] >= cells || seen[static_cast<size_t>(p[i])]++) return false;
            ++covered;
            if (i == 0) continue;
            int dx = std::abs(p[i] % level.size - p[i - 1] % level.size);
            int dy = std::abs(p[i] / level.size - p[i - 1] / level.size);
            // Comparing columns and rows catches wraps: cells 3 and 4 on a board of size 4 are
            // consecutive numbers, but differ by 3 + 1.
            if (dx + dy != 1) return false;
        }
    }
    // Repeats were rejected above, so an equal count means that every cell is covered.
    return covered == cells;
}

}  // namespace levelpacks
