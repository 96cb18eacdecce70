// Reading the records of an open log file: the release-date check, the split
// of a record line into time, tag ID and value, and the copy into the host's
// buffers. The line is split on views of its bytes in the read buffer; each
// field is decoded once, straight into FileContent (the tag name comes from
// the table already decoded).
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "parser/line_scan.h"
#if SKARVEL_LINE_SCAN_X86_64
#include <immintrin.h>
#endif

#include "base/unicode.h"
#include "base/utf8.h"
#include "parser/hex_time.h"
#include "parser/line_scan.h"
#include "parser/parser_imp.h"
#include "parser/record_line.h"

namespace skarvel {
namespace {

constexpr size_t kFieldRoom = SKARVEL_FIELD_CHARS - 1;

// Copies count units with wide moves that stay within the count on both
// sides: up to 32 units, two moves of 16, 8, 4 or 2 units, one from each end,
// overlapping in the middle (20 units: [0, 16) and [4, 20)); more, moves of
// 16 units with the last one ending at the count. Units behind the copy are
// never written, as a host may keep data there. (A copy of unknown length
// would be a call of memmove.)
template <size_t kUnits>
void MoveUnits(const char16_t* from, char16_t* to) {
    std::memcpy(to, from, kUnits * sizeof(char16_t));
}

// The same through one vector of the move's size, for a function compiled
// for AVX2: a move of 16 units is then one load and one store, where a
// memcpy of 32 bytes would be two of each. (Without AVX the compiler would
// take such a vector through the stack.)
template <size_t kUnits>
void MoveUnitsAtOnce(const char16_t* from, char16_t* to) {
    using Units [[gnu::vector_size(kUnits * sizeof(char16_t)), gnu::aligned(alignof(char16_t)), gnu::may_alias]] =
        uint16_t;
    *reinterpret_cast<Units*>(to) = *reinterpret_cast<const Units*>(from);
}

// count units, kUnits <= count <= 2 * kUnits: one move from each end.
template <size_t kUnits, bool kAtOnce = false>
void MoveFromBothEnds(const char16_t* from, size_t count, char16_t* to) {
    if constexpr (kAtOnce) {
        MoveUnitsAtOnce<kUnits>(from, to);
        MoveUnitsAtOnce<kUnits>(from + count - kUnits, to + count - kUnits);
    } else {
        MoveUnits<kUnits>(from, to);
        MoveUnits<kUnits>(from + count - kUnits, to + count - kUnits);
    }
}

[[gnu::always_inline]] inline void CopyUnits(const char16_t* from, size_t count, char16_t* to) {
    if (count > 32) {
        for (size_t at = 0; at + 16 < count; at += 16) MoveUnits<16>(from + at, to + at);
        MoveUnits<16>(from + count - 16, to + count - 16);
    } else if (count >= 16) {
        MoveFromBothEnds<16>(from, count, to);
    } else if (count >= 8) {
        MoveFromBothEnds<8>(from, count, to);
    } else if (count >= 4) {
        MoveFromBothEnds<4>(from, count, to);
    } else if (count >= 2) {
        MoveFromBothEnds<2>(from, count, to);
    } else if (count == 1) {
        to[0] = from[0];
    }
}

// Copies text into a host buffer and ends it with NUL. A longer text is cut to
// the buffer's room, one unit shorter where the cut would part a surrogate pair.
[[gnu::always_inline]] inline void CopyField(TextView text, char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    size_t length = text.size();
    if (length > kFieldRoom) {
        length = kFieldRoom;
        if (unicode::PairAt(text, kFieldRoom - 1)) --length;
    }
    CopyUnits(text.data(), length, buffer);
    buffer[length] = u'\0';
}

// Copies a tag name from the table into a host buffer as CopyField does. The
// table keeps a NUL behind each name (and behind the empty one), so a name
// that fits is copied with its NUL in the same moves, the usual length first
// (kAtOnce: in vector moves of 16 units, in a function compiled for AVX2).
template <bool kAtOnce>
[[gnu::always_inline]] inline void CopyName(TextView name, char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    const size_t count = name.size() + 1;  // with its NUL
    if (count - 16 <= 16) [[likely]] {
        MoveFromBothEnds<16, kAtOnce>(name.data(), count, buffer);
    } else if (count < 16) {
        CopyUnits(name.data(), count, buffer);
    } else {
        CopyField(name, buffer);
    }
}

// Decodes a field into a host buffer, cut as CopyField cuts its decoded text.
[[gnu::always_inline]] inline void DecodeField(ByteView bytes, char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    buffer[DecodeUtf16Into(bytes, buffer, kFieldRoom)] = u'\0';
}

static_assert(CStdioFile::kScanSlack >= kLineScanBytes, "the usual line's scan reads within the file's slack");
static_assert(CStdioFile::kScanSlack >= sizeof(uint64_t), "a tag ID's key is read as eight bytes");

// Reads the rest of a line of which a part of the given kind was read; by
// default, the whole next line.
void SkipLine(CStdioFile& file, CStdioFile::LinePart kind = CStdioFile::LinePart::More) {
    ByteView part;
    while (kind == CStdioFile::LinePart::More) kind = file.ReadLinePart(part);
}

// Reads a header line into text, decoded from at most its first keptBytes
// (and at most what the file's window holds): true when that was all of it.
// A line missing at the end of the file reads as the empty text; the rest of
// a longer line is read and dropped.
bool ReadHeaderLine(CStdioFile& file, CString& line, size_t keptBytes = CStdioFile::kLineWindow) {
    ByteView part;
    const CStdioFile::LinePart kind = file.ReadLinePart(part);
    if (kind == CStdioFile::LinePart::None) {
        line.Empty();
        return true;
    }
    line = CString(DecodeText(part.substr(0, keptBytes)));
    SkipLine(file, kind);
    return kind == CStdioFile::LinePart::Last && part.size() <= keptBytes;
}

// Reads the next line of a log file and splits it by the general rule, a
// line longer than the file's window in parts; false at the end of the file.
bool ReadRecordLine(COpenLogFile& open, RecordFields& fields) {
    ByteView part;
    switch (open.file.ReadLinePart(part)) {
        case CStdioFile::LinePart::None: return false;
        case CStdioFile::LinePart::Last: fields = SplitRecordLine(part); return true;
        case CStdioFile::LinePart::More: fields = open.longLine.Split(part, open.file); return true;
    }
    return false;
}

// Writes a record's fields into the host's buffers.
[[gnu::always_inline]] inline void WriteRecord(const RecordFields& fields, CDeviceTagIDParser& table,
                                               CTimeTextWriter& timeText, FileContent& FileData) {
    // The name is looked up first, so that the other fields are made while
    // its loads are on their way.
    // A tag ID longer than what is kept of a very long line names no tag.
    const TextView name = fields.tagIDCut ? CTagNameMap::NoName() : table.GetTagNameByID(fields.tagID);
    CopyName<false>(name, FileData.szTagName);
    DecodeField(fields.value, FileData.szValue);
    timeText.WriteOfField(fields.time, FileData.szTime);
}

// The next record by the general rule: SKARVEL_OK, or SKARVEL_E_FAIL for a
// short line (its fields still written) and at the end of the file.
[[gnu::noinline]] int32_t ReadGeneralRecord(COpenLogFile& open, CDeviceTagIDParser& table, CTimeTextWriter& timeText,
                                            FileContent& FileData) {
    RecordFields fields;
    if (!ReadRecordLine(open, fields)) return SKARVEL_E_FAIL;
    WriteRecord(fields, table, timeText, FileData);
    return fields.IsShortLine() ? SKARVEL_E_FAIL : SKARVEL_OK;
}

// Keeps a line that a scan split, taking taken bytes, as the batch's line at
// end: false, and nothing kept, when its tag ID is no key.
template <class KeyOf>
[[gnu::always_inline]] inline bool KeepLine(KeyOf keyOf, const char* at, size_t taken, const RecordFields& fields,
                                            CDescribedLines::Line* end) {
    // The ID lies in the ready bytes, which the scan's slack follows.
    uint64_t key;
    if (!keyOf(fields.tagID, key) || fields.time.size() != sizeof(uint64_t)) return false;
    end->key = key;
    end->value = fields.value.data();
    std::memcpy(&end->time, at, sizeof end->time);
    end->valueBytes = static_cast<uint8_t>(fields.value.size());
    end->taken = static_cast<uint8_t>(taken);
    return true;
}

// Describes the usual lines at the start of the file's ready bytes into
// open.ahead, at most a batch of them, so that their tag lookups, which do
// not depend on each other, wait on memory together. The batch ends before
// the first line that is not usual and before one whose lookup might change
// the table or fail (a name not yet widened): that lookup belongs to the
// call that gives its record. It ends too before a line whose time field is
// not of 8 bytes, so that a described line holds its time field whole.
// Lines are split by the first look of scanNear; once it leaves a line to
// the scan of its whole window (kPastTheNearEnd), that line and the rest of
// the batch are split by scanWhole alone, so that a file of longer lines
// costs one first look a batch.
template <class ScanNear, class ScanWhole, class KeyOf, class LookUp>
[[gnu::always_inline]] inline void DescribeAheadWith(ScanNear scanNear, ScanWhole scanWhole, KeyOf keyOf,
                                                     LookUp lookUp, COpenLogFile& open,
                                                     const CDeviceTagIDParser& table) {
    CDescribedLines& ahead = open.ahead;
    const ByteView bytes = open.file.ReadyBytes();
    CDescribedLines::Line* const first = ahead.lines;
    CDescribedLines::Line* end = first;
    if (!bytes.empty()) {
        // Lines that begin where a whole scan's window of ready bytes lies
        // behind them, so that the scan need not mind the bytes' end (the few
        // lines at the end of the bytes are read one at a time).
        const size_t starts =
            std::min(open.file.ReadyLineStarts(), bytes.size() - std::min(bytes.size(), kLineScanBytes - 1));
        const char* at = bytes.data();
        const char* const lastStart = at + starts;  // a line starts before it
        // The lines first, then their names, so that the lookups' loads are
        // asked of memory close together.
        for (; end != first + CDescribedLines::kBatch && at < lastStart; ++end) {
            RecordFields fields;
            const size_t taken = scanNear(at, fields);
            if (taken == line_scan_detail::kPastTheNearEnd) [[unlikely]] {
                for (; end != first + CDescribedLines::kBatch && at < lastStart; ++end) {
                    const size_t wholeTaken = scanWhole(at, fields);
                    if (wholeTaken == 0 || !KeepLine(keyOf, at, wholeTaken, fields, end)) break;
                    at += wholeTaken;
                }
                break;
            }
            if (taken == 0 || !KeepLine(keyOf, at, taken, fields, end)) break;
            at += taken;
        }
        const CTagNameMap::CWindowFinder finder = table.WindowFinder();
        for (CDescribedLines::Line* line = first; line != end; ++line) {
            if (!lookUp(finder, line->key, line->name)) {
                end = line;
                break;
            }
        }
    }
    ahead.Described(static_cast<uint32_t>(end - first));
}

// The next record when no described line waits. Under a table whose release
// date this file matched (the check every call makes before it gets here), a
// batch is described from the record's own line on, and the record taken from
// it by takeDescribed. Otherwise, or when the record's own line cannot be
// described (a line that is not usual, a name not yet widened, the last
// bytes read): when its line has the usual shape and lies in the file's ready
// bytes, split by the scan of the file's path and written, with the lines
// after it described ahead; any other line by the general rule. (kAtOnce: in
// a function compiled for AVX2.)
template <bool kAtOnce, class Scan, class DescribeAhead, class TakeDescribed>
[[gnu::always_inline]] inline int32_t ReadAndDescribeWith(Scan scan, DescribeAhead describeAhead,
                                                          TakeDescribed takeDescribed, COpenLogFile& open,
                                                          CDeviceTagIDParser& table,
                                                          CTimeTextWriter& timeText, FileContent& FileData) {
    if (table.IsIDTableParserReady() && open.uMatchedTableLoad == table.LoadCount()) [[likely]] {
        describeAhead(open, table);
        if (open.ahead.Waiting()) [[likely]]
            return takeDescribed(open, table, timeText, FileData);
    }
    open.ahead.Drop();
    const ByteView bytes = open.file.ReadyBytes();
    RecordFields fields;
    const size_t taken = bytes.empty() ? 0 : scan(bytes, fields);
    if (taken == 0) [[unlikely]]
        return ReadGeneralRecord(open, table, timeText, FileData);
    open.file.SkipReadyBytes(taken);
    // The lookup may widen the name, and so allocate, before anything is written.
    const TextView name = table.GetTagNameByID(fields.tagID);
    // Lines are described only under a table whose release date this file
    // matched, the check every call makes before it gets here.
    if (table.IsIDTableParserReady() && open.uMatchedTableLoad == table.LoadCount()) describeAhead(open, table);
    CopyName<kAtOnce>(name, FileData.szTagName);
    DecodeField(fields.value, FileData.szValue);
    timeText.WriteOfField<kAtOnce>(fields.time, FileData.szTime);
    return SKARVEL_OK;
}

// Gives the record of a described line that has just been taken.
template <bool kAtOnce>
[[gnu::always_inline]] inline int32_t TakeLineWith(const CDescribedLines::Line& line, CTimeTextWriter& timeText,
                                                   FileContent& FileData) {
    CopyName<kAtOnce>(line.name, FileData.szTagName);
    DecodeField(ByteView(line.value, line.valueBytes), FileData.szValue);
    timeText.WriteOfField8<kAtOnce>(line.time, FileData.szTime);
    return SKARVEL_OK;
}

// Widens a value of 1 to 7 bytes that are all ASCII into a host buffer and
// ends it with NUL: true, or false with nothing written. (The plain path's,
// as WidenFewAscii widens it.)
[[gnu::always_inline]] inline bool CopyFewAscii(const char* value, size_t bytes, FileContent& FileData) {
    char16_t* const to = FileData.szValue;
    if (!utf8_detail::WidenFewAscii(value, bytes, to)) return false;
    to[bytes] = u'\0';
    return true;
}

#if SKARVEL_LINE_SCAN_X86_64
// The same with no branch on the value's length: its first 8 bytes (they lie
// in the file's ready bytes and their slack) tested for ASCII at once, and
// the 8 that end with its last taken shifted by one byte, so that a NUL
// follows that byte (they lie in the line: a value follows the time field and
// the ID). Then four moves: the first 2 units and the 2 that end with the
// NUL, which give every length up to 3; the first 4 and the 4 that end with
// the NUL, which give every length from 3 on, and for a shorter value go into
// the record's time buffer instead, which the record's copy fills whole after
// this.
constexpr size_t kValueToSpill =
    (offsetof(FileContent, szTime) - offsetof(FileContent, szValue)) / sizeof(char16_t) + 4;

// Where the moves of 4 units go: the value's buffer, or for a value shorter
// than 3 bytes the time buffer. (The offset from a mask of the comparison,
// not a branch.)
[[gnu::always_inline]] inline char16_t* FourUnitsTo(char16_t* to, size_t bytes) {
    return to + (-static_cast<size_t>(bytes < 3) & kValueToSpill);
}

// The value's four moves, of its first units (head) and of the 8 that end
// with its NUL (end), widened.
[[gnu::always_inline]] inline void StoreFewUnits(size_t bytes, __m128i head, __m128i end, FileContent& FileData) {
    char16_t* const to = FileData.szValue;
    char16_t* const wide = FourUnitsTo(to, bytes);
    _mm_storeu_si32(to, head);
    _mm_storeu_si32(to + bytes - 1, _mm_srli_si128(end, 12));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(wide), head);
    _mm_storeh_pi(reinterpret_cast<__m64*>(wide + bytes - 3), _mm_castsi128_ps(end));
}

// In SSE2 registers.
[[gnu::always_inline]] inline bool CopyFewAsciiSse2(const char* value, size_t bytes, FileContent& FileData) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value));
    if (static_cast<uint32_t>(_mm_movemask_epi8(first)) & ((1u << bytes) - 1)) return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i head = _mm_unpacklo_epi8(first, zero);
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value + bytes - 8));
    const __m128i end = _mm_unpacklo_epi8(_mm_srli_epi64(last, 8), zero);
    StoreFewUnits(bytes, head, end, FileData);
    return true;
}

