#include "unblock_solver.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>

#include "rng.h"

namespace levelpacks {

namespace {
// Arrangements with larger state graphs are skipped: they are mostly open, easy boards.
constexpr size_t kMaxGraph = 4000;
constexpr size_t kIndexCapacity = 16384;  // a power of two, four times kMaxGraph
constexpr size_t kMaxBars = 20;           // 3 bits per bar head in a 64-bit state

constexpr int kN = kUnblockSize;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

uint64_t cellBit(int x, int y) {
    return uint64_t{1} << (x + y * kN);
}

// Cells covered by one bar with its head at h (the me bar at column 5 covers only that cell).
uint64_t barCells(const UnblockBarShape& bar, int h) {
    uint64_t bits = 0;
    for (int i = 0; i < bar.length; ++i) {
        int along = h + i;
        if (along >= kN) break;
        bits |= bar.horizontal ? cellBit(along, bar.lane) : cellBit(bar.lane, along);
    }
    return bits;
}

// The framework's bar codes: 1, 2 horizontal of length 2, 3; 3, 4 vertical of length 2, 3.
int barCode(const UnblockBarShape& bar) {
    return (bar.horizontal ? 1 : 3) + (bar.length - 2);
}

}  // namespace

uint64_t UnblockPuzzle::occupancy(UnblockState s) const {
    uint64_t bits = 0;
    for (size_t b = 0; b < bars.size(); ++b) bits |= barCells(bars[b], head(s, b));
    return bits;
}

void UnblockPuzzle::neighbours(UnblockState s, std::vector<UnblockState>& out) const {
    out.clear();
    const uint64_t all = occupancy(s);
    for (size_t b = 0; b < bars.size(); ++b) {
        const UnblockBarShape& bar = bars[b];
        const int h = head(s, b);
        const uint64_t free = ~(all & ~barCells(bar, h));
        auto isFree = [&](int along) {
            return (free &
                    (bar.horizontal ? cellBit(along, bar.lane) : cellBit(bar.lane, along))) != 0;
        };
        // Towards smaller coordinates: each step frees the cell the head enters.
        for (int n = 1; h - n >= 0 && isFree(h - n); ++n) out.push_back(withHead(s, b, h - n));
        // Towards larger ones: the whole bar must stay inside the board.
        int reached = 0;
        for (int n = 1; h + n < kN && h + n + bar.length <= kN && isFree(h + n + bar.length - 1);
             ++n) {
            out.push_back(withHead(s, b, h + n));
            reached = n;
        }
        // The me bar that reaches column 4 may take one more step, out through the exit.
        if (b == 0 && h + reached == kN - 2) out.push_back(withHead(s, b, kN - 1));
    }
}

std::string unblockBoardString(const UnblockPuzzle& puzzle, UnblockState s) {
    int codes[kN][kN] = {};  // [y][x] bar code of the bar whose head is the cell
    for (size_t b = 1; b < puzzle.bars.size(); ++b) {
        const UnblockBarShape& bar = puzzle.bars[b];
        int h = UnblockPuzzle::head(s, b);
        int x = bar.horizontal ? h : bar.lane, y = bar.horizontal ? bar.lane : h;
        codes[y][x] = barCode(bar);
    }
    std::string text(1, kAlphabet[UnblockPuzzle::head(s, 0)]);
    for (int upper = 0; upper < kN; upper += 2)
        for (int j = 0; j < kN; ++j)
            text += kAlphabet[5 * codes[upper][j] + codes[upper + 1][j] + j % 2];
    return text;
}

std::optional<std::pair<UnblockPuzzle, UnblockState>> parseUnblockBoardString(
    const std::string& text) {
    if (text.size() < 19) return std::nullopt;
    for (size_t i = 0; i < 19; ++i)
        if (text[i] < 'A' || text[i] > 'Z') return std::nullopt;
    UnblockPuzzle puzzle;
    int me = text[0] - 'A';
    if (me >= kN) return std::nullopt;
    puzzle.bars.push_back({true, 2, kUnblockExitRow});
    UnblockState s = static_cast<UnblockState>(me);
    for (int g = 0; g < 3; ++g) {
        for (int j = 0; j < kN; ++j) {
            int d = text[static_cast<size_t>(1 + g * kN + j)] - 'A' - (j % 2);
            if (d < 0 || d / 5 > 4) return std::nullopt;
            int rowCodes[2] = {d / 5, d % 5};
            for (int r = 0; r < 2; ++r) {
                int code = rowCodes[r];
                if (code == 0) continue;
                UnblockBarShape bar{code <= 2, code == 2 || code == 4 ? 3 : 2, 0};
                int y = 2 * g + r;
                bar.lane = bar.horizontal ? y : j;
                int h = bar.horizontal ? j : y;
                if (puzzle.bars.size() >= 21) return std::nullopt;  // 3 bits per bar in 64
                s = UnblockPuzzle::withHead(s, puzzle.bars.size(), h);
                puzzle.bars.push_back(bar);
            }
        }
    }
    return std::make_pair(puzzle, s);
}

std::optional<std::vector<UnblockState>> solveUnblock(const UnblockPuzzle& puzzle,
                                                      UnblockState start, size_t maxStates) {
    std::unordered_map<UnblockState, UnblockState> parent;
    std::deque<UnblockState> queue;
    parent.emplace(start, start);
    queue.push_back(start);
    std::vector<UnblockState> next;
    while (!queue.empty()) {
        UnblockState s = queue.front();
        queue.pop_front();
        if (UnblockPuzzle::isSolved(s)) {
            std::vector<UnblockState> chain{s};
            while (chain.back() != start) chain.push_back(parent[chain.back()]);
            std::reverse(chain.begin(), chain.end());
            return chain;
        }
        puzzle.neighbours(s, next);
        for (UnblockState n : next) {
            if (parent.size() >= maxStates) return std::nullopt;
            if (parent.emplace(n, s).second) queue.push_back(n);
        }
    }
    return std::nullopt;
}

namespace {

// A random arrangement: the me bar in the exit row, then bars dropped where they fit.
std::pair<UnblockPuzzle, UnblockState> randomArrangement(Rng& rng) {
    UnblockPuzzle puzzle;
    puzzle.bars.push_back({true, 2, kUnblockExitRow});
    UnblockState s = static_cast<UnblockState>(rng.below(3));
    uint64_t taken = barCells(puzzle.bars[0], UnblockPuzzle::head(s, 0));
    const int wanted = rng.between(9, 13);
    for (int attempt = 0; attempt < 200 && static_cast<int>(puzzle.bars.size()) <= wanted;
         ++attempt) {
        UnblockBarShape bar{rng.below(2) == 0, rng.below(4) == 0 ? 3 : 2, rng.below(kN)};
        if (bar.horizontal && bar.lane == kUnblockExitRow) continue;  // it would block the exit
        int h = rng.below(kN - bar.length + 1);
        uint64_t cells = barCells(bar, h);
        if (cells & taken) continue;
        taken |= cells;
        s = UnblockPuzzle::withHead(s, puzzle.bars.size(), h);
        puzzle.bars.push_back(bar);
    }
    return {puzzle, s};
}

// State → index map with open addressing; far faster than a node-based map for the many
// small graphs the generator walks. No valid state has all bits set (heads are at most 5).
class StateIndex {
public:
    explicit StateIndex(size_t capacityPow2) : keys_(capacityPow2, kEmpty), values_(capacityPow2) {}

