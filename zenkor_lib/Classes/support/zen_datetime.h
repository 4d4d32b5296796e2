// The framework's clocks: microseconds since the epoch read from the engine's clock, seconds as
// a double, and a calendar date-time value with two text forms.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

/// Microseconds since the epoch: seconds x 1000000 + microseconds of the engine's time of day.
int64_t zen_now();

/// zen_now() in seconds.
double zen_now_sec();

/// A calendar date and time in local time, to the second.
struct ZEN_DATETIME {
    int year = 0;    ///< full year, e.g. 2013
    int month = 0;   ///< 1 to 12
    int day = 0;     ///< 1 to 31
    int hour = 0;    ///< 0 to 23
    int minute = 0;  ///< 0 to 59
    int second = 0;  ///< 0 to 60 (a leap second)

    /// The local calendar time of the current second of the engine's clock.
    ZEN_DATETIME();
    /// The local calendar time of a moment given in whole seconds since the epoch.
    explicit ZEN_DATETIME(std::time_t secondsSinceEpoch);

    /// "YYYY-MM-DD".
    std::string toDateString() const;
    /// "YYYY-MM-DD hh:mm:ss".
    std::string toDateTimeString() const;
};
