// The usual record line, split from one vector scan of its first bytes (see
// base/byte_classes.h), from which the line's shape is read off.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/byte_classes.h"
#include "base/simd_path.h"
#include "base/text.h"
#include "parser/record_line.h"

#if SKARVEL_BYTE_CLASSES_X86_64
#define SKARVEL_LINE_SCAN_X86_64 1
#endif

namespace skarvel {

// The bytes after a line's start that the scan may read.
inline constexpr size_t kLineScanBytes = byte_classes::kWindowBytes;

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
// once (the AVX2 one only in a function compiled for AVX2, BMI1 and BMI2).
namespace line_scan_detail {

constexpr char kSeparator = FIELD_TOKEN_CHAR[0];

using byte_classes::ByteClasses;

// The usual line's three fields, each after the one before and its separator.
[[gnu::always_inline]] inline void SetUsualFields(const char* bytes, size_t timeBytes, size_t idBytes,
                                                  size_t valueBytes, RecordFields& fields) {
    fields.time = ByteView(bytes, timeBytes);
    fields.tagID = ByteView(bytes + timeBytes + 1, idBytes);
    fields.value = ByteView(bytes + timeBytes + 1 + idBytes + 1, valueBytes);
    fields.count = 3;
    fields.tagIDCut = false;
}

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
    SetUsualFields(bytes, first, second - first - 1, third - second - 1, fields);
    return newline + 1;
}

// The same for a reader that takes only the usual lines whose time field is
// of eight bytes and whose tag ID is of one to eight (the line's window
// classified whole, or up to its line end): the checks made for that shape,
// the time's separator where it must be. For such a line SplitByClasses
// gives the same fields; any other line gives 0.
[[gnu::always_inline]] inline size_t SplitLineOfShortFields(const char* bytes, ByteClasses classes,
                                                            RecordFields& fields) {
    constexpr unsigned kTimeBytes = 8, kMostIDBytes = 8;
    if (classes.lineEnds == 0) return 0;
    const unsigned newline = static_cast<unsigned>(std::countr_zero(classes.lineEnds));
    const uint64_t belowNewline = (uint64_t{1} << newline) - 1;
    // The blanks before the line end: none, or the "\r" just before it.
    const uint64_t blanks = classes.blanks & belowNewline;
    if (((blanks << 1) & belowNewline) != 0) return 0;
    if (blanks != 0 && bytes[newline - 1] != '\r') return 0;
    // The separators and the line's end: its "\r" (when it has one) and its
    // "\n" (a blank too), so that a field ends at the first of them. A field
    // that would end at the "\r" and go on to the "\n" is found empty below.
    const uint64_t ends = (classes.separators | classes.blanks) & ((belowNewline << 1) | 1);
    // The line's first separator after its eight bytes of time (no blank
    // lies there, as only the line's last byte may be one).
    constexpr uint64_t kTimeAndItsEnd = (uint64_t{1} << (kTimeBytes + 1)) - 1;
    if (((ends & kTimeAndItsEnd) ^ (uint64_t{1} << kTimeBytes)) != 0) return 0;
    const uint64_t afterTime = ends >> (kTimeBytes + 1);  // holds the line's end
    const unsigned idBytes = static_cast<unsigned>(std::countr_zero(afterTime));
    const uint64_t afterID = afterTime & (afterTime - 1);
    if (idBytes - 1 >= kMostIDBytes || afterID == 0) return 0;
    const unsigned valueBytes = static_cast<unsigned>(std::countr_zero(afterID)) - idBytes - 1;
    if (valueBytes == 0) return 0;
    SetUsualFields(bytes, kTimeBytes, idBytes, valueBytes, fields);
    return newline + 1;
}

// The bit operations of SplitShortFieldsAt, in portable C++ ...
struct PortableBits {
    // The bits of x below bit `count` (count < 64).
    static uint64_t Low(uint64_t x, unsigned count) { return x & ((uint64_t{1} << count) - 1); }
    static unsigned TrailingZeros(uint64_t x) { return static_cast<unsigned>(std::countr_zero(x)); }
};

#if SKARVEL_LINE_SCAN_X86_64
// ... and in one instruction each, for a caller compiled for BMI1 and BMI2
// (not forced inline: they are inlined only into such a caller).
struct Bmi2Bits {
    __attribute__((target("bmi,bmi2"))) static uint64_t Low(uint64_t x, unsigned count) {
        return _bzhi_u64(x, count);
    }
    __attribute__((target("bmi,bmi2"))) static unsigned TrailingZeros(uint64_t x) {
        return static_cast<unsigned>(_tzcnt_u64(x));
    }
};
#endif

// The same split for a scan that has found the line end on its own, at
// newline, and the value's end, valueEnd: the line end or, when the byte
// before it is a "\r", that byte (before byte 64; no line end lies before
// newline but one the blanks hold). No blank may lie before the value's end,
// so that the separators before it and that end are the field ends: the
// first the time's separator at byte 8, the next two ending the ID and the
// value. Bits of the masks from valueEnd on are ignored.
constexpr unsigned kShortTimeBytes = 8;
constexpr unsigned kMostShortIDBytes = 8;
// Where a scan that looks for the line end of a line of short fields in 16
// bytes starts: the byte before the shortest such line's end ("TTTTTTTT,I,V").
constexpr unsigned kNearEndFrom = kShortTimeBytes + 1 + 1 + 1;
// What such a scan's first look gives for a line whose end lies past those
// 16 bytes: it is left to the scan of its whole window.
inline constexpr size_t kPastTheNearEnd = SIZE_MAX;

template <class Bits = PortableBits>
[[gnu::always_inline]] inline size_t SplitShortFieldsAt(const char* bytes, uint64_t separators, uint64_t blanks,
                                                        unsigned valueEnd, unsigned newline, RecordFields& fields) {
    if (Bits::Low(blanks, valueEnd) != 0) return 0;
    const uint64_t ends = Bits::Low(separators, valueEnd) | (uint64_t{1} << valueEnd);
    constexpr uint64_t kTimeAndItsEnd = (uint64_t{1} << (kShortTimeBytes + 1)) - 1;
    if ((ends & kTimeAndItsEnd) != uint64_t{1} << kShortTimeBytes) return 0;
    const uint64_t afterTime = ends >> (kShortTimeBytes + 1);
    const unsigned idBytes = Bits::TrailingZeros(afterTime);
    if (idBytes - 1 >= kMostShortIDBytes) return 0;
    // Without a separator after the ID (a line of two fields) no end is left,
    // and the count of the value's bytes is past any a window holds.
    const unsigned valueBytes = Bits::TrailingZeros(afterTime & (afterTime - 1)) - idBytes - 1;
    if (valueBytes - 1 >= kLineScanBytes - kShortTimeBytes - 4) return 0;
    SetUsualFields(bytes, kShortTimeBytes, idBytes, valueBytes, fields);
    return newline + 1;
}

inline size_t SplitUsualLinePlain(ByteView bytes, RecordFields& fields) {
    return SplitByClasses(bytes.data(), bytes.size(), byte_classes::ClassifyPlain<kSeparator>(bytes.data(), bytes.size()),
                          fields);
}

// SplitLineOfShortFields on a whole window of kLineScanBytes at `at`.
inline size_t SplitLineOfShortFieldsPlain(const char* at, RecordFields& fields) {
    return SplitLineOfShortFields(at, byte_classes::ClassifyPlain<kSeparator>(at, kLineScanBytes), fields);
}

#if SKARVEL_LINE_SCAN_X86_64

inline size_t SplitUsualLineSse2(ByteView bytes, RecordFields& fields) {
    return SplitByClasses(bytes.data(), bytes.size(), byte_classes::ClassifySse2<kSeparator>(bytes.data(), bytes.size()),
                          fields);
}

inline size_t SplitLineOfShortFieldsSse2(const char* at, RecordFields& fields) {
    return SplitLineOfShortFields(at, byte_classes::ClassifySse2<kSeparator>(at, kLineScanBytes), fields);
}

// The same with the line end, and a "\r" before it, looked for first in 16
// bytes from kNearEndFrom on, as the AVX2 splitter does (the next line's
// start waits on them); those bytes' classes, and those of the 16 at the
// line's start, give the masks up to byte 26. Only a longer line is
// classified up to its line end.
// (The first look alone, kPastTheNearEnd for a longer line.)
inline size_t SplitLineOfShortFieldsNearFirstSse2(const char* at, RecordFields& fields) {
    const __m128i near = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kNearEndFrom));
    const unsigned nearEnds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(near, _mm_set1_epi8('\n'))));
    if (nearEnds == 0) [[unlikely]]
        return kPastTheNearEnd;
    const unsigned nearCRs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(near, _mm_set1_epi8('\r'))));
    const unsigned end = static_cast<unsigned>(std::countr_zero(nearEnds));
    const unsigned cr = ((nearCRs << 1) >> end) & 1;
    const unsigned newline = kNearEndFrom + end;
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto blanksOf = [](__m128i v) {
        return static_cast<uint64_t>(static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v))));  // unsigned v <= ' '
    };
    const auto separatorsOf = [](__m128i v) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kSeparator)))));
    };
    const uint64_t separators = separatorsOf(head) | (separatorsOf(near) << kNearEndFrom);
    const uint64_t blanks = blanksOf(head) | (blanksOf(near) << kNearEndFrom);
    return SplitShortFieldsAt(at, separators, blanks, newline - cr, newline, fields);
}

