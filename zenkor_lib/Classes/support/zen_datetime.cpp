/*
 * Turns the engine's microsecond clock into seconds or local calendar fields and formats those as
 * text.
 */
#include "support/zen_datetime.h"

#include <cstdio>

#include "trellis/base/clock.h"

int64_t zen_now() {
    return trellis::timeOfDayMicros();
}

double zen_now_sec() {
    return static_cast<double>(zen_now()) / 1000000.0;
}

ZEN_DATETIME::ZEN_DATETIME() : ZEN_DATETIME(static_cast<std::time_t>(zen_now() / 1000000)) {}

ZEN_DATETIME::ZEN_DATETIME(std::time_t secondsSinceEpoch) {
    std::tm local{};
    if (localtime_r(&secondsSinceEpoch, &local) == nullptr) return;  // fields stay 0
    // tm counts years from 1900 and months from 0, so 113 and 0 become 2013 and 1.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
}

std::string ZEN_DATETIME::toDateString() const {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string ZEN_DATETIME::toDateTimeString() const {
    // Six ints of up to 11 characters, 5 separators and the zero take 72 bytes, so nothing is cut.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return text;
}
