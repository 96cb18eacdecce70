// The texts of records packed one after another, for a sink that takes the
// records of a reading in batches instead of one call each: the reading
// copies each record's three texts in once, their lengths found on the way,
// and the sink sees the batch only when it is full.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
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
    static constexpr size_t kCopyPast = 16;
    // The room a record's entry may take.
    static constexpr size_t kRecordUnits = kHead + 3 * (SKARVEL_FIELD_CHARS + kCopyPast) + kCopyPast;

    // Puts a record's texts in the batch.
    void Add(const FileContent& record) {
        AddTexts(record);
        ++m_records;
    }
    // The records Add has put so far.
    uint64_t Records() const { return m_records; }

protected:
    RecordTextBatch() = default;
    RecordTextBatch(const RecordTextBatch&) = delete;
    RecordTextBatch& operator=(const RecordTextBatch&) = delete;
    ~RecordTextBatch() = default;

    void AddTexts(const FileContent& record) {
        if (static_cast<size_t>(m_end - m_at) < kRecordUnits) MakeRoom(kRecordUnits);
        char16_t* const head = m_at;
        char16_t* at = head + kHead;
        const size_t timeLength = CopyText(at, record.szTime);
        at += timeLength;
        const size_t tagLength = CopyText(at, record.szTagName);
        at += tagLength;
        const size_t valueLength = CopyText(at, record.szValue);
        head[0] = kTextsEntry;
        head[1] = static_cast<char16_t>(timeLength);
        head[2] = static_cast<char16_t>(tagLength);
        head[3] = static_cast<char16_t>(valueLength);
        m_at = at + valueLength;
    }

    // Makes room for units more at m_at (handing the batch over, say), with
    // kCopyPast units more after them.
    virtual void MakeRoom(size_t units) = 0;

    // Copies a field of a record up to its NUL into to, sixteen units at a
    // time (up to fifteen units past the NUL land in to as well), and
    // returns its length.
    static size_t CopyText(char16_t* to, const char16_t (&field)[SKARVEL_FIELD_CHARS]) {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= SKARVEL_FIELD_CHARS; i += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + i + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), high);
            // One byte a unit: whether it is the NUL.
            const __m128i nul = _mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(nul));
            if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
        }
#endif
        for (; i < SKARVEL_FIELD_CHARS && field[i] != u'\0'; ++i) to[i] = field[i];
        return i;
    }

    char16_t* m_at = nullptr;   // where the next entry goes
    char16_t* m_end = nullptr;  // the end of the room
    uint64_t m_records = 0;
};

}  // namespace skarvel::host
