// The time text of a record: its hexadecimal count of seconds since
// 1970-01-01 00:00:00, broken down into the calendar date and time that the
// count names, with no time-zone shift.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "base/civil_time.h"
#include "base/text.h"

namespace skarvel {

// "yyyy/mm/dd hh:mm:ss" and its NUL, held by value: no allocation per record.
struct CTimeText {
    static constexpr size_t kLength = 19;
    char16_t sz[kLength + 1];

    TextView View() const { return TextView(sz, kLength); }
};

// The count a text names when read as wcstoul reads base 16 with a 32-bit
// result: leading white space, then an optional sign and "0x"/"0X", then
// hexadecimal digits up to the first other character. No digits give 0, a
// value past 32 bits gives 4294967295, a minus sign negates modulo 2^32.
uint32_t ParseHexCount(TextView text);

namespace hex_detail {
uint32_t ParseHexBytes(ByteView bytes);

// The same in one 64-bit word, the form used where there is no SSE2; built
// everywhere, so that the tests compare it with the SSE2 form on x86-64.
inline bool ParseEightHexDigitsInWord(const char* digits, uint32_t& value) {
    if constexpr (std::endian::native != std::endian::little) return false;
    constexpr uint64_t kEach = 0x0101010101010101u;  // a byte of 1 in every byte
    constexpr uint64_t kHigh = 0x80 * kEach;
    uint64_t word;
    std::memcpy(&word, digits, 8);  // the first digit in the lowest byte
    if (word & kHigh) return false;
    // With every byte below 0x80, adding 0x80 - lo sets a byte's high bit when
    // the byte is at least lo, and adding 0x7F - hi when it is above hi; no
    // carry crosses into the next byte.
    auto inRange = [](uint64_t x, unsigned lo, unsigned hi) {
        return (x + (0x80 - lo) * kEach) & ~(x + (0x7F - hi) * kEach) & kHigh;
    };
    const uint64_t letters = inRange(word | 0x20 * kEach, 'a', 'f');  // either case
    if ((inRange(word, '0', '9') | letters) != kHigh) return false;
    // Each byte's value: its low four bits, and 9 more for a letter.
    uint64_t nibbles = (word & 0x0F * kEach) + (letters >> 7) * 9;
    // Join neighbours, the first digit highest: pairs in the low byte of each
    // 16-bit lane, fours in the low half of each 32-bit lane, then all eight.
    // Each value is below 16 in its byte, so the shifted neighbours never meet.
    nibbles = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FFu;
    nibbles = ((nibbles << 8) | (nibbles >> 16)) & 0x0000FFFF0000FFFFu;
    value = static_cast<uint32_t>((nibbles << 16) | (nibbles >> 32));
    return true;
}

// Eight bytes that are all hexadecimal digits, the usual time field, read at
// once: true and their value, or false when any of them is no digit. On
// x86-64 in one SSE2 register (every such processor has SSE2), elsewhere in
// one 64-bit word.
#if defined(__x86_64__) || defined(_M_X64)
// byte in each of the low eight lanes, the high eight unused and zero: such
// a constant is an operand read from memory, where one equal in every lane
// would be made in registers on every call.
inline __m128i InLowEightLanes(uint8_t byte) {
    return _mm_set_epi64x(0, static_cast<long long>(byte * uint64_t{0x0101010101010101}));
}

inline bool ParseEightHexDigits(const char* digits, uint32_t& value) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(digits));
    // Each byte less '0', and with the lower-case bit (0x20) set less 'a': a
    // digit is at most 9 in the first, a letter at most 5 in the second, as
    // unsigned bytes, so that what lies below wraps high. Only "A" to "F"
    // and "a" to "f" become "a" to "f" with that bit set. Only the low eight
    // bytes of the register are looked at.
    const __m128i fromZero = _mm_sub_epi8(bytes, InLowEightLanes('0'));
    const __m128i fromA = _mm_sub_epi8(_mm_or_si128(bytes, InLowEightLanes(0x20)), InLowEightLanes('a'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, InLowEightLanes(9)), fromZero);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(fromA, InLowEightLanes(5)), fromA);
    if ((_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) & 0xFF) != 0xFF) return false;
    // Each digit's value: the smaller of the two, a letter's plus 10 (a
    // digit's fromA + 10 wraps above 9, a letter's fromZero is at least 17).
    const __m128i nibbles = _mm_min_epu8(fromZero, _mm_add_epi8(fromA, InLowEightLanes(10)));
    // Joined the first digit highest: pairs into 32-bit lanes of two digits,
    // those into 16-bit lanes, then fours into 32-bit lanes.
    const __m128i pairs = _mm_madd_epi16(_mm_unpacklo_epi8(nibbles, _mm_setzero_si128()), _mm_set1_epi32(0x00010010));
    const __m128i fours = _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_set1_epi32(0x00010100));
    const auto halves = static_cast<uint64_t>(_mm_cvtsi128_si64(fours));
    value = static_cast<uint32_t>(halves << 16) | static_cast<uint32_t>(halves >> 32);
    return true;
}
#else
inline bool ParseEightHexDigits(const char* digits, uint32_t& value) { return ParseEightHexDigitsInWord(digits, value); }
#endif
}  // namespace hex_detail