// In a function compiled for AVX2 and BMI2.
[[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) inline bool CopyFewAsciiAvx2(const char* value,
                                                                                           size_t bytes,
                                                                                           FileContent& FileData) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value));
    if (_bzhi_u32(static_cast<uint32_t>(_mm_movemask_epi8(first)), static_cast<uint32_t>(bytes)) != 0) return false;
    // (Here the 8 bytes that end with the one behind the value, its line's
    // end, widened as they are read, and that byte's unit made the NUL.)
    const __m128i head = _mm_cvtepu8_epi16(first);
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value + bytes - 7));
    const __m128i end = _mm_blend_epi16(_mm_cvtepu8_epi16(tail), _mm_setzero_si128(), 0x80);
    StoreFewUnits(bytes, head, end, FileData);
    return true;
}
#endif

// Copies a tag name of 8 to 32 units with its NUL (count) from the table
// into a record with no branch on the count: four moves of 8 units, at 0, at
// count - 8, and at 8 and count - 16 from 16 units on, which for a shorter
// name become the first two again.
[[gnu::always_inline]] inline void CopyUsualName(const char16_t* name, size_t count, FileContent& FileData) {
    char16_t* const to = FileData.szTagName;
    // count - 16, or 0 for a shorter name; hidden from the compiler, which
    // would otherwise make the offsets below with a branch.
    size_t pastSixteen = count - 16;
    pastSixteen &= ~(-static_cast<size_t>(count < 16));
    __asm__("" : "+r"(pastSixteen));
    const size_t second = count - 8 - pastSixteen;  // 8, or count - 8
    MoveUnits<8>(name, to);
    MoveUnits<8>(name + second, to + second);
    MoveUnits<8>(name + pastSixteen, to + pastSixteen);
    MoveUnits<8>(name + count - 8, to + count - 8);
}

