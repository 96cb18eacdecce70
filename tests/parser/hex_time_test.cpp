#include "parser/hex_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::ScopedTimeZone;

struct TimeCase {
    std::u16string stamp;
    std::u16string text;
};

const TimeCase kTimeCases[] = {
    {u"5759F7AC", u"2016/06/09 23:11:40"},
    {u"5759f7ac", u"2016/06/09 23:11:40"},
    {u"0x5759F7AC", u"2016/06/09 23:11:40"},
    {u"0X5759f7AC", u"2016/06/09 23:11:40"},
    {u" \t5759F7AC", u"2016/06/09 23:11:40"},
    {u"+5759F7AC", u"2016/06/09 23:11:40"},
    {u"5759F7ACZ", u"2016/06/09 23:11:40"},  // parsing stops at the first other character
    {u"0000000005759F7AC", u"2016/06/09 23:11:40"},  // leading zeros are no overflow
    {u"5698DF40", u"2016/01/15 12:00:00"},  // standard time where a zone has daylight saving
    {u"0", u"1970/01/01 00:00:00"},
    {u"", u"1970/01/01 00:00:00"},
    {u"ZZ", u"1970/01/01 00:00:00"},
    {u"0x", u"1970/01/01 00:00:00"},
    {u"-", u"1970/01/01 00:00:00"},
    {u"3B", u"1970/01/01 00:00:59"},
    {u"FFFFFFFF", u"2106/02/07 06:28:15"},
    {u"1FFFFFFFF", u"2106/02/07 06:28:15"},  // past 32 bits: saturates
    {u"-1FFFFFFFF", u"2106/02/07 06:28:15"},
    {u"-1", u"2106/02/07 06:28:15"},  // negation modulo 2^32
    {u"-0x1", u"2106/02/07 06:28:15"},
    {u"-FFFFFFFF", u"1970/01/01 00:00:01"},
    {u"\uFF15", u"1970/01/01 00:00:00"},  // a full-width digit is no digit
    {u"58", u"1970/01/01 00:01:28"},
    {u"386D4380", u"2000/01/01 00:00:00"},
    {u"38BB0C00", u"2000/02/29 00:00:00"},  // a leap day of a year divisible by 400
    {u"3A4FC87F", u"2000/12/31 23:59:59"},
    {u"80000000", u"2038/01/19 03:14:08"},  // past the signed 32-bit range
    {u"F4D41F80", u"2100/03/01 00:00:00"},  // 2100 has no leap day
};

TEST(HexStringConvertToCtimeString, TheCountsOwnDateAndTimeInEveryZone) {
    for (const char* zone : {"CST-8", "EST5EDT,M3.2.0,M11.1.0", "UTC0"}) {
        ScopedTimeZone scoped(zone);
        for (const auto& c : kTimeCases) {
            const CTimeText text = HexStringConvertToCtimeString(c.stamp);
            EXPECT_EQ(text.View(), c.text) << zone << " " << test::U8(c.stamp);
            EXPECT_EQ(text.sz[CTimeText::kLength], u'\0');
        }
    }
}

TEST(ParseHexCount, BytesReadAsTheTextTheyDecodeTo) {
    // Every byte in every place of an eight-digit field, the usual length.
    for (size_t place = 0; place < 8; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string field = "5759f7AC";
            field[place] = static_cast<char>(byte);
            ASSERT_EQ(ParseHexCount(ByteView(field)), ParseHexCount(TextView(DecodeText(field))))
                << "byte " << byte << " at " << place;
        }
    }
    for (const char* field : {"", "0", "00000000", "FFFFFFFF", "ffffffff", "fFfFfFfF", "1FFFFFFFF", " 5759F7A",
                              "0x5759F7", "-0000001", "+5759F7A", "5759F7AC5", "000000005759F7AC", "5759F7 C"})
        EXPECT_EQ(ParseHexCount(ByteView(field)), ParseHexCount(TextView(DecodeText(field)))) << field;
}

TEST(CTimeTextWriter, WritesTheTextOfEachCountWhateverCameBefore) {
    const uint32_t counts[] = {
        0x5759F7AC, 0x5759F7AC, 0x5759F7AD,  // the same second, then the next
        1465516799, 1465516800,              // 2016-06-09 23:59:59, then the next day
        0x5759F7AC,                          // back to the day before
        951782400, 951868800,                // 2000-02-29, then 2000-03-01
        0, 86399, 86400, UINT32_MAX, 0x5759F7AC + 86400 * 365,
    };
    CTimeTextWriter writer;
    for (const uint32_t count : counts) {
        char16_t out[CTimeText::kLength + 2];
        std::fill(std::begin(out), std::end(out), u'#');
        writer.Write(count, out);
        EXPECT_EQ(TextView(out, CTimeText::kLength), FormatCTimeText(count).View()) << count;
        EXPECT_EQ(out[CTimeText::kLength], u'\0');
        EXPECT_EQ(out[CTimeText::kLength + 1], u'#');
    }
}

}  // namespace
}  // namespace skarvel