inline size_t SplitLineOfShortFieldsNearSse2(const char* at, RecordFields& fields) {
    const size_t taken = SplitLineOfShortFieldsNearFirstSse2(at, fields);
    return taken != kPastTheNearEnd ? taken : SplitLineOfShortFieldsSse2(at, fields);
}

__attribute__((target("avx2,bmi,bmi2"))) inline size_t SplitUsualLineAvx2(ByteView bytes, RecordFields& fields) {
    return SplitByClasses(bytes.data(), bytes.size(), byte_classes::ClassifyAvx2<kSeparator>(bytes.data(), bytes.size()),
                          fields);
}

// The same with the scan's vectors held, for a caller that splits many lines.
struct UsualLineSplitterAvx2 {
    byte_classes::Avx2Classifier<kSeparator> classifier;

    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) UsualLineSplitterAvx2() {}

    // A line of short fields, whose window is whole. The line end, and a
    // "\r" before it, are looked for first in 16 bytes from the byte before
    // the shortest such line's end on, in a vector of that size: the next
    // line's start waits on it, and here a 16-byte load arrives sooner than
    // one of 32 (much sooner for bytes from beyond the first-level cache).
    // Only a longer line has its whole window classified.

    __attribute__((target("avx2,bmi,bmi2"))) size_t operator()(ByteView bytes, RecordFields& fields) const {
        const size_t taken = SplitNear(bytes.data(), fields);
        return taken != kPastTheNearEnd ? taken : SplitWhole(bytes.data(), fields);
    }

    // The line of short fields at `at` classified whole.
    __attribute__((target("avx2,bmi,bmi2"))) size_t SplitWhole(const char* at, RecordFields& fields) const {
        return SplitLineOfShortFields(at, classifier.Classify(at, kLineScanBytes), fields);
    }

    // The first look alone: kPastTheNearEnd for a longer line.
    __attribute__((target("avx2,bmi,bmi2"))) size_t SplitNear(const char* at, RecordFields& fields) const {
        return SplitNearOf(at, NearOf(at), fields);
    }

    // The 16 bytes of the first look at the line at `at`.
    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) static __m128i NearOf(const char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kNearEndFrom));
    }

    // The first look at the line at `at` whose 16 bytes are near. It also
    // loads the 16 bytes of the next line's first look into nextNear (a line
    // of short fields leaves them in its window) and gives that line's start
    // in nextAt. The load's address has the line end's offset as its index,
    // so that the next line's scan waits on the count of the line end and
    // the load alone, not on the additions that make the next line's start.
    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) size_t SplitNearAhead(const char* at,
                                                                                         __m128i near,
                                                                                         RecordFields& fields,
                                                                                         __m128i& nextNear,
                                                                                         const char*& nextAt) const {
        const unsigned nearEnds =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(near, _mm256_castsi256_si128(classifier.lineEnd))));
        if (nearEnds == 0) [[unlikely]]
            return kPastTheNearEnd;
        const size_t end = Bmi2Bits::TrailingZeros(nearEnds);
        // The next line's first look starts kNearEndFrom bytes past the byte
        // after the line end; the base is made apart, off the chain.
        const char* base = at + kNearEndFrom + 1 + kNearEndFrom;
        __asm__("" : "+r"(base));
        nextNear = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + end));
        nextAt = at + kNearEndFrom + 1 + end;
        return SplitNearEndingAt(at, near, static_cast<unsigned>(end), fields);
    }

    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) size_t SplitNearOf(const char* at, __m128i near,
                                                                                      RecordFields& fields) const {
        const unsigned nearEnds =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(near, _mm256_castsi256_si128(classifier.lineEnd))));
        if (nearEnds == 0) [[unlikely]]
            return kPastTheNearEnd;
        const unsigned nearCRs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(near, _mm_set1_epi8('\r'))));
        const unsigned end = Bmi2Bits::TrailingZeros(nearEnds);
        const unsigned cr = ((nearCRs << 1) >> end) & 1;
        const unsigned newline = kNearEndFrom + end;
        const byte_classes::ByteClasses classes = classifier.ClassifyFields32(at);
        return SplitShortFieldsAt<Bmi2Bits>(at, classes.separators, classes.blanks, newline - cr, newline, fields);
    }

    // The rest of the first look, the line end's offset in near known.
    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) size_t SplitNearEndingAt(const char* at,
                                                                                            __m128i near, unsigned end,
                                                                                            RecordFields& fields) const {
        const unsigned nearCRs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(near, _mm_set1_epi8('\r'))));
        const unsigned cr = ((nearCRs << 1) >> end) & 1;
        const unsigned newline = kNearEndFrom + end;
        const byte_classes::ByteClasses classes = classifier.ClassifyFields32(at);
        return SplitShortFieldsAt<Bmi2Bits>(at, classes.separators, classes.blanks, newline - cr, newline, fields);
    }
};

#endif

}  // namespace line_scan_detail

}  // namespace skarvel