// The next record: a line described ahead while one waits (the release-date
// check every call makes has found the load it was described under to be the
// table's last), else by readAndDescribe. The usual line (its name of 7 to
// 31 units, its value 1 to 7 ASCII bytes) is copied here, and when its time
// is that of the record before, by code that calls nothing, so that it needs
// no stack frame; another time's text is made by writeOtherTime, a call in
// place of the return. Any other line is given by takeLine (nothing is
// written here before that is known). Each path has its own functions, so
// that the AVX2 code is compiled for AVX2 and chosen once per file.
template <bool kAtOnce, class TakeLine, class ReadAndDescribe, class CopyValue, class CopyName, class WriteOtherTime>
[[gnu::always_inline]] inline int32_t ReadRecordWith(TakeLine takeLine, ReadAndDescribe readAndDescribe,
                                                     CopyValue copyValue, CopyName copyName,
                                                     WriteOtherTime writeOtherTime, COpenLogFile& open,
                                                     CDeviceTagIDParser& table, CTimeTextWriter& timeText,
                                                     FileContent& FileData) {
    CDescribedLines& ahead = open.ahead;
    if (ahead.Waiting()) [[likely]] {
        // Taken first, so that what the copies need of the line is all that
        // stays in registers. (The line stays where it is until the next
        // batch is described.)
        const CDescribedLines::Line& line = *ahead.next++;
        open.file.SkipReadyBytes(line.taken);
        const size_t nameCount = line.name.size() + 1;  // with its NUL
        const size_t valueBytes = line.valueBytes;
        if (nameCount - 8 <= 24 && valueBytes - 1 < 7 && copyValue(line.value, valueBytes, FileData)) [[likely]] {
            copyName(line.name.data(), nameCount, FileData);
            if (timeText.IsLastField(line.time)) [[likely]] {
                timeText.CopyLastText<kAtOnce>(FileData.szTime);
                return SKARVEL_OK;
            }
            return writeOtherTime(line.time, timeText, FileData);
        }
        return takeLine(line, timeText, FileData);
    }
    return readAndDescribe(open, table, timeText, FileData);
}

