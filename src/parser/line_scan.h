// The usual record line, split from one vector scan of its first bytes: a
// window of up to 64 bytes classified at once into line ends, separators and
// bytes up to the blank (white space and control bytes), from which the
// line's shape is read off. Bytes past ASCII need no class: the split treats
// them as any other byte of a field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/simd_path.h"
#include "base/text.h"
#include "parser/record_line.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define SKARVEL_LINE_SCAN_X86_64 1
#endif

namespace skarvel {

// The bytes after a line's start that the scan may read.
inline constexpr size_t kLineScanBytes = 64;

// The line at the start of bytes when it has the usual shape: a time, a tag ID
// and a value, none of them empty, no white space in the line, the separator
// after the tag ID not doubled, and the line end within the first 64 bytes:
//   "5759F7AC,101,23.5\r\n"    => 5759F7AC | 101 | 23.5, 19 bytes taken
//   "5759F7AC,101,23.5,x\n"    => 5759F7AC | 101 | 23.5, 20 bytes taken
//   "5759F7AC,101, 23.5\n", "5759F7AC,,23.5\n", "5759F7AC,101\n" => 0
// For such a line the general rule of SplitRecordLine gives the same fields;
// these fields are set and the bytes of the line and its line end returned.
// Any other line gives 0 and leaves fields as they were. bytes.data() must
// be readable for kLineScanBytes bytes, past bytes.size() too: what lies
// beyond the size is read but ignored.
size_t SplitUsualLine(ByteView bytes, SimdPath path, RecordFields& fields);

// Each path's scan on its own, inline, for a caller that has chosen its path
// once (the AVX2 one only in a function compiled for AVX2 and BMI2).
namespace line_scan_detail {


constexpr char kSeparator = FIELD_TOKEN_CHAR[0];

// One bit per byte of the window, bit i for byte i.
struct ByteClasses {
    uint64_t lineEnds = 0;    // "\n"
    uint64_t separators = 0;  // ","
    // Bytes up to the blank, 0x00 to 0x20: white space as Trim strips it
    // ("\n" and "\r" included) and control bytes, which a usual line has
    // none of (a line with one is split by the general rule, as it may be).
    uint64_t blanks = 0;
};

// Reads the usual line's shape off the classes of its window, whose first
// `available` bytes belong to the caller's bytes. The checks are made on the
// masks at once, with few branches: the separators that end the first three
// fields are the three lowest bits of the line's separators with one more
// put at the line's end (so that a line of three fields ends its value there
// too), and the fields are not empty when no two of these are neighbours and
// the first is not at the line's start.
[[gnu::always_inline]] inline size_t SplitByClasses(const char* bytes, size_t available, ByteClasses classes, RecordFields& fields) {
    const uint64_t lineEnds = available >= 64 ? classes.lineEnds : classes.lineEnds & ((uint64_t{1} << available) - 1);
    if (lineEnds == 0) return 0;
    const unsigned newline = static_cast<unsigned>(std::countr_zero(lineEnds));
    // The blanks before the line end: none, or the "\r" just before it.
    const uint64_t blanks = classes.blanks & ((uint64_t{1} << newline) - 1);
    const unsigned lastIsBlank = static_cast<unsigned>((blanks << 1) >> newline);  // 0 or 1
    const unsigned length = newline - lastIsBlank;
    if (lastIsBlank != 0 && bytes[length] != '\r') return 0;
    const uint64_t inLine = (uint64_t{1} << length) - 1;
    const uint64_t ends = (classes.separators & inLine) | (uint64_t{1} << length);
    const uint64_t fromSecond = ends & (ends - 1);
    const uint64_t fromThird = fromSecond & (fromSecond - 1);
    const uint64_t firstThree = ends ^ (fromThird & (fromThird - 1));
    if (((blanks & inLine) | (firstThree & ((firstThree >> 1) | 1))) != 0 || fromThird == 0) return 0;
    const unsigned first = static_cast<unsigned>(std::countr_zero(ends));
    const unsigned second = static_cast<unsigned>(std::countr_zero(fromSecond));
    const unsigned third = static_cast<unsigned>(std::countr_zero(fromThird));
    fields.time = ByteView(bytes, first);
    fields.tagID = ByteView(bytes + first + 1, second - first - 1);
    fields.value = ByteView(bytes + second + 1, third - second - 1);
    fields.count = 3;
    fields.tagIDCut = false;
    return newline + 1;
}

constexpr bool IsBlankByte(unsigned char byte) { return byte <= ' '; }

// The classes of the eight bytes of a little-endian word, in its low 8 bits
// of each mask: each class exact in each byte's high bit (no carry crosses
// into the next byte, as every sum is made on bytes below 0x80), then those
// eight bits gathered by one multiply.
inline ByteClasses Classify8(uint64_t word) {
    constexpr uint64_t kEach = 0x0101010101010101u;
    constexpr uint64_t kLow7 = 0x7F * kEach, kHigh = 0x80 * kEach;
    // A byte's high bit when the byte is zero: neither its low bits add up
    // to 0x80 nor is its own high bit set.
    auto zeros = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & kHigh; };
    auto gather = [](uint64_t high) { return ((high >> 7) * 0x0102040810204080u) >> 56; };
    ByteClasses classes;
    classes.lineEnds = gather(zeros(word ^ ('\n' * kEach)));
    classes.separators = gather(zeros(word ^ (static_cast<unsigned char>(kSeparator) * kEach)));
    // Up to the blank: below 0x80 and no more than ' ' in the low bits.
    classes.blanks = gather(~(((word & kLow7) + (0x7F - ' ') * kEach) | word) & kHigh);
    return classes;
}

inline size_t SplitUsualLinePlain(ByteView bytes, RecordFields& fields) {
    ByteClasses classes;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time until a line end is among them.
        for (unsigned at = 0; at < 64; at += 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + at, sizeof word);
            const ByteClasses part = Classify8(word);
            classes.lineEnds |= part.lineEnds << at;
            classes.separators |= part.separators << at;
            classes.blanks |= part.blanks << at;
            if (part.lineEnds != 0 || at + 8 >= bytes.size()) break;
        }
    } else {
        const size_t window = bytes.size() < 64 ? bytes.size() : 64;
        for (size_t i = 0; i < window; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            const uint64_t bit = uint64_t{1} << i;
            if (byte == kSeparator) classes.separators |= bit;
            if (IsBlankByte(byte)) classes.blanks |= bit;
            if (byte == '\n') {
                classes.lineEnds |= bit;
                break;
            }
        }
    }
    return SplitByClasses(bytes.data(), bytes.size(), classes, fields);
}

