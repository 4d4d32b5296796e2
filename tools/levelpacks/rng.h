// A small deterministic random source for the level-pack generators: the same seed gives the
// same packs on every platform and standard library (no std:: distributions are used).
#pragma once

#include <cstdint>

namespace levelpacks {

/// SplitMix64: 64-bit state, full period, good enough for shuffling and sampling.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    /// The next 64 random bits.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /// A number in 0 … n − 1 (n > 0); the modulo bias is below 2^-50 for the small n used here.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

    /// A number in lo … hi, both ends included.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    uint64_t state_;
};

}  // namespace levelpacks
