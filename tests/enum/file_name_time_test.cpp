/*
 * Tables of inputs and expected results pin down how a log file's name becomes a time range and
 * how that range is matched against a window. A name is cut to its last path component and split
 * at "_", and the first two parts are each read as a stamp of five or six numbers. The overlap
 * test then takes the two times and has to cope with one that did not read. The tests share
 * helpers and constants but no changing state, so they can run in any order.
 */
#include "enum/file_name_time.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/path.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

COleDateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return COleDateTime(test::Stamp(year, month, day, hour, minute, second));
}

// The expected value for a text that is no stamp. Same compares the seconds too, so a result must
// match this value's stored instant as well as its status.
const COleDateTime kInvalid = COleDateTime::Invalid();

// The same status and the same instant.
bool Same(const COleDateTime& a, const COleDateTime& b) {
    return a.GetStatus() == b.GetStatus() && a.GetSeconds() == b.GetSeconds();
}

// Text for failure messages only; no expectation depends on it. A value that cannot be turned into
// calendar fields prints as "invalid", and a four-digit year gives 19 characters, well within the
// buffer.
std::string Describe(const COleDateTime& value) {
    SkarvelSystemTime st{};
    if (!value.GetAsSystemTime(st)) return "invalid";
    char text[40];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    return text;
}

// Separators are "-", "/", ":" and the space; a tab is not one, so it is ignored as text after the
// digits. The wrapping rows follow from the low 16 bits: 67552 - 65536 = 2016, 65542 - 65536 = 6
// and 65588 - 65536 = 52. 4294969312 is 2^32 + 2016 and would read as 2016 if it wrapped, but it
// stops at the 32-bit limit, whose low 16 bits are all ones and make no valid year. Years run from
// 100 to 9999, and no century is added to a short one.
TEST(ConvertTimeStringToCTime, ReadsStampsByTheirRules) {
    const COleDateTime stamp = At(2016, 6, 2, 9, 18, 52);
    // A run of separators counts as one, whatever its length or mixture, so this text still holds
    // six numbers. The thousand dashes would show a limit on the length of the text or on the
    // number of pieces.
    const std::u16string manySeparators = u"2016" + std::u16string(1000, u'-') + u"06- /:02 9 18 52";
    const struct {
        std::u16string text;
        COleDateTime expected;
    } cases[] = {
        // Forms that read alike.
        {u"2016-06-02-09-18-52", stamp},
        {u"2016/06/02 09:18:52", stamp},
        {u"2016 6 2 9 18 52", stamp},
        {u"2016--06--02--09::18::52", stamp},
        {u"- /:2016-06-02-09-18-52:/ -", stamp},
        {u"2016-06-02-09-18-52.csv", stamp},
        {u"2016-06-02\t-09-18-52\t", stamp},
        {manySeparators, stamp},
        // Five numbers read with second 0; four or fewer, or seven or more, do not read.
        {u"2016-06-02-09-18", At(2016, 6, 2, 9, 18)},
        {u"2016-06-02-09", kInvalid},
        {u"2016-06-02", kInvalid},
        {u"2016-06-02-09-18-52-500", kInvalid},
        {u"2016-06-02-09-18-52-0-0-0", kInvalid},
        {u"", kInvalid},
        {u"- /:", kInvalid},
        // A part without leading digits reads as 0; what follows the digits is ignored.
        {u"2016-06-02-09-18-x", At(2016, 6, 2, 9, 18, 0)},
        {u"2016-06-02-09-x-52", At(2016, 6, 2, 9, 0, 52)},
        {u"2016-06-02-09-18-52x7", stamp},
        {u"+2016-06-02-09-18-52", stamp},
        {u"x-x-x-x-x-x", kInvalid},
        // Every field out of range.
        {u"2016-00-02-09-18-52", kInvalid},
        {u"2016-13-02-09-18-52", kInvalid},
        {u"2016-06-00-09-18-52", kInvalid},
        {u"2016-04-31-09-18-52", kInvalid},
        {u"2015-02-29-09-18-52", kInvalid},
        {u"2016-02-29-09-18-52", At(2016, 2, 29, 9, 18, 52)},
        {u"2016-06-02-24-00-00", kInvalid},
        {u"2016-06-02-09-60-00", kInvalid},
        {u"2016-06-02-09-18-60", kInvalid},
        {u"16-06-02-09-18-52", kInvalid},
        {u"99-12-31-23-59-59", kInvalid},
        {u"100-01-01-00-00-00", At(100, 1, 1, 0, 0)},
        {u"9999-12-31-23-59-59", At(9999, 12, 31, 23, 59, 59)},
        {u"10000-01-01-00-00-00", kInvalid},
        // Each number keeps its low 16 bits.
        {u"67552-06-02-09-18-52", stamp},
        {u"2016-65542-02-09-18-52", stamp},
        {u"2016-06-02-09-18-65588", stamp},
        // A number past the 32-bit range reads as the 32-bit limit, no valid field.
        {u"10000000000000000000000000000000000000000000002016-06-02-09-18-52", kInvalid},
        {u"2016-06-02-09-18-99999999999999999999999999999999999999999999999999", kInvalid},
        {u"4294969312-06-02-09-18-52", kInvalid},
    };
    for (const auto& c : cases) {
        // All rows share the expectation below, so the trace is what tells which text failed.
        SCOPED_TRACE(test::U8(c.text));
        const COleDateTime read = ConvertTimeStringToCTime(c.text);
        EXPECT_TRUE(Same(read, c.expected)) << Describe(read) << " != " << Describe(c.expected);
    }
}