// The time text of a usual described line whose time is not that of the
// record before, out of line: records of one second come together.
[[gnu::always_inline]] inline int32_t WriteOtherTimeWith(uint64_t field, CTimeTextWriter& timeText,
                                                         FileContent& FileData) {
    timeText.WriteOfOtherField8(field, FileData.szTime);
    return SKARVEL_OK;
}

// Each path's reader, which takes the lines its ReadAndDescribe describes.
int32_t ReadRecordPlain(COpenLogFile& open, CDeviceTagIDParser& table, CTimeTextWriter& timeText,
                        FileContent& FileData);
#if SKARVEL_LINE_SCAN_X86_64
int32_t ReadRecordSse2(COpenLogFile& open, CDeviceTagIDParser& table, CTimeTextWriter& timeText,
                       FileContent& FileData);
__attribute__((target("avx2,bmi,bmi2"))) int32_t ReadRecordAvx2(COpenLogFile& open, CDeviceTagIDParser& table,
                                                                CTimeTextWriter& timeText, FileContent& FileData);
#endif

// The tag ID's key when it is one: true and the key; and its name looked up
// ahead (as objects, so that the calls are inlined).
constexpr auto KeyOf = [](ByteView id, uint64_t& key) {
    key = CDeviceTagIDParser::AsciiKeyOf(id);
    return key != 0;
};
constexpr auto LookUpName = [](const CTagNameMap::CWindowFinder& finder, uint64_t key, TextView& name) {
    return finder.Find(key, name);
};

