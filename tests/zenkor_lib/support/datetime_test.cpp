// The framework's clocks and calendar value: microseconds and seconds from the engine's
// clock, the calendar value and its two texts, and the reseed from the clock.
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

// Seconds since the epoch of a moment in local time.
std::time_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace

TEST(ZenDateTime, FieldsAndTextsOfALocalMoment) {
    ZEN_DATETIME when(localSeconds(2013, 3, 5, 9, 7, 3));
    EXPECT_EQ(when.year, 2013);
    EXPECT_EQ(when.month, 3);
    EXPECT_EQ(when.day, 5);
    EXPECT_EQ(when.hour, 9);
    EXPECT_EQ(when.minute, 7);
    EXPECT_EQ(when.second, 3);
    EXPECT_EQ(when.toDateString(), "2013-03-05");
    EXPECT_EQ(when.toDateTimeString(), "2013-03-05 09:07:03");
}

TEST(ZenDateTime, TextsPadEveryField) {
    ZEN_DATETIME late(localSeconds(1999, 12, 31, 23, 59, 58));
    EXPECT_EQ(late.toDateTimeString(), "1999-12-31 23:59:58");
    ZEN_DATETIME early(localSeconds(2020, 1, 2, 0, 0, 0));
    EXPECT_EQ(early.toDateTimeString(), "2020-01-02 00:00:00");
    EXPECT_EQ(early.toDateString(), "2020-01-02");
}

TEST_F(ZenClockTest, NowIsTheEngineTimeOfDay) {
    auto clock = install(1362474423123456LL);
    EXPECT_EQ(zen_now(), 1362474423123456LL);
    EXPECT_DOUBLE_EQ(zen_now_sec(), 1362474423.123456);
    clock->advance(1.5);
    EXPECT_EQ(zen_now(), 1362474424623456LL);
}

TEST_F(ZenClockTest, DateTimeTakesTheCurrentSecondInLocalTime) {
    install(static_cast<int64_t>(localSeconds(2013, 3, 5, 9, 7, 3)) * 1000000 + 999999);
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