// The same for the bytes of a field; only ASCII bytes are digits, signs or blanks.
inline uint32_t ParseHexCount(ByteView bytes) {
    uint32_t value;
    if (bytes.size() == 8 && hex_detail::ParseEightHexDigits(bytes.data(), value)) return value;
    return hex_detail::ParseHexBytes(bytes);
}

// The calendar breakdown of the count, e.g. 0x5759F7AC gives "2016/06/09 23:11:40".
CTimeText FormatCTimeText(uint32_t seconds);

inline CTimeText HexStringConvertToCtimeString(TextView szTimeStamp) {
    return FormatCTimeText(ParseHexCount(szTimeStamp));
}

// The digits "00" to "99" as pairs of units: the pair of v at 2 * v.
inline constexpr std::array<char16_t, 200> kTwoDigitUnits = [] {
    std::array<char16_t, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char16_t>(u'0' + i / 10);
        pairs[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
    }
    return pairs;
}();

// ":00\0" to ":59\0", the end of a time text: the end for s at s.
inline constexpr std::array<std::array<char16_t, 4>, 60> kSecondEnds = [] {
    std::array<std::array<char16_t, 4>, 60> ends{};
    for (int i = 0; i < 60; ++i)
        ends[i] = {u':', static_cast<char16_t>(u'0' + i / 10), static_cast<char16_t>(u'0' + i % 10), u'\0'};
    return ends;
}();

// Writes the time texts of a file's records, which mostly share the hour of
// the record before: "yyyy/mm/dd hh:" is kept and made again only for a
// count of another hour, and "mm:ss" is written from tables every time, so
// that no branch depends on whether the second changed. The texts are those
// of FormatCTimeText.
class CTimeTextWriter {
public:
    // Writes the text of seconds and its NUL into out, which holds CTimeText::kLength + 1 units.
    void Write(uint32_t seconds, char16_t* out) {
        uint64_t ofHour = uint64_t{seconds} - m_uHourStart;
        if (ofHour >= kSecondsPerHour) [[unlikely]]
            ofHour = StartHour(seconds);
        std::memcpy(out, m_Text.sz, kKeptUnits * sizeof(char16_t));
        const auto minute = static_cast<uint32_t>(ofHour) / 60;
        std::memcpy(out + kKeptUnits, kTwoDigitUnits.data() + 2 * minute, 2 * sizeof(char16_t));
        std::memcpy(out + kKeptUnits + 2, kSecondEnds[static_cast<uint32_t>(ofHour) - 60 * minute].data(),
                    4 * sizeof(char16_t));
    }