// Empty parts are dropped before counting: "_2016-06-02-09-18-52.csv" has one part, which becomes
// the begin. With one part the end is left untouched, with none both are. More than two parts give
// SKARVEL_E_FAIL, yet the first two are still stored, as in "Unit1_" + range, where "Unit1" gives
// an invalid begin and the first stamp lands in the end. A part that does not read is no failure
// of the call: the output becomes invalid and the result stays SKARVEL_OK.
TEST(GetLogFileAttribute, ReadsTheFirstTwoPartsOfTheLastComponent) {
    // It is a valid time that no row's name contains, so an output left alone can be told from one
    // set to invalid.
    const COleDateTime e0 = At(2000, 1, 1, 0, 0);  // what the outputs held before the call
    const COleDateTime b = At(2016, 6, 2, 9, 18, 52);
    const COleDateTime e = At(2016, 6, 2, 10, 18, 52);
    const std::u16string range = u"2016-06-02-09-18-52_2016-06-02-10-18-52";
    std::u16string hundredsOfParts = range;
    // i % 7 is 0 for 72 of the 500 additions, which add an empty part. The other 428 add one to
    // six digits, so with the two stamps there are 430 parts that count.
    for (int i = 0; i < 500; ++i) hundredsOfParts += u"_" + std::u16string(i % 7, u'1');
    const struct {
        std::u16string name;
        COleDateTime begin, end;
        int32_t result;
    } cases[] = {
        {range + u".csv", b, e, SKARVEL_OK},
        {u"D:\\Logs\\Unit1\\" + range + u".csv", b, e, SKARVEL_OK},
        {u"/var/log/unit1/" + range + u".csv", b, e, SKARVEL_OK},
        {u"D:" + range + u".csv", b, e, SKARVEL_OK},
        {u"2016 6 2 9 18_2016 6 2 10 18.csv", At(2016, 6, 2, 9, 18), At(2016, 6, 2, 10, 18), SKARVEL_OK},
        {u"Unit1_" + range + u".csv", kInvalid, b, SKARVEL_E_FAIL},
        {u"2016-06-02_2016-06-03.csv", kInvalid, kInvalid, SKARVEL_OK},
        {u"2016-06-02-09-18-52-500_2016-06-02-10-18-52.csv", kInvalid, e, SKARVEL_OK},
        {u"2016-02-30-00-00-00_2016-03-01-00-00-00.csv", kInvalid, At(2016, 3, 1, 0, 0), SKARVEL_OK},
        {u"16-06-02-09-18-52_16-06-02-10-18-52.csv", kInvalid, kInvalid, SKARVEL_OK},
        {u"_2016-06-02-09-18-52.csv", b, e0, SKARVEL_OK},
        {u"TagNameIDTable.csv", kInvalid, e0, SKARVEL_OK},
        {u"__" + range + u"__.csv", b, e, SKARVEL_E_FAIL},
        {u" 2016-06-02-09-18-52 _\t2016-06-02-10-18-52.csv", b, e, SKARVEL_OK},
        {hundredsOfParts, b, e, SKARVEL_E_FAIL},
        // A name is cut after its last ":" as a path would be: here "52.csv" is left.
        {u"2016-06-02 09:18:52_2016-06-02 10:18:52.csv", kInvalid, e0, SKARVEL_OK},
        {u"", e0, e0, SKARVEL_OK},
        {u"___", e0, e0, SKARVEL_OK},
        // A separator at the end cuts nothing: the whole name is read, and the
        // end stamp's last number is still 52.
        {range + u".csv\\", b, e, SKARVEL_OK},
        {range + u".csv/", b, e, SKARVEL_OK},
        {range + u".csv:", b, e, SKARVEL_OK},
        // A "/" among them also separates the stamp's numbers: here it makes a
        // seventh, the last backslash, and the end does not read.
        {range + u".csv\\/\\", b, kInvalid, SKARVEL_OK},
        {u"logs/" + range + u".csv/", b, e, SKARVEL_OK},
        {u"D:\\Logs\\Unit1\\" + range + u".csv\\", b, e, SKARVEL_OK},
        {u"D:" + range + u"\\", b, e, SKARVEL_OK},
        // A ":" followed by a slash cuts nothing, the slash after it does.
        {u"D:/" + range + u".csv", b, e, SKARVEL_OK},
        {u"Unit1:\\" + range + u".csv/", b, e, SKARVEL_OK},
        // A ":" followed by any other character cuts there.
        {range + u".csv:x", kInvalid, e0, SKARVEL_OK},
    };
    for (const auto& c : cases) {
        // Cut to 80 units so that the row with hundreds of parts does not flood the message.
        SCOPED_TRACE(test::U8(c.name.substr(0, 80)));
        // Set afresh for each row; otherwise a value left by the row before could pass for one
        // this call had stored.
        COleDateTime begin = e0, end = e0;
        EXPECT_EQ(GetLogFileAttribute(c.name, begin, end), c.result);
        // Both outputs are checked whatever the result was, because a call that returns
        // SKARVEL_E_FAIL fills them too.
        EXPECT_TRUE(Same(begin, c.begin)) << Describe(begin);
        EXPECT_TRUE(Same(end, c.end)) << Describe(end);
    }
}

