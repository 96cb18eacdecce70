// Conversions between the bytes of files and names and the library's UTF-16 texts.
// File contents: a byte that does not begin or continue a valid UTF-8 sequence
// becomes the unit of the same value, so Latin-1 still reads sensibly.
// File names: such a byte becomes 0xDC00 + byte and turns back into that byte
// on the way out, so every name a search returns can be opened again.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "base/text.h"

namespace skarvel {

// The unit added to a byte that is not valid UTF-8.
enum class InvalidByte : char16_t { SameValue = 0x0000, Escaped = 0xDC00 };

// Appends the UTF-16 form of bytes to out. Characters outside the basic plane
// become surrogate pairs; overlong forms, encoded surrogates and values past
// U+10FFFF are invalid and decoded byte by byte.
void AppendUtf16(ByteView bytes, std::u16string& out, InvalidByte invalid = InvalidByte::SameValue);

// Decodes bytes as AppendUtf16 does into out, which has room units, and
// returns the number of units written: all of the text, or as much as fits
// without parting a surrogate pair. No byte gives more than one unit, so room
// for bytes.size() units always holds the whole text. No unit of out at or
// past the count returned is written. Runs of ASCII are widened with the
// vector path in use (ActiveSimdPath), with the same result on each.
inline size_t DecodeUtf16Into(ByteView bytes, char16_t* out, size_t room,
                              InvalidByte invalid = InvalidByte::SameValue);

namespace utf8_detail {
size_t Decode(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid);

template <class Word>
Word Load(const char* src) {
    Word word;
    std::memcpy(&word, src, sizeof word);
    return word;
}

template <class Word>
void Store(char16_t* out, Word word) {
    std::memcpy(out, &word, sizeof word);
}

// The bytes of a little-endian word spread into 16-bit lanes, the first byte
// in the lowest lane: four bytes into eight, two into four.
constexpr uint64_t SpreadFour(uint32_t bytes) {
    const uint64_t lanes = (bytes | (uint64_t{bytes} << 16)) & 0x0000FFFF0000FFFFu;
    return (lanes | (lanes << 8)) & 0x00FF00FF00FF00FFu;
}
constexpr uint32_t SpreadTwo(uint16_t bytes) { return (bytes | (uint32_t{bytes} << 8)) & 0x00FF00FFu; }

// Stores the four units that four ASCII bytes widen to: on x86-64 one
// unpack in an SSE2 register (every such processor has SSE2).
inline void StoreFourWidened(char16_t* out, uint32_t bytes) {
#if defined(__x86_64__) || defined(_M_X64)
    const __m128i units = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), units);
#else
    Store(out, SpreadFour(bytes));
#endif
}

// Fewer than eight bytes, the usual short field, widened when all are ASCII:
// the first and the last four (or two) bytes in two overlapping words, so
// that exactly out[0, n) is written. False, with nothing written, otherwise.
inline bool WidenFewAscii(const char* src, size_t n, char16_t* out) {
    if constexpr (std::endian::native != std::endian::little) return false;
    if (n >= 4) {
        const auto first = Load<uint32_t>(src), last = Load<uint32_t>(src + n - 4);
        if ((first | last) & 0x80808080u) return false;
        StoreFourWidened(out, first);
        StoreFourWidened(out + n - 4, last);
    } else if (n >= 2) {
        const auto first = Load<uint16_t>(src), last = Load<uint16_t>(src + n - 2);
        if ((first | last) & 0x8080u) return false;
        Store(out, SpreadTwo(first));
        Store(out + n - 2, SpreadTwo(last));
    } else if (n == 1) {
        if (static_cast<unsigned char>(src[0]) >= 0x80) return false;
        out[0] = static_cast<unsigned char>(src[0]);
    }
    return true;
}
}  // namespace utf8_detail

// The same on every path: a short ASCII text is widened here, anything else
// by the path in use.
inline size_t DecodeUtf16Into(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid) {
    if (bytes.size() < 8 && bytes.size() <= room && utf8_detail::WidenFewAscii(bytes.data(), bytes.size(), out))
        return bytes.size();
    return utf8_detail::Decode(bytes, out, room, invalid);
}

inline std::u16string DecodeText(ByteView bytes) {
    std::u16string out;
    AppendUtf16(bytes, out);
    return out;
}

inline std::u16string DecodeFileName(ByteView bytes) {
    std::u16string out;
    AppendUtf16(bytes, out, InvalidByte::Escaped);
    return out;
}

// The UTF-8 bytes of a name or path: an escaped byte (a lone unit from 0xDC80
// to 0xDCFF) becomes its byte again; any other lone surrogate is written in the
// three-byte form, so that no unit is lost.
std::string EncodeFileName(TextView text);

}  // namespace skarvel
