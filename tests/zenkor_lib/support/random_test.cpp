// The process-wide generator: its fixed values, the whole stream against a separate
// computation, and the integer and float draws built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/zen_random.h"

namespace {

// An independent computation of the stream: the recurrence h[i] = h[i - 31] + h[i - 3]
// (mod 2^32) over an unbounded history, output h[i] >> 1. The first draw adds word 0 to
// word 3 and every later one moves both cursors by one, so the history starts with the
// 31 state words rotated to begin at word 3. No cursors, no wrap-around.
class ReferenceStream {
public:
    explicit ReferenceStream(const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) h_.push_back(words[(i + 3) % words.size()]);
    }

    static ReferenceStream seeded(uint32_t seed) {
        std::vector<uint32_t> words(31);
        words[0] = seed;
        for (int i = 1; i < 31; ++i) words[i] = words[i - 1] * 1103515145u + 12345u;
        return ReferenceStream(words);
    }

    uint32_t next() {
        size_t i = h_.size();
        uint32_t v = h_[i - 31] + h_[i - 3];
        h_.push_back(v);
        return v >> 1;
    }

private:
    std::vector<uint32_t> h_;
};

std::vector<uint32_t> readInitialTable() {
    std::ifstream in(std::string(POMARIA_SAMPLES_DIR) + "/../data/random-initial-table.txt");
    std::vector<uint32_t> words;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string word;
        while (fields >> word)
            words.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    }
    return words;
}

// Exit code 0 when the generator, never seeded in this process, starts with its three known
// values and, when the initial table is given, goes on with that table's stream; the reason on
// standard error otherwise.
int checkUnseededStream(const std::vector<uint32_t>& table) {
    const unsigned known[] = {2078917053u, 143302914u, 1027100827u};
    std::vector<unsigned> drawn;
    for (int i = 0; i < 4000; ++i) drawn.push_back(zen_rand());
    for (int i = 0; i < 3; ++i) {
        if (drawn[i] != known[i]) {
            std::fprintf(stderr, "draw %d: %u, expected %u\n", i, drawn[i], known[i]);
            return 1;
        }
    }
    if (table.empty()) return 0;
    ReferenceStream reference(table);
    for (int i = 0; i < 4000; ++i) {
        const unsigned expected = reference.next();
        if (drawn[i] != expected) {
            std::fprintf(stderr, "draw %d: %u, expected %u from the table\n", i, drawn[i],
                         expected);
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Other tests of this program reseed the generator, so these checks run in a fresh copy of the
// program (the "threadsafe" death-test style re-executes it), where nothing has drawn yet.
TEST(ZenRandom, UnseededGeneratorGivesItsKnownFirstValues) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkUnseededStream({})), testing::ExitedWithCode(0), "");
}

TEST(ZenRandom, UnseededStreamStartsFromTheInitialTable) {
    std::vector<uint32_t> table = readInitialTable();
    if (table.empty()) GTEST_SKIP() << "no shared data folder beside the samples folder";
    ASSERT_EQ(table.size(), 31u);
    ASSERT_EQ(table[0], 0x9a319039u);
    ASSERT_EQ(table[30], 0x27fb47b9u);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkUnseededStream(table)), testing::ExitedWithCode(0), "");
}

TEST(ZenRandom, SeedOneGivesItsKnownValues) {
    zen_srand(1);
    const unsigned expected[] = {1169462670u, 1403116859u, 2040404048u, 817533454u, 333688531u};
    for (unsigned value : expected) EXPECT_EQ(zen_rand(), value);
}

TEST(ZenRandom, WholeStreamMatchesTheRecurrenceForSeveralSeeds) {
    for (uint32_t seed : {0u, 1u, 12345u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        zen_srand(seed);
        ReferenceStream reference = ReferenceStream::seeded(seed);
        for (int i = 0; i < 5000; ++i) {
            unsigned value = zen_rand();
            ASSERT_EQ(value, reference.next()) << "seed " << seed << " draw " << i;
            ASSERT_LE(value, 0x7FFFFFFFu);
        }
    }
}

// The bulk draw works on the stream laid out in order and writes the ring back: runs of every
// length around the ring's size and the fill's chunk, started at every cursor position, mixed
// with single draws, must give the reference stream and leave the generator where it would be.
TEST(ZenRandom, FillGivesTheSameStreamAsSingleDraws) {
    for (uint32_t seed : {1u, 20130305u}) {
        zen_srand(seed);
        ReferenceStream reference = ReferenceStream::seeded(seed);
        long drawn = 0;
        for (size_t count : {0u, 1u, 2u, 3u, 30u, 31u, 32u, 81u, 95u, 96u, 97u, 192u, 500u}) {
            for (int start = 0; start < 31; ++start) {  // one single draw moves the cursors on
                std::vector<unsigned> values(count + 1, 0u);
                zen_rand_fill(values.data(), count);
                values[count] = zen_rand();
                for (size_t i = 0; i <= count; ++i)
                    ASSERT_EQ(values[i], reference.next())
                        << "seed " << seed << " draw " << drawn + static_cast<long>(i);
                drawn += static_cast<long>(count) + 1;
            }
        }
    }
}

TEST(ZenRandom, ReseedingRestartsTheSameStream) {
    zen_srand(77);
    std::vector<unsigned> first;
    for (int i = 0; i < 100; ++i) first.push_back(zen_rand());
    zen_srand(77);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(zen_rand(), first[i]);
}

TEST(ZenRandInt, ArgumentsInEitherOrderDrawTheSameValue) {
    for (int i = 0; i < 200; ++i) {
        zen_srand(static_cast<unsigned>(i));
        int forward = zen_rand_int(2, 5);
        zen_srand(static_cast<unsigned>(i));
        int backward = zen_rand_int(5, 2);
        EXPECT_EQ(forward, backward);
        EXPECT_GE(forward, 2);
        EXPECT_LE(forward, 5);
    }
}

TEST(ZenRandInt, IsTheRemainderOfOneDrawAndCoversBothEnds) {
    zen_srand(9);
    ReferenceStream reference = ReferenceStream::seeded(9);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        int value = zen_rand_int(-3, 3);
        EXPECT_EQ(value, -3 + static_cast<int>(reference.next() % 7u));
        seen.insert(value);
    }
    EXPECT_EQ(seen, (std::set<int>{-3, -2, -1, 0, 1, 2, 3}));
}