    // Writes the text of a record's time field, as Write writes that of
    // ParseHexCount(field). Records of one second come together, so the
    // eight bytes of the field before and their text are kept: the same
    // bytes again take a copy of that text, parsed and written by nothing.
    // kAtOnce: the copy in a 32-byte vector, for a function compiled for AVX2
    // (without AVX the compiler would take such a vector through the stack).
    template <bool kAtOnce = false>
    void WriteOfField(ByteView field, char16_t* out) {
        uint64_t bytes;
        if (field.size() == 8) {
            std::memcpy(&bytes, field.data(), sizeof bytes);
            if (bytes == m_uLastField) {
                CopyLastText<kAtOnce>(out);
                return;
            }
        }
        WriteOfNewField(field, out);
    }

    // The same for an eight-byte field given as its bytes in memory order.
    template <bool kAtOnce = false>
    void WriteOfField8(uint64_t field, char16_t* out) {
        if (IsLastField(field)) {
            CopyLastText<kAtOnce>(out);
            return;
        }
        WriteOfOtherField8(field, out);
    }

    // The same for a field that is not the one kept. Parsed and made here,
    // inline: a caller that takes this path for every record (a file whose
    // records each have their own second) pays for no call.
    void WriteOfOtherField8(uint64_t field, char16_t* out) {
        char bytes[sizeof field];
        std::memcpy(bytes, &field, sizeof field);
        Write(ParseHexCount(ByteView(bytes, sizeof bytes)), out);
        Keep(field, out);
    }

    // Whether an eight-byte field given as its bytes is the one kept, whose
    // text CopyLastText writes.
    bool IsLastField(uint64_t field) const { return field == m_uLastField; }

    template <bool kAtOnce>
    void CopyLastText(char16_t* out) const {
        if constexpr (kAtOnce) {
            using Units [[gnu::vector_size(32), gnu::aligned(alignof(char16_t)), gnu::may_alias]] = uint16_t;
            *reinterpret_cast<Units*>(out) = *reinterpret_cast<const Units*>(m_LastText);
            std::memcpy(out + 16, m_LastText + 16, sizeof m_LastText - 32);
        } else {
            std::memcpy(out, m_LastText, sizeof m_LastText);
        }
    }

private:
    static constexpr uint64_t kSecondsPerHour = 3600;

    // Write for a field that is not the one kept, keeping it when it is eight
    // bytes. Out of line: records of one second come together, and the
    // record paths that copy the kept text then need no stack frame for it.
    [[gnu::noinline]] void WriteOfNewField(ByteView field, char16_t* out) {
        Write(ParseHexCount(field), out);
        if (field.size() != 8) return;
        uint64_t bytes;
        std::memcpy(&bytes, field.data(), sizeof bytes);
        Keep(bytes, out);
    }

    // Keeps an eight-byte field and the text written for it.
    void Keep(uint64_t field, const char16_t* text) {
        m_uLastField = field;
        std::memcpy(m_LastText, text, sizeof m_LastText);
    }

    static constexpr size_t kKeptUnits = 14;  // "yyyy/mm/dd hh:"

    // Makes the kept part of the hour of seconds; returns the second of that hour.
    uint64_t StartHour(uint32_t seconds);

    // Far from every count, so that the first count starts an hour too.
    uint64_t m_uHourStart = uint64_t{1} << 63;
    CTimeText m_Text;  // the text of the hour that starts at m_uHourStart
    // The last eight-byte field and its text with the NUL: at first eight NUL
    // bytes, whose count is 0.
    uint64_t m_uLastField = 0;
    char16_t m_LastText[CTimeText::kLength + 1] = {u'1', u'9', u'7', u'0', u'/', u'0', u'1', u'/', u'0', u'1',
                                                  u' ', u'0', u'0', u':', u'0', u'0', u':', u'0', u'0', u'\0'};
};

}  // namespace skarvel