// A slash or backslash cuts when something other than another slash follows it, so trailing ones
// stay with the name: "logs/a_b.csv//" gives "a_b.csv//". A ":" cuts before anything but a slash,
// even before another ":". In "x::" the last colon has nothing after it, the first one cuts, and
// ":" is left. When nothing cuts, the whole text comes back, as for "D:\".
TEST(LastPathComponent, FollowsTheLastSeparatorThatANameFollows) {
    const struct {
        std::u16string path, expected;
    } cases[] = {
        {u"a_b.csv", u"a_b.csv"},
        {u"D:\\Logs\\a_b.csv", u"a_b.csv"},
        {u"/var/log/a_b.csv", u"a_b.csv"},
        {u"x:a_b.csv", u"a_b.csv"},
        {u"a\\b/c:d", u"d"},
        {u"a_b.csv\\", u"a_b.csv\\"},
        {u"a_b.csv/", u"a_b.csv/"},
        {u"a_b.csv:", u"a_b.csv:"},
        {u"logs/a_b.csv//", u"a_b.csv//"},
        {u"D:\\Logs\\a_b.csv\\", u"a_b.csv\\"},
        {u"D:/logs", u"logs"},
        {u"D:\\", u"D:\\"},
        {u"x:", u"x:"},
        {u"a::b", u"b"},
        {u"x::", u":"},
        {u"/", u"/"},
        {u"\\\\", u"\\\\"},
        {u":", u":"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::U8(c.path));
        EXPECT_EQ(test::U8(std::u16string(LastPathComponent(c.path))), test::U8(c.expected));
    }
}

