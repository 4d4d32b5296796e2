// The calendar value and its two texts.
#include <gtest/gtest.h>

#include <ctime>

#include "support/zen_datetime.h"

namespace {

std::time_t localMoment(int year, int month, int day, int hour, int minute, int second) {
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
    ZEN_DATETIME when(localMoment(2013, 3, 5, 9, 7, 3));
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
    ZEN_DATETIME late(localMoment(1999, 12, 31, 23, 59, 58));
    EXPECT_EQ(late.toDateTimeString(), "1999-12-31 23:59:58");
    ZEN_DATETIME early(localMoment(2020, 1, 2, 0, 0, 0));
    EXPECT_EQ(early.toDateTimeString(), "2020-01-02 00:00:00");
    EXPECT_EQ(early.toDateString(), "2020-01-02");
}
