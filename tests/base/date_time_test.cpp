/*
 * Checks the date value against tables of calendar stamps: which stamps it accepts, the second
 * count it holds and what it gives back. The value counts signed seconds from 1899-12-30 00:00 and
 * carries a validity state beside the count. An invalid value also reads as 0 seconds, so the
 * tests look at validity separately from the count. Stamps go in through the constructor and come
 * back through GetAsSystemTime, while FromDays and GetDays convert to and from a fractional day
 * count.
 */
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/test_support.h"

namespace skarvel {
namespace {

using test::Stamp;

// The leap-year rows cover the century rule: 2000 divides by 400 and has a 29 February, 1900
// divides only by 100 and has none. The last rows fix the accepted range, from 0100-01-01 00:00:00
// to 9999-12-31 23:59:59.
TEST(COleDateTime, AcceptsOnlyRealDatesAndTimes) {
    const struct {
        SkarvelSystemTime st;
        bool valid;
    } cases[] = {
        {Stamp(2016, 6, 2, 9, 18, 52), true},
        {Stamp(2016, 2, 29), true},
        {Stamp(2000, 2, 29), true},
        {Stamp(1900, 2, 29), false},
        {Stamp(2015, 2, 29), false},
        {Stamp(2016, 4, 31), false},
        {Stamp(2016, 12, 31, 23, 59, 59), true},
        {Stamp(2016, 0, 1), false},
        {Stamp(2016, 13, 1), false},
        {Stamp(2016, 1, 0), false},
        {Stamp(2016, 1, 1, 24), false},
        {Stamp(2016, 1, 1, 0, 60), false},
        {Stamp(2016, 1, 1, 0, 0, 60), false},
        {Stamp(100, 1, 1), true},
        {Stamp(99, 12, 31, 23, 59, 59), false},
        {Stamp(9999, 12, 31, 23, 59, 59), true},
        {Stamp(10000, 1, 1), false},
        {Stamp(65535, 65535, 65535, 65535, 65535, 65535), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay << " "
                                        << c.st.wHour << ":" << c.st.wMinute << ":" << c.st.wSecond);
        const COleDateTime value(c.st);
        EXPECT_EQ(value.IsValid(), c.valid);
        EXPECT_EQ(value.GetStatus(), c.valid ? COleDateTime::DateTimeStatus::valid
                                             : COleDateTime::DateTimeStatus::invalid);
    }
}

// Days before the epoch need division that rounds down: -1 second belongs to day -1, a Friday (5),
// where truncation would give day 0. For 1970-01-01 the count is 25569 days * 86400 = 2209161600,
// and the weekday is (6 + 25569) % 7 = 4, counted on from the epoch's Saturday.
TEST(COleDateTime, CountsSecondsFromTheEpochAndFillsTheDayOfWeek) {
    const struct {
        SkarvelSystemTime st;
        int64_t seconds;
        uint16_t dayOfWeek;  // 0 Sunday
    } cases[] = {
        {Stamp(1899, 12, 30), 0, 6},
        {Stamp(1899, 12, 29, 23, 59, 59), -1, 5},
        {Stamp(1970, 1, 1), 2209161600, 4},
        {Stamp(2016, 2, 29, 12), 42429 * 86400LL + 43200, 1},
        {Stamp(2016, 6, 2, 9, 18, 52), 42523 * 86400LL + 9 * 3600 + 18 * 60 + 52, 4},
        {Stamp(100, 1, 1), -657434 * 86400LL, 5},
        {Stamp(9999, 12, 31, 23, 59, 59), 2958466 * 86400LL - 1, 5},
    };
    EXPECT_EQ(COleDateTime().GetSeconds(), 0);
    EXPECT_TRUE(COleDateTime().IsValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const COleDateTime value(c.st);
        EXPECT_EQ(value.GetSeconds(), c.seconds);
        SkarvelSystemTime back{};
        // A leftover 123 would make the memcmp below fail, so this shows that the call writes the
        // milliseconds as well.
        back.wMilliseconds = 123;
        ASSERT_TRUE(value.GetAsSystemTime(back));
        SkarvelSystemTime expected = c.st;
        // The weekday is worked out from the date, so the expected value comes from the table and
        // not from the input stamp.
        expected.wDayOfWeek = c.dayOfWeek;
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0)
            << back.wYear << "-" << back.wMonth << "-" << back.wDay << " dow " << back.wDayOfWeek;
    }
}

TEST(COleDateTime, IgnoresDayOfWeekAndMilliseconds) {
    SkarvelSystemTime st = Stamp(2016, 6, 2, 10);
    st.wDayOfWeek = 0;  // a Thursday given as a Sunday
    st.wMilliseconds = 999;
    EXPECT_TRUE(COleDateTime(st) == COleDateTime(Stamp(2016, 6, 2, 10)));
    // Even a millisecond count no clock can show leaves the value valid, unlike a second of 60.
    st.wMilliseconds = 65535;
    EXPECT_TRUE(COleDateTime(st).IsValid());
}

// A failed conversion returns false and leaves the caller's struct as it was, byte for byte.
TEST(COleDateTime, InvalidHasNoSystemTime) {
    SkarvelSystemTime st = Stamp(1, 2, 3);
    const SkarvelSystemTime before = st;
    EXPECT_FALSE(COleDateTime::Invalid().GetAsSystemTime(st));
    EXPECT_FALSE(COleDateTime(Stamp(2016, 2, 30)).GetAsSystemTime(st));
    EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0);
    // The same count as the epoch itself, so zero seconds alone doesn't tell an invalid value from
    // 1899-12-30.
    EXPECT_EQ(COleDateTime(Stamp(2016, 2, 30)).GetSeconds(), 0);
}