// The lines after a record's own described in a function of their own, so
// that the loop has the registers to itself.
[[gnu::noinline]] void DescribeAheadPlain(COpenLogFile& open, const CDeviceTagIDParser& table) {
    const auto scan = [](const char* at, RecordFields& fields) {
        return line_scan_detail::SplitLineOfShortFieldsPlain(at, fields);
    };
    DescribeAheadWith(scan, scan, KeyOf, LookUpName, open, table);
}

[[gnu::noinline]] int32_t ReadAndDescribePlain(COpenLogFile& open, CDeviceTagIDParser& table,
                                               CTimeTextWriter& timeText, FileContent& FileData) {
    return ReadAndDescribeWith<false>([](ByteView bytes, RecordFields& fields) {
        return line_scan_detail::SplitUsualLinePlain(bytes, fields);
    }, DescribeAheadPlain, ReadRecordPlain, open, table, timeText, FileData);
}

[[gnu::noinline]] int32_t TakeLinePlain(const CDescribedLines::Line& line, CTimeTextWriter& timeText,
                                       FileContent& FileData) {
    return TakeLineWith<false>(line, timeText, FileData);
}

[[gnu::noinline]] int32_t WriteOtherTimePlain(uint64_t field, CTimeTextWriter& timeText, FileContent& FileData) {
    return WriteOtherTimeWith(field, timeText, FileData);
}

