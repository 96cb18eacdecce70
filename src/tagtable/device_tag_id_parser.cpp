#include "tagtable/device_tag_id_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/byte_classes.h"
#include "base/simd_path.h"
#include "platform/path.h"
#include "platform/stdio_file.h"
#include "base/utf8.h"
#include "skarvel.h"

#if SKARVEL_BYTE_CLASSES_X86_64
#define SKARVEL_TABLE_SCAN_X86_64 1
#endif

namespace skarvel {

const char16_t IDFIELD_TOKEN_CHAR[] = u",";
const char16_t DEFAULT_TAGTABLE_FILENAME[] = u"TagNameIDTable.csv";

namespace {

// IDFIELD_TOKEN_CHAR as the bytes of a line hold it.
constexpr char IDFIELD_TOKEN_BYTE[] = ",";

template <class Char>
BasicTagTableLine<std::basic_string_view<Char>> SplitTableLine(std::basic_string_view<Char> line,
                                                               std::basic_string_view<Char> separator) {
    using View = std::basic_string_view<Char>;
    static constexpr Char kBlank[] = {Char(' '), Char(0)};
    BasicTagTableLine<View> result;
    int pos = 0;
    int field = 0;
    View token = TokenizeView(line, separator, pos);
    while (!token.empty()) {
        token = TrimView(token);
        if (field == 0) result.id = token;
        if (field == 1) {
            result.name = token;
            break;  // what follows the name plays no part
        }
        ++field;
        // The ID ran to the end of the line: it is the name as well.
        if (pos > static_cast<int>(line.size())) continue;
        // A comma right after the one that ended the ID: the name is empty.
        if (CharAt(line, pos) == separator[0]) {
            token = kBlank;
            continue;
        }
        token = TokenizeView(line, separator, pos);
    }
    return result;
}

// SplitTagTableLine of bytes, written here so that the load has it inline.
inline BasicTagTableLine<ByteView> SplitBytes(ByteView line) {
    // The usual line, an ID at the start followed by a separator and a name,
    // split with one search per field; the general rule takes the others.
    constexpr char kSeparator = IDFIELD_TOKEN_BYTE[0];
    if (line.empty() || line[0] == kSeparator) return SplitTableLine(line, ByteView(IDFIELD_TOKEN_BYTE));
    const void* found = std::memchr(line.data(), kSeparator, line.size());
    if (found == nullptr) {
        const ByteView id = TrimView(line);  // it is the name as well
        return {id, id};
    }
    const size_t first = static_cast<size_t>(static_cast<const char*>(found) - line.data());
    if (first + 1 >= line.size() || line[first + 1] == kSeparator)
        return SplitTableLine(line, ByteView(IDFIELD_TOKEN_BYTE));
    const ByteView rest = line.substr(first + 1);
    return {TrimView(line.substr(0, first)), TrimView(rest.substr(0, rest.find(kSeparator)))};
}

// The lines of a table taken straight from the file's ready bytes. Each
// line is found with one vector scan of the 64 bytes at its start, which
// marks its line end, its separators and its bytes up to the blank (white
// space, control bytes); the usual line, "ID,name" with neither field
// beginning or ending with such a byte, is split off those marks, and any
// other line whose end the scan found is split by the general rule. A line
// the scan cannot end (a longer one, or one past the ready bytes) is read by
// ReadLine, as is every line near the end of what was read of the file.
namespace table_scan {

using byte_classes::ByteClasses;

// A line split: the bytes it takes with its line end (0: none found), and
// its fields, empty when the line is dropped.
struct Split {
    size_t taken = 0;
    BasicTagTableLine<ByteView> fields;
};

// The line at the start of bytes, `available` of them, from the classes of
// its window.
[[gnu::always_inline]] inline Split SplitByClasses(const char* bytes, size_t available, const ByteClasses& classes) {
    const uint64_t valid = available >= 64 ? ~uint64_t{0} : (uint64_t{1} << available) - 1;
    const uint64_t lineEnds = classes.lineEnds & valid;
    if (lineEnds == 0) return {};
    const unsigned newline = static_cast<unsigned>(std::countr_zero(lineEnds));
    const unsigned length = newline - (newline > 0 && bytes[newline - 1] == '\r');
    const uint64_t separators = classes.separators & ((uint64_t{1} << length) - 1);
    const unsigned first = separators == 0 ? 0 : static_cast<unsigned>(std::countr_zero(separators));
    const uint64_t later = separators & (separators - 1);
    const unsigned nameEnd = later == 0 ? length : static_cast<unsigned>(std::countr_zero(later));
    // The usual line: an ID from the first byte to the first separator, a
    // name after it up to the next one or the line's end, each at least one
    // byte and without white space at its ends, so that trimming keeps both
    // whole: what the general rule gives.
    if (first != 0 && first + 1 < nameEnd) [[likely]] {
        const uint64_t ends = uint64_t{1} | uint64_t{1} << (first - 1) | uint64_t{1} << (first + 1) |
                              uint64_t{1} << (nameEnd - 1);
        if ((classes.blanks & ends) == 0) [[likely]]
            return {newline + 1, {ByteView(bytes, first), ByteView(bytes + first + 1, nameEnd - first - 1)}};
    }
    return {newline + 1, SplitBytes(ByteView(bytes, length))};
}

// Without vectors: the line end by memchr, the fields by the general split.
inline Split SplitPlain(ByteView ready) {
    const void* found = std::memchr(ready.data(), '\n', ready.size());
    if (found == nullptr) return {};
    const size_t newline = static_cast<size_t>(static_cast<const char*>(found) - ready.data());
    const size_t length = newline - (newline > 0 && ready[newline - 1] == '\r');
    return {newline + 1, SplitBytes(ready.substr(0, length))};
}

#if SKARVEL_TABLE_SCAN_X86_64

inline Split SplitSse2(ByteView ready) {
    return SplitByClasses(ready.data(), ready.size(),
                          byte_classes::ClassifySse2<IDFIELD_TOKEN_BYTE[0]>(ready.data(), ready.size()));
}

__attribute__((target("avx2,bmi,bmi2"))) inline Split SplitAvx2(ByteView ready) {
    return SplitByClasses(ready.data(), ready.size(),
                          byte_classes::ClassifyAvx2<IDFIELD_TOKEN_BYTE[0]>(ready.data(), ready.size()));
}

#endif

// Adds the pairs of the file's lines after the release date, each line split
// by `split` where it can be, by ReadLine and the general split where not.
template <class SplitLine>
[[gnu::always_inline]] inline void AddLines(SplitLine split, CStdioFile& file, CTagNameMap::CBatch& batch) {
    for (;;) {
        const ByteView ready = file.ReadyBytes();
        Split line = ready.empty() ? Split() : split(ready);
        if (line.taken != 0) [[likely]] {
            file.SkipReadyBytes(line.taken);
        } else {
            ByteView bytes;
            if (!file.ReadLine(bytes)) return;
            line.fields = SplitBytes(bytes);
        }
        if (!line.fields.id.empty() && !line.fields.name.empty()) batch.AddIfAbsent(line.fields.id, line.fields.name);
    }
}

[[gnu::noinline]] void AddLinesPlain(CStdioFile& file, CTagNameMap::CBatch& batch) {
    AddLines([](ByteView ready) { return SplitPlain(ready); }, file, batch);
}

#if SKARVEL_TABLE_SCAN_X86_64
[[gnu::noinline]] void AddLinesSse2(CStdioFile& file, CTagNameMap::CBatch& batch) {
    AddLines([](ByteView ready) { return SplitSse2(ready); }, file, batch);
}

[[gnu::noinline]] __attribute__((target("avx2,bmi,bmi2"))) void AddLinesAvx2(CStdioFile& file, CTagNameMap::CBatch& batch) {
    AddLines([](ByteView ready) __attribute__((target("avx2,bmi,bmi2"))) { return SplitAvx2(ready); }, file, batch);
}
#endif

void AddLines(CStdioFile& file, CTagNameMap::CBatch& batch) {
#if SKARVEL_TABLE_SCAN_X86_64
    const SimdPath path = ActiveSimdPath();
    if (path == SimdPath::Avx2) return AddLinesAvx2(file, batch);
    if (path == SimdPath::Sse2) return AddLinesSse2(file, batch);
#endif
    AddLinesPlain(file, batch);
}

}  // namespace table_scan

}  // namespace

TagTableLine SplitTagTableLine(TextView line) { return SplitTableLine(line, TextView(IDFIELD_TOKEN_CHAR)); }
BasicTagTableLine<ByteView> SplitTagTableLine(ByteView line) { return SplitBytes(line); }

int32_t CDeviceTagIDParser::UpdateIDTableMap(TextView path) {
    ++m_uLoadCount;
    m_bIDTableReady = 0;
    CStdioFile file;
    if (!file.Open(path)) return SKARVEL_E_FAIL;
    // Built apart and taken only once the whole file is read, so that a load
    // that fails keeps the date and the names of the last table loaded whole.
    CTagNameMap map;
    // Room for what the file's size suggests (a line of a table has some 30
    // bytes), within a bound that keeps a huge file of other content from
    // taking much memory ahead.
    if (const uint64_t size = file.GetLength(); size != UINT64_MAX) {
        constexpr uint64_t kMostBytesAhead = uint64_t{1} << 25;
        const uint64_t bytes = std::min(size, kMostBytesAhead);
        map.Reserve(static_cast<size_t>(bytes / 32), static_cast<size_t>(bytes));
    }
    file.SeekToBegin();
    CString releaseDate;
    file.ReadString(releaseDate);
    CTagNameMap::CBatch batch(map);  // the first line of an ID wins
    table_scan::AddLines(file, batch);
    batch.Finish();
    m_mapIDTable = std::move(map);
    m_strReleaseDate = std::move(releaseDate);
    m_bIDTableReady = 1;
    return SKARVEL_OK;
}

const CString& CDeviceTagIDParser::GetConfigReleaseDate() {
    if (m_bIDTableReady == 0)
        UpdateIDTableMap(JoinPath(m_strFolderPath.View(), DEFAULT_TAGTABLE_FILENAME).View());
    return m_strReleaseDate;
}

TextView CDeviceTagIDParser::GetTagNameByDecodedID(ByteView id) {
    m_strDecodedID.clear();
    AppendUtf16(id, m_strDecodedID);
    return m_mapIDTable.Find(m_strDecodedID);
}

}  // namespace skarvel
