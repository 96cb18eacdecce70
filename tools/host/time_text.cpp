/*
 * Converts between time texts, a count of seconds from 1970-01-01 00:00:00 and a system time's
 * separate fields, with no time zone applied. The parsers walk a text with a shared position, fill
 * Fields and leave the range checks to FromFields, as does the conversion from a system time. The
 * other direction goes through Break, which splits a count into date, weekday and time of day.
 * Text or fields that make no valid time give nullopt.
 */
#include "time_text.h"

#include <chrono>
#include <cstdio>

namespace skarvel::host {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

struct Fields {
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

std::optional<CivilSeconds> FromFields(const Fields& f) {
    const year_month_day date{std::chrono::year{f.year}, std::chrono::month{f.month},
                              std::chrono::day{f.day}};
    // ok() refuses dates the calendar lacks, such as 30 February, before they are turned into
    // days. A leap second's 60 is refused too.
    if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    const CivilSeconds dayCount = sys_days(date).time_since_epoch().count();
    // 1970-01-02 00:01:05 is day 1, so 86400 + 60 + 5 = 86465.
    return dayCount * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

// Reads a run of minDigits to maxDigits digits at pos.
template <typename Char>
bool ReadNumber(std::basic_string_view<Char> text, size_t& pos, size_t minDigits, size_t maxDigits,
                unsigned& value) {
    // Stops at maxDigits even if more digits follow: with 1 to 2 digits, "123" gives 12 and leaves
    // the 3 for the caller's next check to refuse. On failure pos may have moved, so callers give
    // up at once.
    size_t count = 0;
    value = 0;
    while (pos < text.size() && count < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
        ++pos, ++count;
    }
    return count >= minDigits;
}

template <typename Char>
bool Expect(std::basic_string_view<Char> text, size_t& pos, char what) {
    if (pos >= text.size() || text[pos] != static_cast<Char>(what)) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<CivilSeconds> ParseTimeArgument(std::string_view text) {
    Fields f;
    unsigned year = 0;
    size_t pos = 0;
    // A year alone is refused here, which also keeps the read of text[pos] below within the text.
    if (!ReadNumber(text, pos, 4, 4, year) || pos >= text.size()) return std::nullopt;
    // The date's separator: "-" as ISO 8601 and the file names write it, "/" as the records do.
    const char dateSeparator = text[pos];
    if (dateSeparator != '-' && dateSeparator != '/') return std::nullopt;
    // The separator was only looked at so far; this consumes it, and the second one must be the
    // same, so "2024-03/05" is refused.
    if (!Expect(text, pos, dateSeparator) || !ReadNumber(text, pos, 1, 2, f.month) ||
        !Expect(text, pos, dateSeparator) || !ReadNumber(text, pos, 1, 2, f.day))
        return std::nullopt;
    f.year = static_cast<int>(year);
    if (pos == text.size()) return FromFields(f);  // a date alone: its midnight
    // The file-name form separates every field with "-"; ISO 8601 uses ":" in the time.
    const char between = text[pos++];
    // "2024-03-05-10-20" is taken, but "2024/03/05-10-20" is not: a dash before the time needs
    // dashes in the date.
    if (between != 'T' && between != ' ' && !(between == '-' && dateSeparator == '-')) return std::nullopt;
    const char timeSeparator = between == '-' ? '-' : ':';
    if (!ReadNumber(text, pos, 1, 2, f.hour) || !Expect(text, pos, timeSeparator) ||
        !ReadNumber(text, pos, 1, 2, f.minute))
        return std::nullopt;
    // Seconds may be left out and then stay 0, but a separator with no digits after it is refused.
    if (pos < text.size() &&
        (!Expect(text, pos, timeSeparator) || !ReadNumber(text, pos, 1, 2, f.second)))
        return std::nullopt;
    // Whatever follows, such as a "Z" or a fraction of a second, makes the text invalid rather
    // than being ignored.
    if (pos != text.size()) return std::nullopt;
    return FromFields(f);
}

std::optional<CivilSeconds> ParseRecordTime(std::u16string_view text) {
    Fields f;
    unsigned year = 0;
    size_t pos = 0;
    // Unlike an argument, a record's time has fixed widths and no optional part: exactly 19 units,
    // as in "2024/03/05 10:20:30".
    if (!ReadNumber(text, pos, 4, 4, year) || !Expect(text, pos, '/') ||
        !ReadNumber(text, pos, 2, 2, f.month) || !Expect(text, pos, '/') ||
        !ReadNumber(text, pos, 2, 2, f.day) || !Expect(text, pos, ' ') ||
        !ReadNumber(text, pos, 2, 2, f.hour) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, 2, f.minute) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, 2, f.second) || pos != text.size())
        return std::nullopt;
    f.year = static_cast<int>(year);
    return FromFields(f);
}

namespace {

struct Breakdown {
    year_month_day date;
    std::chrono::weekday weekday;
    unsigned hour, minute, second;
};

Breakdown Break(CivilSeconds time) {
    // floor, not a cast that rounds toward zero, keeps the time of day within 0 to 86399 before
    // 1970 as well: -1 falls on day -1 and leaves 86399, which is 23:59:59.
    const auto day = std::chrono::floor<days>(std::chrono::sys_seconds(std::chrono::seconds(time)));
    const auto ofDay = static_cast<unsigned>(time - day.time_since_epoch().count() * 86400);
    return {year_month_day(day), std::chrono::weekday(day), ofDay / 3600, ofDay / 60 % 60,
            ofDay % 60};
}

}  // namespace

std::string FormatTime(CivilSeconds time) {
    const Breakdown b = Break(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", int(b.date.year()),
                  unsigned(b.date.month()), unsigned(b.date.day()), b.hour, b.minute, b.second);
    return text;
}

std::string FormatIsoTime(CivilSeconds time) {
    std::string text = FormatTime(time);
    // With a four-digit year the date fills positions 0 to 9, so the blank is at 10.
    text[10] = 'T';
    return text;
}

SkarvelSystemTime ToSystemTime(CivilSeconds time) {
    const Breakdown b = Break(time);
    return {static_cast<uint16_t>(int(b.date.year())),
            static_cast<uint16_t>(unsigned(b.date.month())),
            static_cast<uint16_t>(b.weekday.c_encoding()),
            static_cast<uint16_t>(unsigned(b.date.day())),
            static_cast<uint16_t>(b.hour),
            static_cast<uint16_t>(b.minute),
            static_cast<uint16_t>(b.second),
            0};
}

std::optional<CivilSeconds> FromSystemTime(const SkarvelSystemTime& time) {
    // The weekday is not read, so a wrong one does no harm; a struct of zeros gives nullopt, as
    // month 0 is no month.
    return FromFields({time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond});
}

}  // namespace skarvel::host