[[gnu::noinline]] int32_t ReadRecordPlain(COpenLogFile& open, CDeviceTagIDParser& table, CTimeTextWriter& timeText,
                                          FileContent& FileData) {
    return ReadRecordWith<false>(TakeLinePlain, ReadAndDescribePlain, CopyFewAscii, CopyUsualName, WriteOtherTimePlain,
                                 open, table, timeText, FileData);
}

#if SKARVEL_LINE_SCAN_X86_64
[[gnu::noinline]] void DescribeAheadSse2(COpenLogFile& open, const CDeviceTagIDParser& table) {
    DescribeAheadWith(
        [](const char* at, RecordFields& fields) { return line_scan_detail::SplitLineOfShortFieldsNearFirstSse2(at, fields); },
        [](const char* at, RecordFields& fields) { return line_scan_detail::SplitLineOfShortFieldsSse2(at, fields); },
        KeyOf, LookUpName, open, table);
}

[[gnu::noinline]] int32_t ReadAndDescribeSse2(COpenLogFile& open, CDeviceTagIDParser& table,
                                              CTimeTextWriter& timeText, FileContent& FileData) {
    return ReadAndDescribeWith<false>([](ByteView bytes, RecordFields& fields) {
        return line_scan_detail::SplitUsualLineSse2(bytes, fields);
    }, DescribeAheadSse2, ReadRecordSse2, open, table, timeText, FileData);
}

