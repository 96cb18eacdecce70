#include "parser/record_line.h"

namespace skarvel {
namespace {

constexpr char kSeparator = FIELD_TOKEN_CHAR[0];

// The general rule: tokens taken as Tokenize takes them, with the look-ahead
// after field 0 and field 1.
RecordFields SplitByTokens(ByteView line) {
    RecordFields fields;
    const int length = static_cast<int>(line.size());
    int pos = 0;
    bool emptyFieldGiven = false;  // the token is a placeholder for an empty field
    ByteView token = TokenizeView(line, FIELD_TOKEN_CHAR, pos);
    while (!token.empty()) {
        token = TrimView(token);
        if (fields.count == 0)
            fields.time = token;
        else if (fields.count == 1)
            fields.tagID = token;
        else
            fields.value = token;
        // Further fields are counted but change nothing: the count is 3 or more either way.
        if (++fields.count == 3) break;
        // Here the field was field 0 or 1, after which empty fields and an
        // early end of the line are noticed.
        // The field ran to the end of the line: it stands for the next field too.
        if (pos > length) continue;
        if (CharAt(line, pos) == kSeparator) {
            // Separators in a row make one empty field, however many there are.
            if (!emptyFieldGiven) {
                token = " ";
                emptyFieldGiven = true;
            } else {
                token = TokenizeView(line, FIELD_TOKEN_CHAR, pos);
            }
            continue;
        }
        token = TokenizeView(line, FIELD_TOKEN_CHAR, pos);
        emptyFieldGiven = false;
    }
    return fields;
}

// The index of the first separator at or after from, or the line's size.
size_t NextSeparator(ByteView line, size_t from) {
    const void* found = std::memchr(line.data() + from, kSeparator, line.size() - from);
    return found == nullptr ? line.size() : static_cast<size_t>(static_cast<const char*>(found) - line.data());
}

ByteView Part(ByteView line, size_t begin, size_t end) { return TrimView(ByteView(line.data() + begin, end - begin)); }

}  // namespace

RecordFields SplitRecordLine(ByteView line) {
    // The usual line: field 0 at the start and followed by a separator and a
    // field, and field 1 not followed by a separator that ends the line. The
    // general rule then takes each field as it stands (an empty value field
    // gives the empty value either way).
    if (line.empty() || line[0] == kSeparator) return SplitByTokens(line);
    const size_t first = NextSeparator(line, 0);
    if (first + 1 >= line.size() || line[first + 1] == kSeparator) return SplitByTokens(line);
    RecordFields fields;
    fields.time = Part(line, 0, first);
    const size_t second = NextSeparator(line, first + 1);
    fields.tagID = Part(line, first + 1, second);
    if (second == line.size()) {
        // The tag ID ran to the end: it is the value too, unless it is blank.
        fields.value = fields.tagID;
        fields.count = fields.tagID.empty() ? 2 : 3;
        return fields;
    }
    if (second + 1 == line.size()) return SplitByTokens(line);
    fields.value = Part(line, second + 1, NextSeparator(line, second + 1));
    fields.count = 3;
    return fields;
}

}  // namespace skarvel
