#include "parser/hex_time.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "base/civil_time.h"

namespace skarvel {
namespace {

constexpr int8_t kNoDigit = -1;

// The value of each byte as a hexadecimal digit, or kNoDigit.
constexpr std::array<int8_t, 256> kHexDigits = [] {
    std::array<int8_t, 256> digits{};
    for (auto& digit : digits) digit = kNoDigit;
    for (int i = 0; i < 10; ++i) digits['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) digits['a' + i] = digits['A' + i] = static_cast<int8_t>(10 + i);
    return digits;
}();

// The value of a code unit as a hexadecimal digit, or kNoDigit; no unit past
// 0xFF is a digit (a full-width digit is none).
template <class Char>
constexpr int HexDigit(Char ch) {
    const auto unit = static_cast<std::make_unsigned_t<Char>>(ch);
    return unit < 256 ? kHexDigits[unit] : kNoDigit;
}

template <class Char>
constexpr Char At(std::basic_string_view<Char> text, size_t at) {
    return at < text.size() ? text[at] : Char(0);
}

// The digits from at on, at most nine after any leading zeros: eight always
// fit in 32 bits and a ninth never does.
template <class Char>
uint32_t ParseDigits(std::basic_string_view<Char> text, size_t at, bool negative) {
    while (At(text, at) == Char('0')) ++at;
    uint64_t value = 0;  // [0, 2^36)
    const size_t last = std::min(text.size(), at + 9);
    for (; at < last; ++at) {
        const int digit = HexDigit(text[at]);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (value > UINT32_MAX) return UINT32_MAX;
    const auto count = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - count) : count;
}

template <class Char>
uint32_t ParseHex(std::basic_string_view<Char> text) {
    // The usual field starts with a digit other than 0: no blank, sign or prefix can follow.
    if (!text.empty() && HexDigit(text[0]) > 0) return ParseDigits(text, 0, false);
    size_t at = 0;
    while (at < text.size() && IsWhiteSpace(static_cast<char16_t>(text[at]))) ++at;
    bool negative = false;
    if (At(text, at) == Char('+') || At(text, at) == Char('-')) negative = text[at++] == Char('-');
    // "0x" is a prefix only when a digit follows; otherwise the "0" is the number.
    if (At(text, at) == Char('0') && (At(text, at + 1) | 0x20) == Char('x') && HexDigit(At(text, at + 2)) >= 0)
        at += 2;
    return ParseDigits(text, at, negative);
}

char16_t* PutTwoDigits(char16_t* out, unsigned value) {  // value in [0, 99]
    out[0] = kTwoDigitUnits[2 * value];
    out[1] = kTwoDigitUnits[2 * value + 1];
    return out + 2;
}

// "yyyy/mm/dd " of a day count; years 1970 to 2106 always have four digits.
void PutDate(char16_t* out, uint32_t days) {
    const CivilDate date = CivilFromDays(days);
    const auto year = static_cast<unsigned>(date.year);
    out = PutTwoDigits(out, year / 100);
    out = PutTwoDigits(out, year % 100);
    *out++ = u'/';
    out = PutTwoDigits(out, date.month);
    *out++ = u'/';
    out = PutTwoDigits(out, date.day);
    *out = u' ';
}

// "hh:mm:ss" and the NUL of a second of the day.
void PutTimeOfDay(char16_t* out, uint32_t ofDay) {  // ofDay in [0, kSecondsPerDay)
    out = PutTwoDigits(out, ofDay / 3600);
    *out++ = u':';
    out = PutTwoDigits(out, ofDay / 60 % 60);
    *out++ = u':';
    out = PutTwoDigits(out, ofDay % 60);
    *out = u'\0';
}

}  // namespace

uint32_t ParseHexCount(TextView text) { return ParseHex(text); }

uint32_t hex_detail::ParseHexBytes(ByteView bytes) { return ParseHex(bytes); }

CTimeText FormatCTimeText(uint32_t seconds) {
    CTimeText text;
    PutDate(text.sz, static_cast<uint32_t>(seconds / kSecondsPerDay));
    PutTimeOfDay(text.sz + 11, static_cast<uint32_t>(seconds % kSecondsPerDay));
    return text;
}

uint64_t CTimeTextWriter::StartHour(uint32_t seconds) {
    m_uHourStart = seconds / kSecondsPerHour * kSecondsPerHour;
    // An hour never straddles two days; minutes and seconds are written over on each Write.
    const auto day = static_cast<uint32_t>(seconds / kSecondsPerDay);
    PutDate(m_Text.sz, day);
    PutTimeOfDay(m_Text.sz + 11, static_cast<uint32_t>(m_uHourStart - uint64_t{day} * kSecondsPerDay));
    return seconds - m_uHourStart;
}

}  // namespace skarvel