[[gnu::noinline]] int32_t ReadRecordSse2(COpenLogFile& open, CDeviceTagIDParser& table, CTimeTextWriter& timeText,
                                         FileContent& FileData) {
    // The take and the time text need no vectors of their own: the plain path's.
    return ReadRecordWith<false>(TakeLinePlain, ReadAndDescribeSse2, CopyFewAsciiSse2, CopyUsualName, WriteOtherTimePlain,
                                 open, table, timeText, FileData);
}

[[gnu::noinline]] __attribute__((target("avx2,bmi,bmi2"))) void DescribeAheadAvx2(COpenLogFile& open,
                                                                                  const CDeviceTagIDParser& table) {
    const line_scan_detail::UsualLineSplitterAvx2 split;
    // Each line's first look loads the next line's 16 bytes (see
    // SplitNearAhead); they are loaded here only for a line that does not
    // start where the last look said, the batch's first.
    const char* nearAt = nullptr;
    __m128i near = _mm_setzero_si128();
    DescribeAheadWith(
        [&split, &nearAt, &near](const char* at, RecordFields& fields) __attribute__((target("avx2,bmi,bmi2"))) {
            if (at != nearAt) near = split.NearOf(at);
            return split.SplitNearAhead(at, near, fields, near, nearAt);
        },
        [&split](const char* at, RecordFields& fields)
            __attribute__((target("avx2,bmi,bmi2"))) { return split.SplitWhole(at, fields); },
        CDeviceTagIDParser::AsciiKeyOfShortIDBmi2,
        [](const CTagNameMap::CWindowFinder& finder, uint64_t key, TextView& name)
            __attribute__((target("avx2,bmi,bmi2"))) { return finder.FindAvx2(key, name); },
        open, table);
}

[[gnu::noinline]] __attribute__((target("avx2,bmi,bmi2"))) int32_t ReadAndDescribeAvx2(COpenLogFile& open,
                                                                                       CDeviceTagIDParser& table,
                                                                                       CTimeTextWriter& timeText,
                                                                                       FileContent& FileData) {
    return ReadAndDescribeWith<true>([](ByteView bytes, RecordFields& fields) __attribute__((target("avx2,bmi,bmi2"))) {
        return line_scan_detail::SplitUsualLineAvx2(bytes, fields);
    }, DescribeAheadAvx2, ReadRecordAvx2, open, table, timeText, FileData);
}

[[gnu::noinline]] __attribute__((target("avx2,bmi,bmi2"))) int32_t TakeLineAvx2(const CDescribedLines::Line& line,
                                                                                CTimeTextWriter& timeText,
                                                                                FileContent& FileData) {
    return TakeLineWith<true>(line, timeText, FileData);
}

[[gnu::noinline]] __attribute__((target("avx2,bmi,bmi2"))) int32_t WriteOtherTimeAvx2(uint64_t field,
                                                                                      CTimeTextWriter& timeText,
                                                                                      FileContent& FileData) {
    return WriteOtherTimeWith(field, timeText, FileData);
}

