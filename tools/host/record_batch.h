// The texts of records packed one after another, for a sink that takes the
// records of a reading in batches instead of one call each: the reading
// copies each record's three texts in once, their lengths found on the way,
// and the sink sees the batch only when it is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// A copy 32 bytes a step where the processor has AVX2: the compiler's target
// attribute gives the functions that have it the instructions, not the rest
// of the program. Not on Windows, where that compiler does not align the
// stack for the vectors it may keep there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define SKARVEL_HOST_WIDE_COPY 1
#include <immintrin.h>
#endif

#include "skarvel.h"

namespace skarvel::host {

// A record's entry is a head of kHead units, the kind (kTextsEntry) and the
// lengths of the time, the tag and the value, then the three texts without
// their NULs. A sink may put entries of its own between them (kind other
// than kTextsEntry).
class RecordTextBatch {
public:
    static constexpr char16_t kTextsEntry = 0;
    static constexpr size_t kHead = 4;
    // The units a copy stores past a text (and a reader of the batch may
    // read past the last one).
    static constexpr size_t kCopyPast = 32;
    // The room a record's entry may take.
    static constexpr size_t kRecordUnits = kHead + 3 * (SKARVEL_FIELD_CHARS + kCopyPast) + kCopyPast;

    // Puts a record's texts in the batch.
    void Add(const FileContent& record) {
        AddTexts(record);
        ++m_records;
    }
    // The records Add has put so far.
    uint64_t Records() const { return m_records; }

    // Whether AddWide may be called: where the processor has AVX2, unless
    // SKARVEL_SIMD (as for the library) asks for sse2 or plain.
    static bool CopiesWide() {
#ifdef SKARVEL_HOST_WIDE_COPY
        static const bool wide = [] {
            __builtin_cpu_init();
            const char* asked = std::getenv("SKARVEL_SIMD");
            const bool narrower =
                asked != nullptr && (std::strcmp(asked, "sse2") == 0 || std::strcmp(asked, "plain") == 0);
            return __builtin_cpu_supports("avx2") && !narrower;
        }();
        return wide;
#else
        return false;
#endif
    }

#ifdef SKARVEL_HOST_WIDE_COPY
    // Add, each text copied 32 bytes a step; only where CopiesWide(). Inline
    // only into a function of the same target.
    __attribute__((target("avx2"))) void AddWide(const FileContent& record) {
        PutEntry<true>(record);
        ++m_records;
    }
#endif

protected:
    RecordTextBatch() = default;
    RecordTextBatch(const RecordTextBatch&) = delete;
    RecordTextBatch& operator=(const RecordTextBatch&) = delete;
    ~RecordTextBatch() = default;

    void AddTexts(const FileContent& record) { PutEntry<false>(record); }

    // Makes room for units more at m_at (handing the batch over, say), with
    // kCopyPast units more after them.
    virtual void MakeRoom(size_t units) = 0;

    // Puts a record's entry at m_at, its texts copied 32 bytes a step when
    // kWide (inlined only into a function compiled for AVX2).
    template <bool kWide>
    [[gnu::always_inline]] void PutEntry(const FileContent& record) {
        if (static_cast<size_t>(m_end - m_at) < kRecordUnits) MakeRoom(kRecordUnits);
        char16_t* const head = m_at;
        char16_t* at = head + kHead;
        const size_t timeLength = CopyTextOf<kWide, 32>(at, record.szTime);
        at += timeLength;
        const size_t tagLength = CopyTextOf<kWide, 32>(at, record.szTagName);
        at += tagLength;
        const size_t valueLength = CopyTextOf<kWide, 16>(at, record.szValue);
        head[0] = kTextsEntry;
        head[1] = static_cast<char16_t>(timeLength);
        head[2] = static_cast<char16_t>(tagLength);
        head[3] = static_cast<char16_t>(valueLength);
        m_at = at + valueLength;
    }

    template <bool kWide, size_t Step>
    [[gnu::always_inline]] static size_t CopyTextOf(char16_t* to, const char16_t (&field)[SKARVEL_FIELD_CHARS]) {
#ifdef SKARVEL_HOST_WIDE_COPY
        if constexpr (kWide) return CopyTextWide<Step>(to, field);
#endif
        return CopyText<Step>(to, field);
    }

    // Copies a field of a record up to its NUL into to, Step units (16 or 32)
    // at a time (up to Step - 1 units past the NUL land in to as well), and
    // returns its length. A step as long as the usual text takes it in one
    // go, with no branch that depends on its length: 32 units for a time
    // text (19) and a tag name, 16 for a value.
    template <size_t Step>
    static size_t CopyText(char16_t* to, const char16_t (&field)[SKARVEL_FIELD_CHARS]) {
        static_assert(Step == 16 || Step == 32);
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + Step <= SKARVEL_FIELD_CHARS; i += Step) {
            const auto* from = reinterpret_cast<const __m128i*>(field + i);
            auto* into = reinterpret_cast<__m128i*>(to + i);
            const __m128i a = _mm_loadu_si128(from);
            const __m128i b = _mm_loadu_si128(from + 1);
            _mm_storeu_si128(into, a);
            _mm_storeu_si128(into + 1, b);
            // One byte a unit: whether it is the NUL.
            auto mask = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero))));
            if constexpr (Step == 32) {
                const __m128i c = _mm_loadu_si128(from + 2);
                const __m128i d = _mm_loadu_si128(from + 3);
                _mm_storeu_si128(into + 2, c);
                _mm_storeu_si128(into + 3, d);
                mask |= static_cast<uint32_t>(_mm_movemask_epi8(
                            _mm_packs_epi16(_mm_cmpeq_epi16(c, zero), _mm_cmpeq_epi16(d, zero))))
                        << 16;
            }
            if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
        }
#endif
        for (; i < SKARVEL_FIELD_CHARS && field[i] != u'\0'; ++i) to[i] = field[i];
        return i;
    }

#ifdef SKARVEL_HOST_WIDE_COPY
    // CopyText in steps of one or two 32-byte vectors.
    template <size_t Step>
    __attribute__((target("avx2"))) static size_t CopyTextWide(char16_t* to,
                                                                const char16_t (&field)[SKARVEL_FIELD_CHARS]) {
        static_assert(Step == 16 || Step == 32);
        const __m256i zero = _mm256_setzero_si256();
        size_t i = 0;
        for (; i + Step <= SKARVEL_FIELD_CHARS; i += Step) {
            const auto* from = reinterpret_cast<const __m256i*>(field + i);
            auto* into = reinterpret_cast<__m256i*>(to + i);
            const __m256i a = _mm256_loadu_si256(from);
            _mm256_storeu_si256(into, a);
            // Two bits a unit: whether it is the NUL.
            uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, zero)));
            if constexpr (Step == 32) {
                const __m256i b = _mm256_loadu_si256(from + 1);
                _mm256_storeu_si256(into + 1, b);
                mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(b, zero))))
                        << 32;
            }
            if (mask != 0) return i + static_cast<size_t>(__builtin_ctzll(mask)) / 2;
        }
        for (; i < SKARVEL_FIELD_CHARS && field[i] != u'\0'; ++i) to[i] = field[i];
        return i;
    }
#endif

    char16_t* m_at = nullptr;   // where the next entry goes
    char16_t* m_end = nullptr;  // the end of the room
    uint64_t m_records = 0;
};

}  // namespace skarvel::host
