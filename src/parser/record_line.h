// The split of a record line into its time, tag ID and value fields, on the
// bytes of the line: the separator and the white space trimmed off are ASCII,
// so the fields are those that splitting the decoded text would give.
#pragma once

#include <string>

#include "base/text.h"

namespace skarvel {

class CStdioFile;

// The separator of a record line's fields.
inline constexpr char FIELD_TOKEN_CHAR[] = ",";

// The fields of one record line, trimmed, as views of the line (or of the
// bytes kept of a line read in parts).
struct RecordFields {
    ByteView time;
    ByteView tagID;
    ByteView value;
    int count = 0;           // fields counted, up to 3
    bool tagIDCut = false;   // the tag ID was longer than what is kept of a line read in parts

    // A line that ended after one or two fields: its record is still given.
    bool IsShortLine() const { return count == 1 || count == 2; }
};

// The rule, on a token being a run of bytes other than the separator, trimmed
// of white space at both ends (white space inside stays):
// - separators at the start are skipped, and the first token is the time;
// - the token after one separator is the next field; two or more separators
//   in a row after the time or the tag ID stand for one empty field, and then
//   the next token is the value;
// - a time or tag ID that ends the line is also each following field, unless
//   it is blank: the line then ends short;
// - a line that ends right after the separator behind the time or the tag ID
//   is short; fields after the value are counted and ignored.
// Examples (fields as time | tag ID | value, and the count):
//   "5759F7AC,101,23.5"     => 5759F7AC | 101 | 23.5      3
//   " 5759F7AC , 101 ,a b " => 5759F7AC | 101 | a b       3
//   "5759F7AC,,,23.5"       => 5759F7AC |     | 23.5      3
//   "5759F7AC,101,,23.5"    => 5759F7AC | 101 |           3
//   ",101,23.5"             => 101      | 23.5 | 23.5     3
//   "5759F7AC"              => 5759F7AC | 5759F7AC | 5759F7AC  3
//   "5759F7AC,101,"         => 5759F7AC | 101 |           2 (short)
//   "5759F7AC, "            => 5759F7AC |     |           2 (short)
//   "   "                   =>          |     |           1 (short)
//   "" or ",,,"             =>          |     |           0
RecordFields SplitRecordLine(ByteView line);

// A line that is read in parts (CStdioFile::ReadLinePart) because it is longer
// than the file's window: split by the same rule while it is read to its end,
// keeping the first kKeptBytes of each field's trimmed text. That holds
// every text a field's buffer can take (no unit of it comes from more than
// three bytes), a count's digits after any leading zeros short of that, and
// every tag ID up to that length; a longer tag ID is marked cut.
class CPartedLineSplitter {
public:
    static constexpr size_t kKeptBytes = 64 * 1024;

    // Splits the line whose first part is given and reads the rest of it
    // from file. The fields stay valid until the next call.
    RecordFields Split(ByteView firstPart, CStdioFile& file);

private:
    std::string m_kept[3];  // the first three tokens, as far as kept
};

}  // namespace skarvel