TEST(ZenRandInt, EqualEndsStillAdvanceTheGenerator) {
    zen_srand(5);
    ReferenceStream reference = ReferenceStream::seeded(5);
    EXPECT_EQ(zen_rand_int(7, 7), 7);
    reference.next();
    EXPECT_EQ(zen_rand(), reference.next());
}

TEST(ZenRandInt, FullIntRangeTakesTheDrawWhole) {
    zen_srand(3);
    ReferenceStream reference = ReferenceStream::seeded(3);
    int value = zen_rand_int(INT32_MIN, INT32_MAX);
    EXPECT_EQ(static_cast<uint32_t>(value), static_cast<uint32_t>(INT32_MIN) + reference.next());
}

TEST(ZenRandFloat, GivesThousandthsWithinTheRange) {
    zen_srand(11);
    bool sawFraction = false;
    for (int i = 0; i < 2000; ++i) {
        float value = zen_rand_float(0, 5);
        ASSERT_GE(value, 0.f);
        ASSERT_LE(value, 5.f);
        float thousandths = value * 1000.f;
        ASSERT_NEAR(thousandths, std::round(thousandths), 1e-2f) << value;
        if (std::fmod(std::round(thousandths), 1000.f) != 0.f) sawFraction = true;
    }
    EXPECT_TRUE(sawFraction);
}

// Within int the ends in thousandths are truncated toward zero, as a plain conversion does.
TEST(ZenRandFloat, IsTheIntegerDrawOnTheTruncatedThousandths) {
    const struct {
        float a, b;
        int lowThousandths, highThousandths;
    } cases[] = {
        {0.f, 5.f, 0, 5000},    {0.0015f, 0.0099f, 1, 9},    {-1.5f, 2.25f, -1500, 2250},
        {-0.0019f, 0.f, -1, 0}, {2.25f, -1.5f, -1500, 2250}, {1e6f, 2e6f, 1000000000, 2000000000},
    };
    for (const auto& c : cases) {
        for (unsigned seed = 0; seed < 20; ++seed) {
            zen_srand(seed);
            const float got = zen_rand_float(c.a, c.b);
            const unsigned next = zen_rand();
            zen_srand(seed);
            float want =
                static_cast<float>(zen_rand_int(c.lowThousandths, c.highThousandths)) / 1000;
            want = std::clamp(want, std::min(c.a, c.b), std::max(c.a, c.b));
            ASSERT_EQ(got, want) << c.a << " " << c.b << " seed " << seed;
            ASSERT_EQ(zen_rand(), next) << "one draw";
        }
    }
}

// Ends whose thousandths lie beyond int are taken at int's limits and a NaN end counts as 0
// before the integer draw; the result is then kept within the ends that are numbers. Every call
// still draws exactly one value. UndefinedBehaviorSanitizer runs this test too.
TEST(ZenRandFloat, EndsBeyondTheIntRangeAreTakenAtItsLimits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float a, b;
        int lowThousandths, highThousandths;
    } cases[] = {
        {0.f, 1e10f, 0, INT32_MAX},
        {-1e10f, 0.f, INT32_MIN, 0},
        {-inf, inf, INT32_MIN, INT32_MAX},
        {3e9f, 4e9f, INT32_MAX, INT32_MAX},
        {nan, 1.f, 0, 1000},
        {-2.f, nan, -2000, 0},
    };
    for (const auto& c : cases) {
        for (unsigned seed = 0; seed < 50; ++seed) {
            SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " seed " << seed);
            zen_srand(seed);
            const float got = zen_rand_float(c.a, c.b);
            const unsigned next = zen_rand();
            zen_srand(seed);
            float want =
                static_cast<float>(zen_rand_int(c.lowThousandths, c.highThousandths)) / 1000;
            if (!std::isnan(c.a)) want = std::max(want, c.a);
            if (!std::isnan(c.b)) want = std::min(want, c.b);
            ASSERT_EQ(got, want);
            ASSERT_EQ(zen_rand(), next) << "one draw";
        }
    }
    zen_srand(1);
    EXPECT_EQ(zen_rand_float(3e9f, 4e9f), 3e9f);
}

TEST(ZenRandFloat, ReversedArgumentsAndNegativeRanges) {
    zen_srand(4);
    float forward = zen_rand_float(-1.5f, 2.25f);
    zen_srand(4);
    float backward = zen_rand_float(2.25f, -1.5f);
    EXPECT_EQ(forward, backward);
    EXPECT_GE(forward, -1.5f);
    EXPECT_LE(forward, 2.25f);
    EXPECT_EQ(zen_rand_float(0.25f, 0.25f), 0.25f);
}