// Both ranges include their ends, so a file from 8 to 10 meets a window from 10 to 12. The file's
// two times may come in either order: 13 and 9 span the window just as 9 and 13 do. If one of them
// is invalid, the other is tested as a single instant: 11 lies in the window, 9 does not. Two
// invalid file times, or an invalid end of the window, give 0.
TEST(IsIntersect, ListsEveryRangeThatSharesAnInstantWithTheWindow) {
    // All rows lie on one day, so the hours alone show how the ranges lie to each other.
    auto t = [](int hour, int minute = 0, int second = 0) { return At(2016, 6, 2, hour, minute, second); };
    const struct {
        COleDateTime windowBegin, windowEnd, fileBegin, fileEnd;
        int32_t expected;
    } cases[] = {
        {t(10), t(12), t(9), t(11), 1},
        {t(10), t(12), t(11), t(13), 1},
        {t(10), t(12), t(10, 30), t(11, 30), 1},
        {t(10), t(12), t(10), t(11), 1},
        {t(10), t(12), t(11), t(12), 1},
        {t(10), t(12), t(9), t(13), 1},
        {t(10), t(12), t(11, 30), t(10, 30), 1},
        {t(10), t(12), t(10), t(12), 1},
        {t(10), t(12), t(9), t(12), 1},
        {t(10), t(12), t(10), t(13), 1},
        {t(10), t(12), t(8), t(10), 1},
        {t(10), t(12), t(12), t(13), 1},
        {t(10), t(12), kInvalid, t(11), 1},
        {t(10), t(12), t(11), kInvalid, 1},
        {t(10), kInvalid, t(9), t(13), 0},
        {kInvalid, t(12), t(9), t(13), 0},
        {t(10), t(12), t(8), t(9, 30), 0},
        {t(10), t(12), t(12, 30), t(13), 0},
        {t(10), t(12), t(9, 59, 59), t(8), 0},
        {t(10), t(12), t(13), t(12, 0, 1), 0},
        {t(10), t(12), kInvalid, t(9), 0},
        {t(10), t(12), t(13), kInvalid, 0},
        {t(10), t(12), kInvalid, kInvalid, 0},
        {t(10), t(12), t(13), t(9), 1},
        // A window of one instant.
        {t(10), t(10), t(9), t(11), 1},
        {t(10), t(10), t(10), t(11), 1},
        {t(10), t(10), t(9), t(10), 1},
        {t(10), t(10), t(10), kInvalid, 1},
        {t(10), t(10), t(10, 0, 1), t(11), 0},
        {t(10), t(10), t(9), t(9, 59, 59), 0},
    };
    // Counted by index because a row has no text of its own to name it; row 0 is the first line of
    // the table.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": window " << Describe(c.windowBegin) << " to "
                                        << Describe(c.windowEnd) << ", file " << Describe(c.fileBegin) << " to "
                                        << Describe(c.fileEnd));
        // The call takes the file's range first and the window second, the reverse of the table's
        // columns.
        EXPECT_EQ(IsIntersect(c.fileBegin, c.fileEnd, c.windowBegin, c.windowEnd), c.expected);
    }
}

}  // namespace
}  // namespace skarvel
