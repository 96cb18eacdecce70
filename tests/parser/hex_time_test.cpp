#include "parser/hex_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/civil_time.h"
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

// The word form, which builds without SSE2, against the general rule: the
// same inputs as above, so that the form other processors use is tested here too.
TEST(ParseHexCount, TheWordFormOfEightDigitsAgreesWithTheGeneralRule) {
    for (size_t place = 0; place < 8; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string field = "5759f7AC";
            field[place] = static_cast<char>(byte);
            uint32_t value = 0;
            const bool allDigits = hex_detail::ParseEightHexDigitsInWord(field.data(), value);
            ASSERT_EQ(allDigits, std::isxdigit(byte) != 0) << "byte " << byte << " at " << place;
            if (allDigits) {
                ASSERT_EQ(value, hex_detail::ParseHexBytes(field)) << "byte " << byte << " at " << place;
            }
        }
    }
    for (const char* field : {"00000000", "FFFFFFFF", "ffffffff", "fFfFfFfF", "5759F7AC", "9aAfF019"}) {
        uint32_t value = 0;
        ASSERT_TRUE(hex_detail::ParseEightHexDigitsInWord(field, value)) << field;
        EXPECT_EQ(value, hex_detail::ParseHexBytes(field)) << field;
    }
}

// The text of a count built apart from the library's own digit writing.
std::u16string ReferenceText(uint32_t count) {
    const CivilTime t = CivilFromSeconds(count);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld/%02u/%02u %02u:%02u:%02u", static_cast<long long>(t.year), t.month,
                  t.day, t.hour, t.minute, t.second);
    return std::u16string(text, text + std::strlen(text));
}

// Writes count with writer into a guarded buffer and checks the text, its
// NUL and that nothing behind the NUL was written.
void ExpectWrites(CTimeTextWriter& writer, uint32_t count) {
    char16_t out[CTimeText::kLength + 2];
    std::fill(std::begin(out), std::end(out), u'#');
    writer.Write(count, out);
    ASSERT_EQ(TextView(out, CTimeText::kLength), FormatCTimeText(count).View()) << count;
    ASSERT_EQ(out[CTimeText::kLength], u'\0') << count;
    ASSERT_EQ(out[CTimeText::kLength + 1], u'#') << count;
}

TEST(FormatCTimeText, EveryPartOfTheDayAndTheCalendar) {
    // Every second of a day, and days across the whole range of counts.
    for (uint32_t count = 0x5759F7AC - 40000; count < 0x5759F7AC + 50000; ++count)
        ASSERT_EQ(FormatCTimeText(count).View(), ReferenceText(count)) << count;
    for (uint64_t count = 0; count <= UINT32_MAX; count += 86400 * 7 + 3607)
        ASSERT_EQ(FormatCTimeText(static_cast<uint32_t>(count)).View(), ReferenceText(static_cast<uint32_t>(count)))
            << count;
    EXPECT_EQ(FormatCTimeText(UINT32_MAX).View(), ReferenceText(UINT32_MAX));
}

TEST(CTimeTextWriter, WritesTheTextOfEachCountWhateverCameBefore) {
    const uint32_t counts[] = {
        0x5759F7AC, 0x5759F7AC, 0x5759F7AD,  // the same second, then the next
        1465516799, 1465516800,              // 2016-06-09 23:59:59, then the next day
        0x5759F7AC,                          // back to the day before
        951782400, 951868800,                // 2000-02-29, then 2000-03-01
        0, 86399, 86400, 86399, 0,           // the first day and its edges, forth and back
        3599, 3600, 7199, 7200, 3599,        // hours and their edges, forth and back
        1465516800 + 3599, 1465516800 - 1,   // the same minute and second an hour and a day apart
        UINT32_MAX, UINT32_MAX - 1,          // the last second, in the last (partial) day
        4294944000u, 4294943999u,            // the start of that day, and the second before it
        0x5759F7AC + 86400 * 365, 0x5759F7AC - 1,
    };
    CTimeTextWriter writer;
    for (const uint32_t count : counts) ExpectWrites(writer, count);

    // Counts in order across hours and days (the usual file: many records a second),
    // then strides and jumps across the whole range.
    CTimeTextWriter ordered;
    for (uint32_t count = 1465516800 - 3 * 86400; count < 1465516800 + 2 * 86400; count += 1 + count % 3)
        for (int repeat = 0; repeat < 2; ++repeat) ExpectWrites(ordered, count);
    CTimeTextWriter jumping;
    uint32_t count = 12345;
    for (int i = 0; i < 200000; ++i) {
        count = count * 1664525u + 1013904223u;  // a full-period sequence over 32 bits
        ExpectWrites(jumping, count);
        ExpectWrites(jumping, count + 1);
    }
}

TEST(CTimeTextWriter, WritesTheTextOfEachFieldWhateverCameBefore) {
    // Eight bytes again and again, fields of other sizes between, bytes that
    // are no digits, and the eight NUL bytes that the writer starts from.
    const std::string fields[] = {
        std::string(8, '\0'), "5759F7AC", "5759F7AC", "5759F7AD", "5759F7AC", "5759F7A", "5759F7AC",
        "5759F7AC0", "5759F7AC", " 5759F7A", " 5759F7A", "5759F7AC", "5759f7ac", "0x5759F7", "0x5759F7",
        "zzzzzzzz", "zzzzzzzz", std::string(8, '\0'), "", "5759F7AC", "FFFFFFFF",
    };
    // Each with the copy in memcpy's moves and in one vector's.
    CTimeTextWriter writer, atOnce;
    for (const std::string& field : fields) {
        SCOPED_TRACE(testing::PrintToString(field));
        for (const bool vector : {false, true}) {
            char16_t out[CTimeText::kLength + 2];
            std::fill(std::begin(out), std::end(out), u'#');
            if (vector) {
                atOnce.WriteOfField<true>(ByteView(field), out);
            } else {
                writer.WriteOfField(ByteView(field), out);
            }
            ASSERT_EQ(TextView(out, CTimeText::kLength), FormatCTimeText(ParseHexCount(ByteView(field))).View());
            ASSERT_EQ(out[CTimeText::kLength], u'\0');
            ASSERT_EQ(out[CTimeText::kLength + 1], u'#');
        }
    }
}

}  // namespace
}  // namespace skarvel