#if SKARVEL_LINE_SCAN_X86_64

// The bytes the AVX2 classes are made with, a vector of each: the line end, the
// separator and the blank.
struct alignas(32) ClassBytes {
    char lineEnd[32], separator[32], blank[32];
};
inline constexpr ClassBytes kClassBytes = [] {
    ClassBytes bytes{};
    for (int i = 0; i < 32; ++i) {
        bytes.lineEnd[i] = '\n';
        bytes.separator[i] = kSeparator;
        bytes.blank[i] = ' ';
    }
    return bytes;
}();

// kClassBytes through a pointer the compiler cannot see through, so that its
// vectors are operands read from memory: a constant equal in every lane
// would be made in registers on every call, three instructions each.
[[gnu::always_inline]] inline const ClassBytes* ClassBytesInMemory() {
    const ClassBytes* bytes = &kClassBytes;
    __asm__("" : "+r"(bytes));
    return bytes;
}

// The classes of 16 bytes, in the low 16 bits of each mask. (SSE2 code reads
// these constants from memory as they are.)
[[gnu::always_inline]] inline ByteClasses Classify16(const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);  // unsigned v <= ' '
    ByteClasses classes;
    classes.lineEnds = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    classes.separators = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kSeparator))));
    classes.blanks = static_cast<uint16_t>(_mm_movemask_epi8(blank));
    return classes;
}

inline size_t SplitUsualLineSse2(ByteView bytes, RecordFields& fields) {
    ByteClasses classes;
    // 16 bytes at a time until a line end is among them.
    for (unsigned at = 0; at < 64; at += 16) {
        const ByteClasses part = Classify16(bytes.data() + at);
        classes.lineEnds |= part.lineEnds << at;
        classes.separators |= part.separators << at;
        classes.blanks |= part.blanks << at;
        if (part.lineEnds != 0 || at + 16 >= bytes.size()) break;
    }
    return SplitByClasses(bytes.data(), bytes.size(), classes, fields);
}

// The classes of 32 bytes, in the low 32 bits of each mask.
[[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) inline ByteClasses Classify32(const char* at,
                                                                                         const ClassBytes* with) {
    const __m256i lineEnd = _mm256_load_si256(reinterpret_cast<const __m256i*>(with->lineEnd));
    const __m256i separator = _mm256_load_si256(reinterpret_cast<const __m256i*>(with->separator));
    const __m256i space = _mm256_load_si256(reinterpret_cast<const __m256i*>(with->blank));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(v, space), v);  // unsigned v <= ' '
    ByteClasses classes;
    classes.lineEnds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lineEnd)));
    classes.separators = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, separator)));
    classes.blanks = static_cast<uint32_t>(_mm256_movemask_epi8(blank));
    return classes;
}

__attribute__((target("avx2,bmi,bmi2"))) inline size_t SplitUsualLineAvx2(ByteView bytes, RecordFields& fields) {
    const ClassBytes* with = ClassBytesInMemory();
    ByteClasses classes = Classify32(bytes.data(), with);
    if (classes.lineEnds == 0 && bytes.size() > 32) {
        const ByteClasses high = Classify32(bytes.data() + 32, with);
        classes.lineEnds |= high.lineEnds << 32;
        classes.separators |= high.separators << 32;
        classes.blanks |= high.blanks << 32;
    }
    return SplitByClasses(bytes.data(), bytes.size(), classes, fields);
}

#endif

}  // namespace line_scan_detail

}  // namespace skarvel