[[gnu::noinline]] __attribute__((target("avx2,bmi,bmi2"))) int32_t ReadRecordAvx2(COpenLogFile& open,
                                                                                  CDeviceTagIDParser& table,
                                                                                  CTimeTextWriter& timeText,
                                                                                  FileContent& FileData) {
    return ReadRecordWith<true>(
        TakeLineAvx2, ReadAndDescribeAvx2,
        [](const char* value, size_t bytes, FileContent& record) __attribute__((target("avx2,bmi,bmi2"))) {
            return CopyFewAsciiAvx2(value, bytes, record);
        },
        CopyUsualName, WriteOtherTimeAvx2, open, table, timeText, FileData);
}
#endif

}  // namespace

RecordReader RecordReaderOf(SimdPath path) {
#if SKARVEL_LINE_SCAN_X86_64
    if (path == SimdPath::Avx2) return ReadRecordAvx2;
    if (path == SimdPath::Sse2) return ReadRecordSse2;
#endif
    (void)path;
    return ReadRecordPlain;
}

int32_t CParserImp::GetFirstRecord(SkarvelFileHandle handle, FileContent& FileData) {
    return AtBoundary(SKARVEL_E_FAIL, [&] {
        COpenLogFile* open = GetStdioFileByHandle(handle);
        if (open == nullptr) return SKARVEL_E_FAIL;
        open->MatchTableLoad(COpenLogFile::kNoTableLoad);
        open->file.SeekToBegin();
        open->readRecord = RecordReaderOf(ActiveSimdPath());
        // Nothing reads the first header line: a long one is kept only in part.
        ReadHeaderLine(open->file, open->strHeaderLine1, CPartedLineSplitter::kKeptBytes);
        open->bHeaderLine2Whole = ReadHeaderLine(open->file, open->strHeaderLine2);
        SkipLine(open->file);  // the column titles
        return ReadNextRecord(*open, FileData);
    });
}

int32_t CParserImp::GetNextRecord(SkarvelFileHandle handle, FileContent& FileData) {
    // The usual call, the file of the call before with its release date still
    // matched, goes straight to the record; any other through the search.
    COpenLogFile* open = m_pLastStdioFile;
    if (open != nullptr && open->handle == handle && ReleaseDateStillMatches(*open)) [[likely]]
        return AtBoundary(SKARVEL_E_FAIL, [&] { return open->readRecord(*open, m_TagTable, m_TimeTextWriter, FileData); });
    return GetNextRecordOfAnyFile(handle, FileData);
}

int32_t CParserImp::GetNextRecordOfAnyFile(SkarvelFileHandle handle, FileContent& FileData) {
    return AtBoundary(SKARVEL_E_FAIL, [&] {
        COpenLogFile* open = GetStdioFileByHandle(handle);
        if (open == nullptr) return SKARVEL_E_FAIL;
        return ReadNextRecord(*open, FileData);
    });
}

bool CParserImp::LoadTableAndMatchReleaseDate(COpenLogFile& open) {
    // GetConfigReleaseDate loads the table while it is not loaded, and so
    // tries again on every call until a load succeeds.
    const CString& releaseDate = m_TagTable.GetConfigReleaseDate();
    if (!open.bHeaderLine2Whole || open.strHeaderLine2.View() != releaseDate.View()) return false;
    open.MatchTableLoad(m_TagTable.IsIDTableParserReady() ? m_TagTable.LoadCount() : COpenLogFile::kNoTableLoad);
    return true;
}

int32_t CParserImp::ReadNextRecord(COpenLogFile& open, FileContent& FileData) {
    // Made before any reading, so a reloaded table is noticed at the end of the file too.
    if (!ReleaseDateMatches(open)) return SKARVEL_E_RELEASE_DATE_MISMATCH;
    return open.readRecord(open, m_TagTable, m_TimeTextWriter, FileData);
}

}  // namespace skarvel
