#include "tagtable/device_tag_id_parser.h"

#include "platform/path.h"
#include "platform/stdio_file.h"
#include "platform/utf8.h"

namespace skarvel {

const char16_t IDFIELD_TOKEN_CHAR[] = u",";
const char16_t DEFAULT_TAGTABLE_FILENAME[] = u"TagNameIDTable.csv";

TagTableLine SplitTagTableLine(TextView line) {
    TagTableLine result;
    int pos = 0;
    int field = 0;
    TextView token = TokenizeView(line, IDFIELD_TOKEN_CHAR, pos);
    while (!token.empty()) {
        token = TrimView(token);
        if (field == 0) result.id = token;
        if (field == 1) result.name = token;
        ++field;
        if (field == 1) {
            // The ID ran to the end of the line: it is the name as well.
            if (pos > static_cast<int>(line.size())) continue;
            // A comma right after the one that ended the ID: the name is empty.
            if (CharAt(line, pos) == u',') {
                token = u" ";
                continue;
            }
        }
        token = TokenizeView(line, IDFIELD_TOKEN_CHAR, pos);
    }
    return result;
}

int32_t CDeviceTagIDParser::UpdateIDTableMap(TextView path) {
    ++m_uLoadCount;
    m_bIDTableReady = 0;
    CStdioFile file;
    if (!file.Open(path)) return static_cast<int32_t>(0x80004005u);
    m_mapIDTable.Clear();
    file.SeekToBegin();
    CString releaseDate;
    file.ReadString(releaseDate);
    m_strReleaseDate = std::move(releaseDate);
    std::u16string text;
    ByteView bytes;
    while (file.ReadLine(bytes)) {
        text.clear();
        AppendUtf16(bytes, text);
        const TagTableLine entry = SplitTagTableLine(text);
        // The first line of an ID wins.
        if (!entry.id.empty() && !entry.name.empty()) m_mapIDTable.AddIfAbsent(entry.id, entry.name);
    }
    m_bIDTableReady = 1;
    return 0;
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
