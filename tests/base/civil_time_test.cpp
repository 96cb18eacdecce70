/*
 * Checks the conversions between day or second counts and civil dates, by walking a range of years
 * day by day and then at single moments either side of 1970.
 */
#include "base/civil_time.h"

#include <gtest/gtest.h>

namespace skarvel {
namespace {

TEST(CivilTime, EveryDayOfTheValidYearsRoundTrips) {
    int64_t days = DaysFromCivil(100, 1, 1);
    // Taken from the function under test, so the loop proves only the weekday's step; the Thursday
    // below fixes its numbering.
    unsigned weekday = WeekdayFromDays(days);
    for (int64_t year = 100; year <= 9999; ++year)
        for (unsigned month = 1; month <= 12; ++month)
            for (unsigned day = 1; day <= DaysInMonth(year, month); ++day, ++days) {
                ASSERT_EQ(DaysFromCivil(year, month, day), days);
                const CivilDate date = CivilFromDays(days);
                ASSERT_EQ(date.year, year);
                ASSERT_EQ(date.month, month);
                ASSERT_EQ(date.day, day);
                ASSERT_EQ(WeekdayFromDays(days), weekday);
                weekday = (weekday + 1) % 7;
            }
}

TEST(CivilTime, SecondsBreakDownOnBothSidesOfTheEpoch) {
    // 16961 days and 83500 seconds, which is 23:11:40.
    const CivilTime t = CivilFromSeconds(0x5759F7AC);
    EXPECT_EQ(t.year, 2016);
    EXPECT_EQ(t.month, 6u);
    EXPECT_EQ(t.day, 9u);
    EXPECT_EQ(t.hour, 23u);
    EXPECT_EQ(t.minute, 11u);
    EXPECT_EQ(t.second, 40u);
    // Division truncating toward zero would give 1970 here.
    const CivilTime before = CivilFromSeconds(-1);
    EXPECT_EQ(before.year, 1969);
    EXPECT_EQ(before.day, 31u);
    EXPECT_EQ(before.second, 59u);
    EXPECT_EQ(WeekdayFromDays(DaysFromCivil(2016, 6, 2)), 4u);  // a Thursday
}

}  // namespace
}  // namespace skarvel
