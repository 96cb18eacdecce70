#include "tagtable/device_tag_id_parser.h"

#include <algorithm>
#include <cstring>

#include "platform/path.h"
#include "platform/stdio_file.h"
#include "base/utf8.h"
#include "skarvel.h"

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
    ByteView line;
    while (file.ReadLine(line)) {
        const auto fields = SplitBytes(line);
        if (fields.id.empty() || fields.name.empty()) continue;
        batch.AddIfAbsent(fields.id, fields.name);
    }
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
