// Reading the records of an open log file: the release-date check, the split
// of a record line into time, tag ID and value, and the copy into the host's
// buffers. The line is split on views of one reused buffer; the only copies
// are the three into FileContent.
#include <algorithm>

#include "parser/hex_time.h"
#include "parser/parser_imp.h"

namespace skarvel {
namespace {

constexpr char16_t FIELD_TOKEN_CHAR[] = u",";

// The fields of one record line, as views of the line.
struct RecordFields {
    TextView time;
    TextView tagID;
    TextView value;
    int count = 0;  // fields counted; 1 or 2 make the line short
};

RecordFields SplitRecordLine(TextView line) {
    RecordFields fields;
    const int length = static_cast<int>(line.size());
    int pos = 0;
    bool emptyFieldGiven = false;  // the token is a placeholder for an empty field
    TextView token = TokenizeView(line, FIELD_TOKEN_CHAR, pos);
    while (!token.empty()) {
        token = TrimView(token);
        if (fields.count == 0)
            fields.time = token;
        else if (fields.count == 1)
            fields.tagID = token;
        else if (fields.count == 2)
            fields.value = token;
        ++fields.count;
        // Empty fields and a line that ends early are noticed only after field 0 or 1.
        if (fields.count <= 2) {
            // The field ran to the end of the line: it stands for the next field too.
            if (pos > length) continue;
            if (CharAt(line, pos) == FIELD_TOKEN_CHAR[0]) {
                // Separators in a row make one empty field, however many there are.
                if (!emptyFieldGiven) {
                    token = u" ";
                    emptyFieldGiven = true;
                } else {
                    token = TokenizeView(line, FIELD_TOKEN_CHAR, pos);
                }
                continue;
            }
        }
        token = TokenizeView(line, FIELD_TOKEN_CHAR, pos);
        emptyFieldGiven = false;
    }
    return fields;
}

constexpr bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Copies text into a host buffer and ends it with NUL. A longer text is cut to
// the buffer's room, one unit shorter where the cut would part a surrogate pair.
void CopyField(TextView text, char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    constexpr size_t kRoom = SKARVEL_FIELD_CHARS - 1;
    size_t length = text.size();
    if (length > kRoom) {
        length = kRoom;
        if (IsHighSurrogate(text[kRoom - 1]) && IsLowSurrogate(text[kRoom])) --length;
    }
    std::copy_n(text.data(), length, buffer);
    buffer[length] = u'\0';
}

}  // namespace

int32_t CParserImp::GetFirstRecord(SkarvelFileHandle handle, FileContent& FileData) {
    COpenLogFile* open = GetStdioFileByHandle(handle);
    if (open == nullptr) return SKARVEL_E_FAIL;
    open->file.SeekToBegin();
    // A header line missing at the end of the file reads as the empty text.
    if (!open->file.ReadString(open->strHeaderLine1)) open->strHeaderLine1.Empty();
    if (!open->file.ReadString(open->strHeaderLine2)) open->strHeaderLine2.Empty();
    ByteView columnTitles;
    open->file.ReadLine(columnTitles);
    return ReadNextRecord(*open, FileData);
}

int32_t CParserImp::GetNextRecord(SkarvelFileHandle handle, FileContent& FileData) {
    COpenLogFile* open = GetStdioFileByHandle(handle);
    if (open == nullptr) return SKARVEL_E_FAIL;
    return ReadNextRecord(*open, FileData);
}

int32_t CParserImp::ReadNextRecord(COpenLogFile& open, FileContent& FileData) {
    // Made before any reading, so a reloaded table is noticed at the end of the file too.
    if (open.strHeaderLine2.View() != m_pTagTable->GetConfigReleaseDate().View())
        return SKARVEL_E_RELEASE_DATE_MISMATCH;
    ByteView bytes;
    if (!open.file.ReadLine(bytes)) return SKARVEL_E_FAIL;
    m_strRecordLine.clear();
    AppendUtf16(bytes, m_strRecordLine);
    const RecordFields fields = SplitRecordLine(m_strRecordLine);
    const TextView tagName = m_pTagTable->GetTagNameByID(fields.tagID);
    const CTimeText time = HexStringConvertToCtimeString(fields.time);
    CopyField(time.View(), FileData.szTime);
    CopyField(tagName, FileData.szTagName);
    CopyField(fields.value, FileData.szValue);
    return fields.count == 1 || fields.count == 2 ? SKARVEL_E_FAIL : SKARVEL_OK;
}

}  // namespace skarvel