    // Inserts s with value v unless present; returns the value stored for s.
    int insert(UnblockState s, int v, bool& inserted) {
        size_t mask = keys_.size() - 1;
        for (size_t i = hash(s) & mask;; i = (i + 1) & mask) {
            if (keys_[i] == s) {
                inserted = false;
                return values_[i];
            }
            if (keys_[i] == kEmpty) {
                keys_[i] = s;
                values_[i] = v;
                inserted = true;
                return v;
            }
        }
    }
    int find(UnblockState s) const {
        size_t mask = keys_.size() - 1;
        for (size_t i = hash(s) & mask;; i = (i + 1) & mask) {
            if (keys_[i] == s) return values_[i];
            if (keys_[i] == kEmpty) return -1;
        }
    }

private:
    static constexpr UnblockState kEmpty = ~UnblockState{0};
    static size_t hash(UnblockState s) {
        return static_cast<size_t>((s * 0x9E3779B97F4A7C15ull) >> 20);
    }
    std::vector<UnblockState> keys_;
    std::vector<int> values_;
};

// The hardest start of the arrangement's whole state graph: the state farthest from every
// solved state (moves are reversible, so one breadth-first search from all solved states
// gives every state's shortest solution). Empty when the graph is too large or unsolvable.
std::vector<UnblockState> hardestSolution(const UnblockPuzzle& puzzle, UnblockState seed) {
    StateIndex index(kIndexCapacity);
    std::vector<UnblockState> states{seed};
    std::vector<int> edges, firstEdge;  // adjacency in compressed rows, built during the walk
    bool inserted = false;
    index.insert(seed, 0, inserted);
    std::vector<UnblockState> next;
    for (size_t i = 0; i < states.size(); ++i) {
        firstEdge.push_back(static_cast<int>(edges.size()));
        puzzle.neighbours(states[i], next);
        for (UnblockState n : next) {
            edges.push_back(index.insert(n, static_cast<int>(states.size()), inserted));
            if (inserted) {
                states.push_back(n);
                if (states.size() > kMaxGraph) return {};
            }
        }
    }
    firstEdge.push_back(static_cast<int>(edges.size()));
    std::vector<int> distance(states.size(), -1);
    std::vector<int> queue;
    queue.reserve(states.size());
    for (size_t i = 0; i < states.size(); ++i)
        if (UnblockPuzzle::isSolved(states[i])) {
            distance[i] = 0;
            queue.push_back(static_cast<int>(i));
        }
    if (queue.empty()) return {};
    for (size_t q = 0; q < queue.size(); ++q) {
        int i = queue[q];
        for (int e = firstEdge[static_cast<size_t>(i)]; e < firstEdge[static_cast<size_t>(i) + 1];
             ++e) {
            int j = edges[static_cast<size_t>(e)];
            if (distance[static_cast<size_t>(j)] < 0) {
                distance[static_cast<size_t>(j)] = distance[static_cast<size_t>(i)] + 1;
                queue.push_back(j);
            }
        }
    }
    // The last state dequeued is a farthest one; walk down the distances to a solved state.
    std::vector<int> chain{queue.back()};
    while (distance[static_cast<size_t>(chain.back())] > 0) {
        int i = chain.back();
        for (int e = firstEdge[static_cast<size_t>(i)]; e < firstEdge[static_cast<size_t>(i) + 1];
             ++e) {
            int j = edges[static_cast<size_t>(e)];
            if (distance[static_cast<size_t>(j)] == distance[static_cast<size_t>(i)] - 1) {
                chain.push_back(j);
                break;
            }
        }
    }
    std::vector<UnblockState> solution;
    for (int i : chain) solution.push_back(states[static_cast<size_t>(i)]);
    return solution;
}

}  // namespace

namespace {

// One random change of an arrangement in state s: one bar other than the me bar may be taken
// away, then one bar is added where it fits.
std::pair<UnblockPuzzle, UnblockState> mutate(Rng& rng, const UnblockPuzzle& puzzle,
                                              UnblockState s) {
    const int bars = static_cast<int>(puzzle.bars.size());
    const int drop = bars > 6 && rng.below(2) ? 1 + rng.below(bars - 1) : -1;
    UnblockPuzzle next;
    UnblockState state = 0;
    for (int b = 0; b < bars; ++b) {
        if (b == drop) continue;
        state = UnblockPuzzle::withHead(state, next.bars.size(),
                                        UnblockPuzzle::head(s, static_cast<size_t>(b)));
        next.bars.push_back(puzzle.bars[static_cast<size_t>(b)]);
    }
    const uint64_t taken = next.occupancy(state);
    for (int attempt = 0; attempt < 50 && next.bars.size() < kMaxBars; ++attempt) {
        UnblockBarShape bar{rng.below(2) == 0, rng.below(4) == 0 ? 3 : 2, rng.below(kN)};
        if (bar.horizontal && bar.lane == kUnblockExitRow) continue;  // it would block the exit
        const int h = rng.below(kN - bar.length + 1);
        if (barCells(bar, h) & taken) continue;
        state = UnblockPuzzle::withHead(state, next.bars.size(), h);
        next.bars.push_back(bar);
        break;
    }
    return {next, state};
}

}  // namespace

std::vector<UnblockLevel> generateUnblockLevels(uint64_t seed, int count) {
    Rng rng(seed);
    std::vector<UnblockLevel> pool;
    std::set<std::string> starts;
    const size_t wanted = static_cast<size_t>(count) * 2;
    for (int attempt = 0; pool.size() < wanted && attempt < count * 40; ++attempt) {
        auto [puzzle, s] = randomArrangement(rng);
        std::vector<UnblockState> chain = hardestSolution(puzzle, s);
        if (chain.size() < 2) continue;  // unsolvable, too large, or already solved
        // A climb of random length keeps the changes that do not make the hardest start
        // easier: short climbs leave easy levels, long ones find hard ones.
        for (int step = 0, steps = rng.below(25); step < steps; ++step) {
            auto [changed, changedState] = mutate(rng, puzzle, chain.front());
            std::vector<UnblockState> harder = hardestSolution(changed, changedState);
            if (harder.size() < chain.size()) continue;
            puzzle = std::move(changed);
            chain = std::move(harder);
        }
        if (!starts.insert(unblockBoardString(puzzle, chain.front())).second) continue;
        pool.push_back({puzzle, std::move(chain)});
    }
    std::stable_sort(pool.begin(), pool.end(), [](const UnblockLevel& a, const UnblockLevel& b) {
        return a.solution.size() < b.solution.size();
    });
    // Evenly spaced picks keep the easiest and the hardest and the shape in between.
    std::vector<UnblockLevel> levels;
    const size_t n = std::min(pool.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i)
        levels.push_back(pool[n <= 1 ? 0 : i * (pool.size() - 1) / (n - 1)]);
    return levels;
}

}  // namespace levelpacks
