// The classes of the bytes at a line's start, from one scan of a window of up
// to 64 bytes: line ends, separators and bytes up to the blank (white space
// and control bytes), one bit per byte. A line's shape is then read off the
// masks. Bytes past ASCII need no class: a field treats them as any other.
// Each path's scan is inline, for a caller that has chosen its path once (the
// AVX2 one only in a function compiled for AVX2, BMI1 and BMI2).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define SKARVEL_BYTE_CLASSES_X86_64 1
#endif

namespace skarvel::byte_classes {

// The bytes after a line's start that a scan may read.
inline constexpr size_t kWindowBytes = 64;

// One bit per byte of the window, bit i for byte i.
struct ByteClasses {
    uint64_t lineEnds = 0;    // "\n"
    uint64_t separators = 0;  // the separator
    // Bytes up to the blank, 0x00 to 0x20: white space as Trim strips it
    // ("\n" and "\r" included) and control bytes.
    uint64_t blanks = 0;
};

constexpr bool IsBlankByte(unsigned char byte) { return byte <= ' '; }

// The classes of the eight bytes of a little-endian word, in its low 8 bits
// of each mask: each class exact in each byte's high bit (no carry crosses
// into the next byte, as every sum is made on bytes below 0x80), then those
// eight bits gathered by one multiply.
template <char kSeparator>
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

// The window at bytes, of which `size` are the caller's, classified up to the
// first line end among them, without vectors.
template <char kSeparator>
inline ByteClasses ClassifyPlain(const char* bytes, size_t size) {
    ByteClasses classes;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time until a line end is among them.
        for (unsigned at = 0; at < kWindowBytes; at += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + at, sizeof word);
            const ByteClasses part = Classify8<kSeparator>(word);
            classes.lineEnds |= part.lineEnds << at;
            classes.separators |= part.separators << at;
            classes.blanks |= part.blanks << at;
            if (part.lineEnds != 0 || at + 8 >= size) break;
        }
    } else {
        const size_t window = size < kWindowBytes ? size : kWindowBytes;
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
    return classes;
}

#if SKARVEL_BYTE_CLASSES_X86_64

// The bytes the AVX2 classes are made with, a vector of each: the line end,
// the separator and the blank.
struct alignas(32) ClassBytes {
    char lineEnd[32], separator[32], blank[32];
};
template <char kSeparator>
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
template <char kSeparator>
[[gnu::always_inline]] inline const ClassBytes* ClassBytesInMemory() {
    const ClassBytes* bytes = &kClassBytes<kSeparator>;
    __asm__("" : "+r"(bytes));
    return bytes;
}

// The classes of 16 bytes, in the low 16 bits of each mask. (SSE2 code reads
// these constants from memory as they are.)
template <char kSeparator>
[[gnu::always_inline]] inline ByteClasses Classify16(const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);  // unsigned v <= ' '
    ByteClasses classes;
    classes.lineEnds = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    classes.separators = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kSeparator))));
    classes.blanks = static_cast<uint16_t>(_mm_movemask_epi8(blank));
    return classes;
}

// The window classified 16 bytes at a time until a line end is among them.
template <char kSeparator>
[[gnu::always_inline]] inline ByteClasses ClassifySse2(const char* bytes, size_t size) {
    ByteClasses classes;
    for (unsigned at = 0; at < kWindowBytes; at += 16) {
        const ByteClasses part = Classify16<kSeparator>(bytes + at);
        classes.lineEnds |= part.lineEnds << at;
        classes.separators |= part.separators << at;
        classes.blanks |= part.blanks << at;
        if (part.lineEnds != 0 || at + 16 >= size) break;
    }
    return classes;
}

// The AVX2 classification with its three vectors held, so that a caller that
// classifies many windows in a loop keeps them in registers.
template <char kSeparator>
struct Avx2Classifier {
    __m256i lineEnd, separator, space;

    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) Avx2Classifier() {
        const ClassBytes* with = ClassBytesInMemory<kSeparator>();
        lineEnd = _mm256_load_si256(reinterpret_cast<const __m256i*>(with->lineEnd));
        separator = _mm256_load_si256(reinterpret_cast<const __m256i*>(with->separator));
        space = _mm256_load_si256(reinterpret_cast<const __m256i*>(with->blank));
    }

    // The classes of 32 bytes, in the low 32 bits of each mask.
    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) ByteClasses Classify32(const char* at) const {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(v, space), v);  // unsigned v <= ' '
        ByteClasses classes;
        classes.lineEnds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lineEnd)));
        classes.separators = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, separator)));
        classes.blanks = static_cast<uint32_t>(_mm256_movemask_epi8(blank));
        return classes;
    }

    // The separators and blanks alone of 32 bytes, for a caller that finds
    // the line end on its own.
    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) ByteClasses ClassifyFields32(const char* at) const {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(v, space), v);  // unsigned v <= ' '
        ByteClasses classes;
        classes.separators = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, separator)));
        classes.blanks = static_cast<uint32_t>(_mm256_movemask_epi8(blank));
        return classes;
    }

    // The window classified 32 bytes, and 32 more when no line end is among them.
    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) ByteClasses Classify(const char* bytes,
                                                                                     size_t size) const {
        ByteClasses classes = Classify32(bytes);
        if (classes.lineEnds == 0 && size > 32) {
            const ByteClasses high = Classify32(bytes + 32);
            classes.lineEnds |= high.lineEnds << 32;
            classes.separators |= high.separators << 32;
            classes.blanks |= high.blanks << 32;
        }
        return classes;
    }
};

// The same for one window.
template <char kSeparator>
[[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) inline ByteClasses ClassifyAvx2(const char* bytes,
                                                                                           size_t size) {
    return Avx2Classifier<kSeparator>().Classify(bytes, size);
}

#endif

}  // namespace skarvel::byte_classes
