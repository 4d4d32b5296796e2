#include "support/zen_random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/zen_datetime.h"

namespace {

constexpr int kDegree = 31;
constexpr uint32_t kSeedMultiplier = 1103515145u;  // not the common 1103515245
constexpr uint32_t kSeedIncrement = 12345u;
constexpr int kFrontStart = 3;  // the lag of the trinomial x^31 + x^3 + 1

// The state before any seeding: the 31-word table of the BSD random(3) generator of type 3,
// copied from data/random-initial-table.txt.
uint32_t gState[kDegree] = {
    0x9a319039, 0x32d9c024, 0x9b663182, 0x5da1f342, 0xde3b81e0, 0xdf0a6fb5, 0xf103bc02, 0x48f340fb,
    0x7449e56b, 0xbeb1dbb0, 0xab5c5918, 0x946554fd, 0x8c2e680f, 0xeb3d799f, 0xb11ee0b7, 0x2d436b86,
    0xda672e2a, 0x1588ca88, 0xe369735d, 0x904f35f7, 0xd7158fd6, 0x6fa6f051, 0x616e6b96, 0xac94efdc,
    0x36413f93, 0xc622c298, 0xf5a42ab8, 0x8a88d77b, 0xf5ad9d0e, 0x8999220b, 0x27fb47b9,
};
// Front and rear cursors into gState; they always differ by kFrontStart modulo kDegree.
int gFront = kFrontStart;
int gRear = 0;

// x * 1000 (a float product) truncated toward zero, saturated at the ends of int; NaN counts as
// 0. Products within int convert exactly as a plain cast does.
int thousandths(float x) {
    const float product = x * 1000;
    if (std::isnan(product)) return 0;
    if (product >= 2147483648.0f) return INT_MAX;  // 2^31, the first float above INT_MAX
    if (product < -2147483648.0f) return INT_MIN;
    return static_cast<int>(product);
}

}  // namespace

void zen_srand(unsigned seed) {
    uint32_t value = seed;
    gState[0] = value;
    for (int i = 1; i < kDegree; ++i) {
        value = value * kSeedMultiplier + kSeedIncrement;  // wraps modulo 2^32
        gState[i] = value;
    }
    gFront = kFrontStart;
    gRear = 0;
}

void zen_srand_now() {
    zen_srand(static_cast<uint32_t>(zen_now()) & 0x7FFFFFFFu);
}

unsigned zen_rand() {
    uint32_t sum = gState[gFront] + gState[gRear];
    gState[gFront] = sum;
    if (++gFront == kDegree) {
        gFront = 0;
        ++gRear;
    } else if (++gRear == kDegree) {
        gRear = 0;
    }
    return sum >> 1;
}

// Value i of the stream is x[i] = x[i - 31] + x[i - 3] (modulo 2^32), returned shifted right by
// one: gState holds the last 31 values, the oldest at the front cursor, and the rear cursor
// trails it by kFrontStart. Laid out in stream order, the values three back stay in registers,
// so consecutive values no longer wait on each other through memory, as zen_rand's do.
void zen_rand_fill(unsigned* out, size_t count) {
    static_assert(kFrontStart == 3, "the loop keeps exactly three values in registers");
    constexpr size_t kChunk = 96;
    uint32_t seq[kDegree + kChunk];  // seq[j]: a value of the stream, oldest first
    const int front = gFront;
    std::memcpy(seq, gState + front, sizeof(uint32_t) * static_cast<size_t>(kDegree - front));
    std::memcpy(seq + (kDegree - front), gState, sizeof(uint32_t) * static_cast<size_t>(front));
    size_t done = 0;
    while (done < count) {
        const size_t m = std::min(count - done, kChunk);
        uint32_t back3 = seq[kDegree - 3], back2 = seq[kDegree - 2], back1 = seq[kDegree - 1];
        for (size_t t = 0; t < m; ++t) {
            const uint32_t value = seq[t] + back3;
            seq[kDegree + t] = value;
            out[done + t] = value >> 1;
            back3 = back2;
            back2 = back1;
            back1 = value;
        }
        std::memmove(seq, seq + m, sizeof(uint32_t) * kDegree);  // the newest 31 stay
        done += m;
    }
    // Back into the ring: the cursors move on by count, the oldest value goes to the new front.
    const int newFront = static_cast<int>((static_cast<size_t>(front) + count) % kDegree);
    std::memcpy(gState + newFront, seq, sizeof(uint32_t) * static_cast<size_t>(kDegree - newFront));
    std::memcpy(gState, seq + (kDegree - newFront),
                sizeof(uint32_t) * static_cast<size_t>(newFront));
    gFront = newFront;
    gRear = (newFront + kDegree - kFrontStart) % kDegree;
}

int zen_rand_int(int a, int b) {
    if (b < a) {
        int t = a;
        a = b;
        b = t;
    }
    // Unsigned arithmetic keeps the span exact even for a = INT_MIN, b = INT_MAX, where
    // b - a + 1 wraps to 0 and the value is taken whole.
    uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
    uint32_t value = zen_rand();
    uint32_t offset = span == 0 ? value : value % span;
    return static_cast<int>(static_cast<uint32_t>(a) + offset);
}

float zen_rand_float(float a, float b) {
    if (a > b) {
        float t = a;
        a = b;
        b = t;
    }
    float v = static_cast<float>(zen_rand_int(thousandths(a), thousandths(b))) / 1000;
    if (v < a) return a;
    if (v > b) return b;
    return v;
}
