/*
 * Checks how a parser lists the log files of a time window and how it reads the time range out of
 * a file name. Files are matched by the stamps in their names, so the tests write them empty. An
 * enumerator belongs to the parser that created it and lasts until that parser destroys it or is
 * itself destroyed. Descriptor counts show whether a search has really ended.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parser/parser_imp.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

// Keeps to the date in kHour9, so the tests vary just the time of day.
SkarvelSystemTime At(int hour, int minute = 0, int second = 0) { return test::Stamp(2016, 6, 2, hour, minute, second); }

SkarvelSystemTime WithDayOfWeek(SkarvelSystemTime st, uint16_t dayOfWeek) {
    st.wDayOfWeek = dayOfWeek;
    return st;
}

// Compares the whole structure, weekday and milliseconds included, so a value left over in a field
// that a test does not name still shows.
bool SameFields(const SkarvelSystemTime& a, const SkarvelSystemTime& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const char* const kHour9 = "2016-06-02-09-00-00_2016-06-02-10-00-00.csv";

TEST(ParserEnumeration, RefusesAWindowWhoseBeginIsLaterThanItsEnd) {
    TempDir dir;
    test::WriteFile(dir / kHour9, "");
    CParserImp parser(CString(U16(dir.path())));
    // One second is enough to be refused: the window begins at 10:00:01 and ends at 10:00:00.
    EXPECT_EQ(parser.CreateEnumLogFile({At(10, 0, 1), At(10)}), nullptr);

    SkarvelSystemTime month13 = At(10);
    month13.wMonth = 13;
    SkarvelSystemTime withMilliseconds = At(10);
    withMilliseconds.wMilliseconds = 500;
    // Accepted: equal ends (milliseconds do not count), and ends that are no real time.
    const TimeInterval accepted[] = {{At(10), At(10)}, {withMilliseconds, At(10)}, {month13, At(9)}, {At(11), month13}};
    for (const TimeInterval& window : accepted) {
        CEnumLogFile* enumerator = parser.CreateEnumLogFile(window);
        ASSERT_NE(enumerator, nullptr);
        const bool real = window.stBegin.wMonth != 13 && window.stEnd.wMonth != 13;
        // The file ends at 10:00:00, exactly where both real windows lie, so a touching edge
        // counts as a match. A window with month 13 at either end still gets an enumerator, but
        // that one lists nothing.
        if (real)
            EXPECT_EQ(TextView(enumerator->GetFirstFilePath()), U16(dir / kHour9));
        else
            EXPECT_EQ(enumerator->GetFirstFilePath(), nullptr);
        EXPECT_EQ(parser.DestroyEnumLogFile(enumerator), SKARVEL_OK);
    }
}

TEST(ParserEnumeration, DestroyRemovesExactlyTheNamedEnumerator) {
    TempDir dir;
    test::WriteFile(dir / kHour9, "");
    CParserImp parser(CString(U16(dir.path()))), other(CString(U16(dir.path())));
    CEnumLogFile* enumerators[3];
    for (auto& enumerator : enumerators) enumerator = parser.CreateEnumLogFile({At(9), At(10)});
    // Same folder and same window as the others, so ownership is all that sets it apart.
    CEnumLogFile* foreign = other.CreateEnumLogFile({At(9), At(10)});

    // The middle one goes first, then the last, then the first, so removal cannot rely on the
    // order of creation. The survivors must still list their file in between.
    EXPECT_EQ(parser.DestroyEnumLogFile(enumerators[1]), SKARVEL_OK);
    EXPECT_EQ(parser.DestroyEnumLogFile(enumerators[1]), SKARVEL_E_ENUM_NOT_REGISTERED);
    EXPECT_EQ(parser.DestroyEnumLogFile(foreign), SKARVEL_E_ENUM_NOT_REGISTERED);
    EXPECT_EQ(parser.DestroyEnumLogFile(nullptr), SKARVEL_E_ENUM_NOT_REGISTERED);
    for (CEnumLogFile* survivor : {enumerators[0], enumerators[2]})
        EXPECT_EQ(TextView(survivor->GetFirstFilePath()), U16(dir / kHour9));
    EXPECT_EQ(parser.DestroyEnumLogFile(enumerators[2]), SKARVEL_OK);
    EXPECT_EQ(parser.DestroyEnumLogFile(enumerators[0]), SKARVEL_OK);
    EXPECT_EQ(parser.DestroyEnumLogFile(enumerators[0]), SKARVEL_E_ENUM_NOT_REGISTERED);
    // The refused attempt through the wrong parser left this enumerator registered with its owner.
    EXPECT_EQ(other.DestroyEnumLogFile(foreign), SKARVEL_OK);
}

TEST(ParserEnumeration, DestroyingTheParserEndsItsSearches) {
    TempDir dir;
    test::WriteFile(dir / kHour9, "");
    // Overlaps the window as well, so the searches below still have a second file to come when
    // they have returned their first path.
    test::WriteFile(dir / "2016-06-02-09-30-00_2016-06-02-10-30-00.csv", "");
    const int before = test::OpenDescriptorCount();
    {
        CParserImp parser(CString(U16(dir.path())));
        for (int i = 0; i < 5; ++i) ASSERT_NE(parser.CreateEnumLogFile({At(9), At(10)})->GetFirstFilePath(), nullptr);
        // Five enumerators with a search under way hold one descriptor apiece. None is destroyed
        // by hand, so the parser's destructor has to release them.
        EXPECT_EQ(test::OpenDescriptorCount(), before + 5);
    }
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

// The last path component is split at underscores, empty pieces are skipped, and the first two
// pieces are read as begin and end. "Unit1_<nine>_<ten>" therefore gives no begin and nine as the
// end, while "_<nine>" gives nine as the begin. A piece that is no real time, such as 30 February
// or second 60, zeroes its own side and leaves the other intact. A reversed range is reported as
// written, and a trailing backslash does no harm.
TEST(ParserEnumeration, FileTimeIntervalReportsOnlyWhatTheNameCarries) {
    const SkarvelSystemTime zero{};
    const SkarvelSystemTime nine = WithDayOfWeek(At(9), 4);  // 2016-06-02 was a Thursday
    const SkarvelSystemTime ten = WithDayOfWeek(At(10), 4);
    const struct {
        std::u16string path;
        SkarvelSystemTime begin, end;
    } cases[] = {
        {u"2016-06-02-09-00-00_2016-06-02-10-00-00.csv", nine, ten},
        {u"/logs/unit1/2016-06-02-09-00-00_2016-06-02-10-00-00.csv", nine, ten},
        {u"D:\\Logs\\Unit1\\2016-06-02-10-00-00_2016-06-02-09-00-00.csv", ten, nine},
        {u"D:\\Logs\\Unit1\\2016-06-02-09-00-00_2016-06-02-10-00-00.csv\\", nine, ten},
        {u"Unit1_2016-06-02-09-00-00_2016-06-02-10-00-00.csv", zero, nine},
        {u"2016-02-30-00-00-00_2016-06-02-10-00-00.csv", zero, ten},
        {u"2016-06-02-09-00-00_2016-06-02-10-00-60.csv", nine, zero},
        {u"_2016-06-02-09-00-00.csv", nine, zero},
        {u"2016-06-02-09-00-00.csv", nine, zero},
        {u"TagNameIDTable.csv", zero, zero},
        {u"___", zero, zero},
        {u"", zero, zero},
    };
    CParserImp parser(CString(u"/logs/unit1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(test::U8(c.path));
        // A full range read first leaves nothing behind for the next name.
        parser.GetFileTimeInterval(u"2001-01-01-01-01-01_2002-02-02-02-02-02.csv");
        const TimeInterval read = parser.GetFileTimeInterval(c.path.c_str());
        EXPECT_TRUE(SameFields(read.stBegin, c.begin)) << read.stBegin.wYear << "-" << read.stBegin.wMonth;
        EXPECT_TRUE(SameFields(read.stEnd, c.end)) << read.stEnd.wYear << "-" << read.stEnd.wMonth;
    }
    // A null path gives the same all-zero range as the empty text.
    const TimeInterval none = parser.GetFileTimeInterval(nullptr);
    EXPECT_TRUE(SameFields(none.stBegin, zero) && SameFields(none.stEnd, zero));
}

}  // namespace
}  // namespace skarvel
