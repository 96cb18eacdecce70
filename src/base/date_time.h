// The date-time value: a whole number of seconds from 1899-12-30 00:00:00 and
// a valid or invalid status. Integer seconds keep equal stamps equal; the day
// count with fraction is only produced or read when asked for.
#pragma once

#include <cstdint>

#include "skarvel.h"

namespace skarvel {

class COleDateTime {
public:
    enum class DateTimeStatus { valid, invalid };

    // Valid, 1899-12-30 00:00:00.
    constexpr COleDateTime() = default;

    // Valid only for a real date and time: year 100..9999, month 1..12, day within
    // that month of the Gregorian calendar, hour 0..23, minute and second 0..59.
    // The day of week and the milliseconds play no part.
    explicit COleDateTime(const SkarvelSystemTime& st);

    static constexpr COleDateTime Invalid() { return COleDateTime(0, DateTimeStatus::invalid); }

    // The day count from 1899-12-30 with the time of day as its fraction. Before
    // that day the whole part counts days back and the fraction still runs
    // forward: -1.25 is 1899-12-29 06:00:00. Rounded to the nearest second;
    // invalid outside the years 100..9999 or for a value that is no number.
    static COleDateTime FromDays(double days);

    DateTimeStatus GetStatus() const { return m_status; }
    bool IsValid() const { return m_status == DateTimeStatus::valid; }

    // Seconds from 1899-12-30 00:00:00 (0 when invalid).
    int64_t GetSeconds() const { return m_seconds; }

    // The day count in the form FromDays reads; 0.0 when invalid.
    double GetDays() const;

    // The calendar fields with the day of week filled and milliseconds 0; false
    // (and st untouched) when the value is invalid.
    bool GetAsSystemTime(SkarvelSystemTime& st) const;

    // Every comparison is false when either side is invalid.
    friend bool operator==(const COleDateTime& a, const COleDateTime& b) {
        return BothValid(a, b) && a.m_seconds == b.m_seconds;
    }
    friend bool operator!=(const COleDateTime& a, const COleDateTime& b) {
        return BothValid(a, b) && a.m_seconds != b.m_seconds;
    }
    friend bool operator<(const COleDateTime& a, const COleDateTime& b) {
        return BothValid(a, b) && a.m_seconds < b.m_seconds;
    }
    friend bool operator>(const COleDateTime& a, const COleDateTime& b) {
        return BothValid(a, b) && a.m_seconds > b.m_seconds;
    }
    friend bool operator<=(const COleDateTime& a, const COleDateTime& b) {
        return BothValid(a, b) && a.m_seconds <= b.m_seconds;
    }
    friend bool operator>=(const COleDateTime& a, const COleDateTime& b) {
        return BothValid(a, b) && a.m_seconds >= b.m_seconds;
    }

private:
    constexpr COleDateTime(int64_t seconds, DateTimeStatus status) : m_seconds(seconds), m_status(status) {}

    static bool BothValid(const COleDateTime& a, const COleDateTime& b) { return a.IsValid() && b.IsValid(); }

    int64_t m_seconds = 0;  // 0 whenever the status is invalid
    DateTimeStatus m_status = DateTimeStatus::valid;
};

}  // namespace skarvel
