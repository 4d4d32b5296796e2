// The framework's clocks read the engine's clock: microseconds, seconds, the calendar value and
// the reseed from the clock.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "support/zen_datetime.h"
#include "support/zen_random.h"
#include "trellis/base/clock.h"

namespace {

// Installs a virtual engine clock for one test and restores the real one afterwards.
class ZenClockTest : public testing::Test {
protected:
    void TearDown() override { trellis::setEngineClock(nullptr); }

    std::shared_ptr<trellis::VirtualClock> install(int64_t epochMicros) {
        auto clock = std::make_shared<trellis::VirtualClock>(epochMicros);
        trellis::setEngineClock(clock);
        return clock;
    }
};

int64_t localMicros(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t)) * 1000000;
}

}  // namespace

TEST_F(ZenClockTest, NowIsTheEngineTimeOfDay) {
    auto clock = install(1362474423123456LL);
    EXPECT_EQ(zen_now(), 1362474423123456LL);
    EXPECT_DOUBLE_EQ(zen_now_sec(), 1362474423.123456);
    clock->advance(1.5);
    EXPECT_EQ(zen_now(), 1362474424623456LL);
}

TEST_F(ZenClockTest, DateTimeTakesTheCurrentSecondInLocalTime) {
    install(localMicros(2013, 3, 5, 9, 7, 3) + 999999);
    ZEN_DATETIME now;
    EXPECT_EQ(now.toDateString(), "2013-03-05");
    EXPECT_EQ(now.toDateTimeString(), "2013-03-05 09:07:03");
}

TEST_F(ZenClockTest, ReseedFromTheClockUsesTheLow31BitsOfTheMicroseconds) {
    const int64_t micros = 0x123456789ABCDEFLL;  // bit 31 of the low word is set
    install(micros);
    zen_srand_now();
    const unsigned first = zen_rand();
    zen_srand(static_cast<unsigned>(micros) & 0x7FFFFFFFu);
    EXPECT_EQ(zen_rand(), first);

    zen_srand_now();  // the same microsecond: the same draws
    EXPECT_EQ(zen_rand(), first);
}
