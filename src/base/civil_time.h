// Proleptic Gregorian calendar arithmetic on day counts: no tables, no C
// library time functions, no time zone. Day 0 is 1970-01-01.
#pragma once

#include <cstdint>

namespace skarvel {

inline constexpr int64_t kSecondsPerDay = 86400;

struct CivilDate {
    int64_t year;
    unsigned month;  // [1, 12]
    unsigned day;    // [1, 31]
};

// Days from 1970-01-01 to the given date (negative before it).
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);                // [0, 399]
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365]
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;             // [0, 146096]
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The date of a day count from 1970-01-01.
constexpr CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);                 // [0, 146096]
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    const unsigned mp = (5 * doy + 2) / 153;                                     // [0, 11]
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;                           // [1, 31]
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;                            // [1, 12]
    return {static_cast<int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

// Day of week of a day count from 1970-01-01: 0 Sunday .. 6 Saturday.
constexpr unsigned WeekdayFromDays(int64_t days) {
    return static_cast<unsigned>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

constexpr bool IsLeapYear(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned DaysInMonth(int64_t year, unsigned month) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A count of seconds from 1970-01-01 00:00:00 broken down into its calendar fields.
struct CivilTime {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

constexpr CivilTime CivilFromSeconds(int64_t seconds) {
    const int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const auto ofDay = static_cast<unsigned>(seconds - days * kSecondsPerDay);  // [0, 86399]
    const CivilDate date = CivilFromDays(days);
    return {date.year, date.month, date.day, ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(CivilFromDays(DaysFromCivil(1899, 12, 30)).day == 30);
static_assert(CivilFromDays(DaysFromCivil(2016, 2, 29)).month == 2);
static_assert(WeekdayFromDays(0) == 4);                          // a Thursday
static_assert(WeekdayFromDays(DaysFromCivil(1899, 12, 30)) == 6);  // a Saturday
static_assert(CivilFromSeconds(4294967295).year == 2106);

}  // namespace skarvel
