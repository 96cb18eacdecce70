// The time text of a record: its hexadecimal count of seconds since
// 1970-01-01 00:00:00, broken down into the calendar date and time that the
// count names, with no time-zone shift.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/text.h"

namespace skarvel {

// "yyyy/mm/dd hh:mm:ss" and its NUL, held by value: no allocation per record.
struct CTimeText {
    static constexpr size_t kLength = 19;
    char16_t sz[kLength + 1];

    TextView View() const { return TextView(sz, kLength); }
};

// The count a text names when read as wcstoul reads base 16 with a 32-bit
// result: leading white space, then an optional sign and "0x"/"0X", then
// hexadecimal digits up to the first other character. No digits give 0, a
// value past 32 bits gives 4294967295, a minus sign negates modulo 2^32.
uint32_t ParseHexCount(TextView text);
// The same for the bytes of a field; only ASCII bytes are digits, signs or blanks.
uint32_t ParseHexCount(ByteView bytes);

// The calendar breakdown of the count, e.g. 0x5759F7AC gives "2016/06/09 23:11:40".
CTimeText FormatCTimeText(uint32_t seconds);

inline CTimeText HexStringConvertToCtimeString(TextView szTimeStamp) {
    return FormatCTimeText(ParseHexCount(szTimeStamp));
}

// Writes the time texts of a file's records, which mostly share the second or
// at least the day of the record before: the last text written is kept, so
// that only a new day (or a count that goes back to an earlier one) costs a
// calendar breakdown. The texts are those of FormatCTimeText.
class CTimeTextWriter {
public:
    // Writes the text of seconds and its NUL into out, which holds CTimeText::kLength + 1 units.
    void Write(uint32_t seconds, char16_t* out) {
        if (seconds != m_uSeconds || !m_bWritten) Update(seconds);
        std::copy_n(m_Text.sz, CTimeText::kLength + 1, out);
    }

private:
    void Update(uint32_t seconds);

    bool m_bWritten = false;  // m_Text holds the text of m_uSeconds
    uint32_t m_uSeconds = 0;
    CTimeText m_Text;
};

}  // namespace skarvel
