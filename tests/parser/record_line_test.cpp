#include "parser/record_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

struct TextFields {
    std::u16string time, tagID, value;
    int count = 0;  // up to 3
};

// The split stated with the text operations, on the decoded line: tokens as
// Tokenize takes them, the look-ahead after fields 0 and 1, every field counted.
TextFields SplitDecodedLine(const CString& line) {
    TextFields fields;
    int count = 0;
    int pos = 0;
    bool emptyFieldGiven = false;
    CString token = line.Tokenize(u",", pos);
    while (!token.IsEmpty()) {
        token.Trim();
        if (count == 0) fields.time = token.Str();
        if (count == 1) fields.tagID = token.Str();
        if (count == 2) fields.value = token.Str();
        ++count;
        if (count == 1 || count == 2) {
            if (pos > line.GetLength()) continue;
            if (line.GetAt(pos) == u',') {
                if (!emptyFieldGiven) {
                    token = CString(u" ");
                    emptyFieldGiven = true;
                } else {
                    token = line.Tokenize(u",", pos);
                }
                continue;
            }
        }
        token = line.Tokenize(u",", pos);
        emptyFieldGiven = false;
    }
    fields.count = std::min(count, 3);
    return fields;
}

TEST(SplitRecordLine, GivesTheFieldsOfTheDecodedLineForEveryLine) {
    // Pieces that make every shape of line: separators in runs, blanks around
    // and inside fields, non-ASCII characters and bytes that are no UTF-8.
    const std::string pieces[] = {",", ",", ",", " ", "\t", "a", "7F", "\xC3\xA9", "\xE9", std::string(1, '\0'), "\r"};
    uint32_t state = 2024;
    auto next = [&](uint32_t bound) {
        state = state * 1664525 + 1013904223;
        return (state >> 8) % bound;
    };
    for (int n = 0; n < 200000; ++n) {
        std::string line;
        for (uint32_t i = 0, pieceCount = next(11); i < pieceCount; ++i) line += pieces[next(std::size(pieces))];
        const RecordFields split = SplitRecordLine(line);
        const TextFields expected = SplitDecodedLine(CString(DecodeText(line)));
        ASSERT_EQ(DecodeText(split.time), expected.time) << testing::PrintToString(line);
        ASSERT_EQ(DecodeText(split.tagID), expected.tagID) << testing::PrintToString(line);
        ASSERT_EQ(DecodeText(split.value), expected.value) << testing::PrintToString(line);
        ASSERT_EQ(split.count, expected.count) << testing::PrintToString(line);
    }
}

}  // namespace
}  // namespace skarvel
