// The split of a record line into its time, tag ID and value fields, on the
// bytes of the line: the separator and the white space trimmed off are ASCII,
// so the fields are those that splitting the decoded text would give.
#pragma once

#include "base/text.h"

namespace skarvel {

// The separator of a record line's fields.
inline constexpr char FIELD_TOKEN_CHAR[] = ",";

// The fields of one record line, trimmed, as views of the line.
struct RecordFields {
    ByteView time;
    ByteView tagID;
    ByteView value;
    int count = 0;  // fields counted, up to 3; 1 or 2 make the line short
};

// Separators at the start are skipped; a doubled separator right after field
// 0 or 1 makes one empty field; field 0 or 1 running to the end of the line
// stands for each following field up to the value, unless it is blank.
RecordFields SplitRecordLine(ByteView line);

}  // namespace skarvel