// With an invalid side even != is false, so !(a == b) can't stand in for a != b.
TEST(COleDateTime, ComparisonsAreFalseWhenEitherSideIsInvalid) {
    const COleDateTime early(Stamp(2016, 6, 2, 9));
    const COleDateTime late(Stamp(2016, 6, 2, 10));
    const COleDateTime invalid = COleDateTime::Invalid();
    const COleDateTime zero;  // valid, and the same count an invalid value holds

    EXPECT_TRUE(early < late && late > early && early <= late && late >= early && early != late);
    EXPECT_FALSE(early > late || late < early || early == late);
    EXPECT_TRUE(early == COleDateTime(Stamp(2016, 6, 2, 9)) && early <= early && early >= early);
    EXPECT_FALSE(early != early || early < early || early > early);

    // The zero value catches a comparison that looks at the counts alone: it would find zero equal
    // to invalid.
    for (const COleDateTime& other : {early, zero, invalid}) {
        EXPECT_FALSE(invalid < other || invalid > other || invalid <= other || invalid >= other ||
                     invalid == other || invalid != other);
        EXPECT_FALSE(other < invalid || other > invalid || other <= invalid || other >= invalid ||
                     other == invalid || other != invalid);
    }
}

TEST(COleDateTime, ConvertsToAndFromTheDayCount) {
    const struct {
        SkarvelSystemTime st;
        double days;
    } cases[] = {
        {Stamp(1899, 12, 30), 0.0},
        {Stamp(2016, 6, 2, 12), 42523.5},
        {Stamp(2016, 6, 2, 6), 42523.25},
        {Stamp(1899, 12, 29, 6), -1.25},  // the day counts back, its time forward
        {Stamp(1899, 12, 29), -1.0},
        {Stamp(1800, 1, 1, 18), -36522.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_DOUBLE_EQ(COleDateTime(c.st).GetDays(), c.days);
        EXPECT_TRUE(COleDateTime::FromDays(c.days) == COleDateTime(c.st));
    }
    // A fraction of a second rounds to the nearest second.
    EXPECT_EQ(COleDateTime::FromDays(42523.5 + 0.4 / 86400).GetSeconds(), COleDateTime(Stamp(2016, 6, 2, 12)).GetSeconds());
    // The last two values lie one day outside the range at either end. NaN, infinity and -1e300
    // fit no integer type, and converting them to one is undefined in C++, so they have to be
    // refused before any cast.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 2958466.0, -657435.0}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(COleDateTime::FromDays(bad).IsValid());
    }
    EXPECT_TRUE(COleDateTime::FromDays(-657434.0).IsValid());  // 0100-01-01
    EXPECT_EQ(COleDateTime::Invalid().GetDays(), 0.0);
}

}  // namespace
}  // namespace skarvel
