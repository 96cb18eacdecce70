/*
 * Converts between calendar fields, a day count with fraction and the stored whole seconds. Both
 * ways in give the invalid value for anything outside the years 100 to 9999, so the ways out need
 * no range check. Those split the seconds with FloorDiv, which keeps the time of day non-negative
 * before 1899-12-30 too.
 */
#include "base/date_time.h"

#include <cmath>

#include "base/civil_time.h"

namespace skarvel {
namespace {

// The day the value counts from, as a day count from 1970-01-01.
constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

constexpr int64_t SecondsFromEpoch(int64_t year, unsigned month, unsigned day) {
    return (DaysFromCivil(year, month, day) - kEpochDays) * kSecondsPerDay;
}

// The valid range: 0100-01-01 00:00:00 up to 9999-12-31 23:59:59.
constexpr int64_t kFirstSecond = SecondsFromEpoch(100, 1, 1);
constexpr int64_t kLastSecond = SecondsFromEpoch(10000, 1, 1) - 1;

static_assert(CivilFromDays(kEpochDays).year == 1899 && CivilFromDays(kEpochDays).month == 12 &&
              CivilFromDays(kEpochDays).day == 30);

bool IsRealDateTime(const SkarvelSystemTime& st) {
    // The month is checked before DaysInMonth is called with it.
    return st.wYear >= 100 && st.wYear <= 9999 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour <= 23 && st.wMinute <= 59 &&
           st.wSecond <= 59;
}

}  // namespace

COleDateTime::COleDateTime(const SkarvelSystemTime& st) {
    if (!IsRealDateTime(st)) {
        *this = Invalid();
        return;
    }
    m_seconds = SecondsFromEpoch(st.wYear, st.wMonth, st.wDay) + st.wHour * int64_t{3600} +
                st.wMinute * int64_t{60} + st.wSecond;
}

COleDateTime COleDateTime::FromDays(double days) {
    // A negative count d stands for the instant ceil(d) - (d - ceil(d)).
    const double instant = days >= 0 ? days : 2 * std::ceil(days) - days;
    // For -1.25 the instant is -2 + 1.25 = -0.75, which gives -64800 seconds.
    const double seconds = std::round(instant * static_cast<double>(kSecondsPerDay));
    // Negated so that NaN, which fails these comparisons, is rejected too; the cast below is
    // undefined for NaN and for values beyond int64_t.
    if (!(seconds >= static_cast<double>(kFirstSecond) && seconds <= static_cast<double>(kLastSecond)))
        return Invalid();
    return COleDateTime(static_cast<int64_t>(seconds), DateTimeStatus::valid);
}

double COleDateTime::GetDays() const {
    const int64_t day = FloorDiv(m_seconds, kSecondsPerDay);
    const double fraction = static_cast<double>(m_seconds - day * kSecondsPerDay) / kSecondsPerDay;  // [0, 1)
    // Before the epoch the fraction is subtracted: -64800 seconds split into day -1 and fraction
    // 0.25, giving -1.25.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

bool COleDateTime::GetAsSystemTime(SkarvelSystemTime& st) const {
    if (!IsValid()) return false;
    // Adding kEpochDays turns the count into days from 1970-01-01, as CivilFromDays reads them.
    const int64_t days = FloorDiv(m_seconds, kSecondsPerDay) + kEpochDays;
    const auto ofDay = static_cast<unsigned>(m_seconds - FloorDiv(m_seconds, kSecondsPerDay) * kSecondsPerDay);
    const CivilDate date = CivilFromDays(days);
    st.wYear = static_cast<uint16_t>(date.year);  // [100, 9999]
    st.wMonth = static_cast<uint16_t>(date.month);
    st.wDayOfWeek = static_cast<uint16_t>(WeekdayFromDays(days));
    st.wDay = static_cast<uint16_t>(date.day);
    st.wHour = static_cast<uint16_t>(ofDay / 3600);
    st.wMinute = static_cast<uint16_t>(ofDay / 60 % 60);
    st.wSecond = static_cast<uint16_t>(ofDay % 60);
    st.wMilliseconds = 0;
    return true;
}

}  // namespace skarvel
