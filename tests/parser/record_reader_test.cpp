#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "parser/parser_imp.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

constexpr char16_t kUnwritten = 0xA5A5;
constexpr char16_t kT0[] = u"1970/01/01 00:00:00";
constexpr char16_t kT5759F7AC[] = u"2016/06/09 23:11:40";
constexpr char16_t kT101[] = u"1970/01/01 00:04:17";

const std::string kHeader = "any title\n2016-05-20\nTime,Tag,Value\n";

// A record with a guard behind it, both filled with kUnwritten before each
// call, so that a write past a buffer's text or past the record shows.
struct WatchedRecord {
    FileContent record;
    char16_t guard[64];

    void Reset() { std::fill_n(reinterpret_cast<char16_t*>(this), sizeof(*this) / 2, kUnwritten); }
    bool Untouched() const {
        const auto* units = reinterpret_cast<const char16_t*>(this);
        return std::all_of(units, units + sizeof(*this) / 2, [](char16_t u) { return u == kUnwritten; });
    }
};

// The written part of a buffer must end with the NUL of its text: anything
// written behind that NUL came from outside the buffer.
::testing::AssertionResult EndsWithItsNul(const char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    int last = SKARVEL_FIELD_CHARS - 1;
    while (last >= 0 && buffer[last] == kUnwritten) --last;
    if (last < 0) return ::testing::AssertionFailure() << "buffer not written";
    if (buffer[last] != u'\0') return ::testing::AssertionFailure() << "written past the NUL at " << last;
    return ::testing::AssertionSuccess();
}

TextView TextOf(const char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    return TextView(buffer, std::find(buffer, buffer + SKARVEL_FIELD_CHARS, u'\0') - buffer);
}

// A log folder, its parser and one watched record. Every call starts from an
// unwritten record, so Untouched() tells that the call wrote nothing.
class RecordReader : public ::testing::Test {
protected:
    void WriteTable(std::string_view content) { test::WriteFile(m_dir / "TagNameIDTable.csv", content); }
    void LoadTable(std::string_view content) {
        test::WriteFile(m_dir / "other-table.csv", content);
        ASSERT_EQ(m_parser.UpdateDeviceTagIDTableParser(U16(m_dir / "other-table.csv").c_str()), 0);
    }
    SkarvelFileHandle OpenLog(const std::string& name, std::string_view content) {
        test::WriteFile(m_dir / name, content);
        return m_parser.OpenFile(U16(m_dir / name).c_str());
    }

    int32_t First(SkarvelFileHandle handle) {
        m_out.Reset();
        return Checked(m_parser.GetFirstRecord(handle, m_out.record));
    }
    int32_t Next(SkarvelFileHandle handle) {
        m_out.Reset();
        return Checked(m_parser.GetNextRecord(handle, m_out.record));
    }

    TextView TagName() const { return TextOf(m_out.record.szTagName); }
    TextView Value() const { return TextOf(m_out.record.szValue); }
    TextView Time() const { return TextOf(m_out.record.szTime); }
    bool Untouched() const { return m_out.Untouched(); }

    TempDir m_dir;
    CParserImp m_parser{CString(U16(m_dir.path()))};

private:
    int32_t Checked(int32_t rc) {
        if (!m_out.Untouched()) {
            EXPECT_TRUE(EndsWithItsNul(m_out.record.szTagName));
            EXPECT_TRUE(EndsWithItsNul(m_out.record.szValue));
            EXPECT_TRUE(EndsWithItsNul(m_out.record.szTime));
            EXPECT_EQ(Time().size(), 19u);
            EXPECT_TRUE(std::all_of(std::begin(m_out.guard), std::end(m_out.guard),
                                    [](char16_t u) { return u == kUnwritten; }));
        }
        return rc;
    }

    WatchedRecord m_out;
};

struct SplitCase {
    std::string line;
    std::u16string time;
    std::u16string tagName;  // the table names each ID "T" + ID
    std::u16string value;
    int32_t rc;
};

TEST_F(RecordReader, SplitsEachLineIntoTimeTagAndValue) {
    const SplitCase cases[] = {
        {"5759F7AC,101,23.5", kT5759F7AC, u"T101", u"23.5", SKARVEL_OK},
        {"5759F7AC , 101 , 23.5", kT5759F7AC, u"T101", u"23.5", SKARVEL_OK},
        {"\t5759F7AC\t,\t101\t,\t23.5\t", kT5759F7AC, u"T101", u"23.5", SKARVEL_OK},
        {"5759F7AC,101,a b", kT5759F7AC, u"T101", u"a b", SKARVEL_OK},
        {"5759F7AC,,23.5", kT5759F7AC, u"", u"23.5", SKARVEL_OK},
        {"5759F7AC,,,23.5", kT5759F7AC, u"", u"23.5", SKARVEL_OK},
        {"5759F7AC, ,23.5", kT5759F7AC, u"", u"23.5", SKARVEL_OK},
        {"5759F7AC,101,,23.5", kT5759F7AC, u"T101", u"", SKARVEL_OK},
        {"5759F7AC,101,23.5,x", kT5759F7AC, u"T101", u"23.5", SKARVEL_OK},
        {"5759F7AC,101,23.5,", kT5759F7AC, u"T101", u"23.5", SKARVEL_OK},
        {",101,23.5", kT101, u"T23.5", u"23.5", SKARVEL_OK},
        {",5759F7AC,,101", kT5759F7AC, u"", u"101", SKARVEL_OK},
        {"5759F7AC,101", kT5759F7AC, u"T101", u"101", SKARVEL_OK},
        {"5759F7AC", kT5759F7AC, u"T5759F7AC", u"5759F7AC", SKARVEL_OK},
        {"5759F7AC,", kT5759F7AC, u"", u"", SKARVEL_E_FAIL},
        {"5759F7AC,,", kT5759F7AC, u"", u"", SKARVEL_E_FAIL},
        {"5759F7AC,101,", kT5759F7AC, u"T101", u"", SKARVEL_E_FAIL},
        {"5759F7AC,101,,", kT5759F7AC, u"T101", u"", SKARVEL_OK},
        {"5759F7AC, ", kT5759F7AC, u"", u"", SKARVEL_E_FAIL},
        {"5759F7AC,101, ", kT5759F7AC, u"T101", u"", SKARVEL_OK},
        {" ,101,23.5", kT0, u"T101", u"23.5", SKARVEL_OK},
        {"", kT0, u"", u"", SKARVEL_OK},
        {",,,", kT0, u"", u"", SKARVEL_OK},
        {"   ", kT0, u"", u"", SKARVEL_E_FAIL},
        {"5759F7AC,101,23.5", kT5759F7AC, u"T101", u"23.5", SKARVEL_OK},  // after a short line
    };
    WriteTable("2016-05-20\n101,T101\n23.5,T23.5\n5759F7AC,T5759F7AC\n");
    std::string log = kHeader;
    for (const auto& c : cases) log += c.line + "\n";
    SkarvelFileHandle handle = OpenLog("log.csv", log);

    bool first = true;
    for (const auto& c : cases) {
        EXPECT_EQ(first ? First(handle) : Next(handle), c.rc) << c.line;
        first = false;
        EXPECT_EQ(Time(), c.time) << c.line;
        EXPECT_EQ(TagName(), c.tagName) << c.line;
        EXPECT_EQ(Value(), c.value) << c.line;
    }
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());
}

TEST_F(RecordReader, WorkedExampleWithEitherLineEnd) {
    WriteTable(test::ReadFile(SKARVEL_FIXTURES "/unit1/TagNameIDTable.csv"));
    for (const std::string end : {"\n", "\r\n"}) {
        const std::string lines[] = {"any title", "2016-05-20", "Time,Tag,Value", "5759F7AC,101,23.5",
                                     "5759F7AD,104,1", "5759F7AE,,7", "5759F7AF,102,"};
        std::string log;
        for (const auto& line : lines) log += line + end;
        SkarvelFileHandle handle = OpenLog("log.csv", log);

        EXPECT_EQ(First(handle), SKARVEL_OK);
        EXPECT_EQ(TagName(), u"Boiler temperature");
        EXPECT_EQ(Value(), u"23.5");
        EXPECT_EQ(Time(), u"2016/06/09 23:11:40");
        EXPECT_EQ(Next(handle), SKARVEL_OK);
        EXPECT_EQ(TagName(), u"104");
        EXPECT_EQ(Value(), u"1");
        EXPECT_EQ(Time(), u"2016/06/09 23:11:41");
        EXPECT_EQ(Next(handle), SKARVEL_OK);
        EXPECT_EQ(TagName(), u"");
        EXPECT_EQ(Value(), u"7");
        EXPECT_EQ(Time(), u"2016/06/09 23:11:42");
        EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);  // short line
        EXPECT_EQ(TagName(), u"Boiler pressure");
        EXPECT_EQ(Value(), u"");
        EXPECT_EQ(Time(), u"2016/06/09 23:11:43");
        EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);  // end of the file
        EXPECT_TRUE(Untouched());

        // Started over, the file gives its first record again.
        EXPECT_EQ(First(handle), SKARVEL_OK);
        EXPECT_EQ(TagName(), u"Boiler temperature");
        EXPECT_EQ(m_parser.CloseFile(handle), 0);
        EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);  // no longer open
        EXPECT_TRUE(Untouched());
    }
}

TEST_F(RecordReader, MismatchedReleaseDateReadsNothing) {
    WriteTable("2016-05-20\n101,Boiler temperature\n");
    SkarvelFileHandle handle = OpenLog("log.csv", "t\n2016-05-21\nc\n5759F7AC,101,1\n");
    EXPECT_EQ(First(handle), SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Next(handle), SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_TRUE(Untouched());

    // With a table of the file's date the line that was held back is read.
    LoadTable("2016-05-21\n101,New name\n");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(TagName(), u"New name");
    EXPECT_EQ(Value(), u"1");
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());

    // After the end, a reloaded table of another date is still reported.
    LoadTable("2016-05-20\n");
    EXPECT_EQ(Next(handle), SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_TRUE(Untouched());
}

TEST_F(RecordReader, ReleaseDatesCompareExactly) {
    struct DateCase {
        std::string table;
        std::string log;
        int32_t rc;
    };
    const DateCase cases[] = {
        {"2016-05-20\n", "t\n2016-05-20 \nc\n1,2,3\n", SKARVEL_E_RELEASE_DATE_MISMATCH},
        {"2016-05-20\n", "t\n2016-05-20\r\nc\n1,2,3\n", SKARVEL_OK},  // the line end is not part of it
        {"Rev A\n", "t\nrev a\nc\n1,2,3\n", SKARVEL_E_RELEASE_DATE_MISMATCH},
        {"2016-05-20\n", "", SKARVEL_E_RELEASE_DATE_MISMATCH},  // missing header lines are empty
        {"", "", SKARVEL_E_FAIL},                               // no record after the empty header lines
        {"", "t\n\nc\n", SKARVEL_E_FAIL},
        {"2016-05-20\n", "t\n2016-05-20\nc\n", SKARVEL_E_FAIL},  // headers only
        {"", std::string(4096, '\0'), SKARVEL_E_FAIL},            // one line of NUL bytes
    };
    int n = 0;
    for (const auto& c : cases) {
        LoadTable(c.table);
        SkarvelFileHandle handle = OpenLog("log" + std::to_string(n++), c.log);
        EXPECT_EQ(First(handle), c.rc) << c.table << "|" << c.log;
        if (c.rc != SKARVEL_OK) {
            EXPECT_TRUE(Untouched()) << c.log;
        }
    }
}

TEST_F(RecordReader, ReleaseDateIsComparedAgainAfterEveryLoadAndEveryStart) {
    WriteTable("2016-05-20\n101,Folder\n");
    const std::string body = "1,101,one\n2,101,two\n3,101,three\n4,101,four\n5,101,five\n";
    SkarvelFileHandle handle = OpenLog("log.csv", kHeader + body);
    EXPECT_EQ(First(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"one");

    // A table of another date loaded between two records holds the next one back.
    LoadTable("2016-05-21\n101,Other\n");
    EXPECT_EQ(Next(handle), SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_TRUE(Untouched());
    // One of the file's date lets it through, with that table's names.
    LoadTable("2016-05-20\n101,Reloaded\n");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"two");
    EXPECT_EQ(TagName(), u"Reloaded");

    // A failed load leaves the table not loaded: the next record loads the folder's table.
    WriteTable("2016-05-20\n101,Folder again\n");
    EXPECT_EQ(m_parser.UpdateDeviceTagIDTableParser(U16(m_dir / "missing/t.csv").c_str()), SKARVEL_E_FAIL);
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"three");
    EXPECT_EQ(TagName(), u"Folder again");
    EXPECT_EQ(m_parser.IsDeviceIDTableReady(), 1);
    // ... and every record tries again while that load fails too.
    EXPECT_EQ(m_parser.UpdateDeviceTagIDTableParser(U16(m_dir / "missing/t.csv").c_str()), SKARVEL_E_FAIL);
    test::WriteFile(m_dir / "TagNameIDTable.csv", "2016-05-22\n");
    EXPECT_EQ(Next(handle), SKARVEL_E_RELEASE_DATE_MISMATCH);
    WriteTable("2016-05-20\n101,Folder\n");
    ASSERT_EQ(m_parser.UpdateDeviceTagIDTableParser(U16(m_dir / "TagNameIDTable.csv").c_str()), 0);
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"four");

    // Starting over reads the header again: a file rewritten with another date no longer passes.
    test::WriteFile(m_dir / "log.csv", "t\n2016-05-23\nc\n" + body);
    EXPECT_EQ(First(handle), SKARVEL_E_RELEASE_DATE_MISMATCH);
    test::WriteFile(m_dir / "log.csv", kHeader + body);
    EXPECT_EQ(First(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"one");
}

TEST_F(RecordReader, ManyOpenFilesEachReadByItsOwnHandle) {
    WriteTable("");
    constexpr int kFiles = 300;
    std::vector<SkarvelFileHandle> handles;
    for (int i = 0; i < kFiles; ++i)
        handles.push_back(OpenLog("log" + std::to_string(i), "\n\n\n1,x,file " + std::to_string(i) + "\n"));

    // A handle freed by a close may come back for the next file opened: it then names that file.
    const SkarvelFileHandle last = handles.back();
    EXPECT_EQ(First(last), SKARVEL_OK);
    EXPECT_EQ(Next(nullptr), SKARVEL_E_FAIL);  // no open file's handle is null
    EXPECT_EQ(m_parser.CloseFile(last), 0);
    EXPECT_EQ(Next(last), SKARVEL_E_FAIL);
    EXPECT_EQ(Next(nullptr), SKARVEL_E_FAIL);
    handles.back() = OpenLog("reopened", "\n\n\n1,x,reopened\n");
    EXPECT_EQ(First(handles.back()), SKARVEL_OK);
    EXPECT_EQ(Value(), u"reopened");

    // Every third file closed, in no particular order; the others read on from where they were.
    for (int i = 0; i < kFiles - 1; ++i) EXPECT_EQ(First(handles[i]), SKARVEL_OK);
    for (int i = kFiles - 2; i >= 0; i -= 3) EXPECT_EQ(m_parser.CloseFile(handles[i]), 0);
    for (int i = 0; i < kFiles - 1; ++i) {
        const bool closed = (kFiles - 2 - i) % 3 == 0;
        if (closed) {
            EXPECT_EQ(First(handles[i]), SKARVEL_E_FAIL) << i;
            EXPECT_EQ(m_parser.CloseFile(handles[i]), SKARVEL_E_HANDLE_NOT_OPEN) << i;
        } else {
            EXPECT_EQ(Next(handles[i]), SKARVEL_E_FAIL) << i;  // its one record was read
            EXPECT_EQ(First(handles[i]), SKARVEL_OK) << i;
            EXPECT_EQ(Value(), U16("file " + std::to_string(i))) << i;
        }
    }
}

TEST_F(RecordReader, EachFileIsCheckedAgainstItsOwnHeader) {
    WriteTable("2016-05-20\n101,Boiler temperature\n102,Boiler pressure\n");
    SkarvelFileHandle a = OpenLog("a.csv", "a\n2016-05-20\nc\n5759F7AC,101,a1\n5759F7AD,101,a2\n");
    SkarvelFileHandle b = OpenLog("b.csv", "b\n2017-01-01\nc\n5759F7AC,101,b1\n5759F7AD,102,b2\n");
    SkarvelFileHandle never = OpenLog("n.csv", "\n\n\n");

    EXPECT_EQ(First(a), SKARVEL_OK);
    EXPECT_EQ(Value(), u"a1");
    EXPECT_EQ(First(b), SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_TRUE(Untouched());
    // Starting b does not make a's records pass or fail by b's header.
    EXPECT_EQ(Next(a), SKARVEL_OK);
    EXPECT_EQ(Value(), u"a2");
    // A file never started is checked against the empty text.
    EXPECT_EQ(Next(never), SKARVEL_E_RELEASE_DATE_MISMATCH);

    LoadTable("2017-01-01\n101,Other temperature\n102,Other pressure\n");
    EXPECT_EQ(Next(b), SKARVEL_OK);
    EXPECT_EQ(Value(), u"b1");
    EXPECT_EQ(TagName(), u"Other temperature");
    EXPECT_EQ(Next(a), SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Next(b), SKARVEL_OK);
    EXPECT_EQ(Value(), u"b2");

    // Without a release date, a file never started reads its header lines as records.
    LoadTable("");
    EXPECT_EQ(Next(never), SKARVEL_OK);
    EXPECT_EQ(Time(), kT0);
}

TEST_F(RecordReader, LongTextsAreCutWithoutPartingASurrogatePair) {
    const std::string longName(300, 'n');
    WriteTable("2016-05-20\nlong," + longName + "\n");
    const std::string pair = "\xF0\x9F\x98\x80";  // U+1F600: two units
    SkarvelFileHandle handle = OpenLog(
        "log.csv", kHeader + "1,long," + std::string(300, 'v') + "\n" +     //
                       "1,x," + std::string(259, 'a') + pair + "tail\n" +  // the pair would straddle the cut
                       "1,x," + std::string(258, 'b') + pair + "tail\n" +  // the pair just fits
                       "1,x," + std::string(260, 'c') + "\n");              // exactly the room

    EXPECT_EQ(First(handle), SKARVEL_OK);
    EXPECT_EQ(TagName(), U16(std::string(260, 'n')));
    EXPECT_EQ(Value(), U16(std::string(260, 'v')));
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), U16(std::string(259, 'a')));
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), U16(std::string(258, 'b') + pair));
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), U16(std::string(260, 'c')));
}

TEST_F(RecordReader, TextsAreDecodedAsUtf8WithTheByteFallback) {
    WriteTable("\xEF\xBB\xBF" "2016-05-20\n201,Kesseldruck \xC3\x9C\n\xC3\xA9t\xC3\xA9,Sommer\n");
    SkarvelFileHandle handle = OpenLog("log.csv", "\xEF\xBB\xBF" + kHeader +
                                                      "5759F7AC,201,Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\n" +
                                                      "5759F7AC,201,caf\xE9\n" +
                                                      "5759F7AC,\xC3\xA9t\xC3\xA9,utf-8\n" +
                                                      "5759F7AC,\xE9t\xE9,latin-1\n" +  // the same characters
                                                      "5759F7AC,\xC3\xA9t\xC3,cut short\n");
    EXPECT_EQ(First(handle), SKARVEL_OK);
    EXPECT_EQ(TagName(), u"Kesseldruck \u00DC");
    EXPECT_EQ(Value(), u"Gr\u00FC\u00DFe \U0001F600");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"caf\u00E9");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(TagName(), u"Sommer");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(TagName(), u"Sommer");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(TagName(), u"");
}

TEST_F(RecordReader, CrLfPairAcrossTheReadBlock) {
    WriteTable("2016-05-20\n101,Boiler temperature\n");
    constexpr size_t kBlock = 64 * 1024;
    const std::string record = "5759F7AC,101,23.5\r\n";
    std::string log = "t\r\n2016-05-20\r\nc\r\n";
    size_t records = 0;
    while (log.size() + record.size() + 64 < kBlock) {
        log += record;
        ++records;
    }
    const std::string prefix = "5759F7AD,101,";
    const std::string padding(kBlock - 1 - log.size() - prefix.size(), 'p');
    log += prefix + padding + "\r\n5759F7AE,101,last\r\n";
    ASSERT_EQ(log[kBlock - 1], '\r');
    ASSERT_EQ(log[kBlock], '\n');
    SkarvelFileHandle handle = OpenLog("log.csv", log);

    EXPECT_EQ(First(handle), SKARVEL_OK);
    for (size_t i = 1; i < records; ++i) {
        ASSERT_EQ(Next(handle), SKARVEL_OK);
        ASSERT_EQ(Value(), u"23.5");
    }
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), U16(padding));
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"last");
    EXPECT_EQ(Time(), u"2016/06/09 23:11:42");
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());
}

TEST_F(RecordReader, LinesAppendedAfterTheEndAreRead) {
    WriteTable("2016-05-20\n");
    SkarvelFileHandle handle = OpenLog("log.csv", kHeader + "1,x,one\n");
    EXPECT_EQ(First(handle), SKARVEL_OK);
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());

    test::AppendFile(m_dir / "log.csv", "2,x,two\n3,x,three\n");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"two");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"three");
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());
}

TEST_F(RecordReader, TruncatedFileEndsWhereItNowEnds) {
    WriteTable("2016-05-20\n");
    const std::string kept = kHeader + "1,x,one\n";
    SkarvelFileHandle handle = OpenLog("log.csv", kept + "2,x,two\n3,x,three\n");
    EXPECT_EQ(First(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"one");

    test::ResizeFile(m_dir / "log.csv", kept.size());
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());

    // What is written after the cut is read from the file's new end.
    test::AppendFile(m_dir / "log.csv", "4,x,four\n");
    EXPECT_EQ(Next(handle), SKARVEL_OK);
    EXPECT_EQ(Value(), u"four");
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
}

struct Expected {
    int32_t rc;
    std::u16string time;
    std::u16string tagName;
    std::u16string value;
};

struct BadInput {
    const char* name;
    std::string body;  // after the header lines
    std::vector<Expected> records;
};

TEST_F(RecordReader, BadInputGivesRecordsByTheSameRules) {
    const std::string nuls(4096, '\0');
    const BadInput inputs[] = {
        {"a line of 10 MiB",
         "5759F7AC,101," + std::string(10 << 20, 'v') + "\n5759F7AD,101,ok",
         {{SKARVEL_OK, kT5759F7AC, u"T101", U16(std::string(260, 'v'))},
          {SKARVEL_OK, u"2016/06/09 23:11:41", u"T101", u"ok"}}},
        // NUL is no white space and no digit: one field, stored three times.
        {"NUL bytes", nuls + "\n" + nuls,
         {{SKARVEL_OK, kT0, u"", u""}, {SKARVEL_OK, kT0, u"", u""}}},
        {"invalid UTF-8", "5759F7AC,10\xB1,\xC3(\xFF\xE2\x82 end\n\xFF\xFE,101,\xC0\xAF",
         {{SKARVEL_OK, kT5759F7AC, u"", u"\u00C3(\u00FF\u00E2\u0082 end"},
          {SKARVEL_OK, kT0, u"T101", u"\u00C0\u00AF"}}},
        {"separators only", ",\n,,,,,,\n,,\n",
         {{SKARVEL_OK, kT0, u"", u""}, {SKARVEL_OK, kT0, u"", u""}, {SKARVEL_OK, kT0, u"", u""}}},
    };
    WriteTable("2016-05-20\n101,T101\n");
    int n = 0;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        SkarvelFileHandle handle = OpenLog("log" + std::to_string(n++), kHeader + input.body);
        bool first = true;
        for (const auto& record : input.records) {
            EXPECT_EQ(first ? First(handle) : Next(handle), record.rc);
            first = false;
            EXPECT_EQ(Time(), record.time);
            EXPECT_EQ(TagName(), record.tagName);
            EXPECT_EQ(Value(), record.value);
        }
        EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
        EXPECT_TRUE(Untouched());
    }
}

TEST_F(RecordReader, BinaryFileReadsLineByLineWithinTheBuffers) {
    std::string body(256 * 1024, '\0');
    uint32_t state = 12345;
    for (char& byte : body) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    const size_t lines = std::count(body.begin(), body.end(), '\n') + (body.back() != '\n');
    WriteTable("2016-05-20\n");
    SkarvelFileHandle handle = OpenLog("log.csv", kHeader + body);

    for (size_t i = 0; i < lines; ++i) {
        const int32_t rc = i == 0 ? First(handle) : Next(handle);
        ASSERT_TRUE(rc == SKARVEL_OK || rc == SKARVEL_E_FAIL) << rc;
        ASSERT_FALSE(Untouched()) << "line " << i;
    }
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());
}

// Usual lines are described a batch ahead of the records that give them. A
// body long enough for that (the last kilobyte of what was read is read line
// by line): line i has the time 0x5759F700 + i, the ID "10" + i % 3 and the
// value "v" + i, except for lines that are not usual (a blank, a line past 64
// bytes, an ID past eight bytes), an ID first seen at line 200 and one that
// the table lacks.
class ReadAhead : public RecordReader {
protected:
    static constexpr int kLines = 400;

    static std::string IDOf(int i) {
        if (i == 130) return "101234567890";
        if (i == 200) return "103";
        if (i == 300) return "999";
        return "10" + std::to_string(i % 3);
    }
    static std::string ValueOf(int i) { return "v" + std::to_string(i) + (i == 90 ? std::string(70, 'x') : ""); }
    static std::string Line(int i) {
        char time[9];
        std::snprintf(time, sizeof time, "%08X", 0x5759F700u + i);
        return std::string(time) + (i == 50 ? ", " : ",") + IDOf(i) + "," + ValueOf(i) + "\n";
    }
    static std::string Body(int from, int to) {
        std::string body;
        for (int i = from; i < to; ++i) body += Line(i);
        return body;
    }
    // A table of the log's release date naming each ID prefix + ID.
    static std::string Table(const std::string& prefix) {
        std::string table = "2016-05-20\n";
        for (const char* id : {"100", "101", "102", "103", "101234567890"}) table += id + ("," + prefix) + id + "\n";
        return table;
    }

    // The record read is line i's, its name from the table of prefix.
    void ExpectLine(int32_t rc, int i, const std::string& prefix) {
        ASSERT_EQ(rc, SKARVEL_OK) << i;
        EXPECT_EQ(Value(), U16(ValueOf(i))) << i;
        EXPECT_EQ(TagName(), i == 300 ? u"" : U16(prefix + IDOf(i))) << i;
        EXPECT_EQ(Time(), FormatCTimeText(0x5759F700u + i).View()) << i;
    }
};

TEST_F(ReadAhead, TableLoadedBetweenRecordsNamesTheNextOnes) {
    WriteTable(Table("Folder "));
    SkarvelFileHandle handle = OpenLog("log.csv", kHeader + Body(0, kLines));
    ExpectLine(First(handle), 0, "Folder ");
    // Loads of the same date with other names for the same IDs, at every
    // place in a batch, and one that fails (the folder's table is then loaded again).
    std::string prefix = "Folder ";
    for (int i = 1; i < kLines; ++i) {
        if (i % 37 == 0) {
            prefix = i % 2 ? "Odd " : "Even ";
            LoadTable(Table(prefix));
        } else if (i == 260) {
            EXPECT_EQ(m_parser.UpdateDeviceTagIDTableParser(U16(m_dir / "missing/t.csv").c_str()), SKARVEL_E_FAIL);
            prefix = "Folder ";
        }
        ExpectLine(Next(handle), i, prefix);
    }
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);

    // A load of another date holds back the records already described.
    for (int i = 0; i < 4; ++i) ExpectLine(i == 0 ? First(handle) : Next(handle), i, prefix);
    LoadTable("2016-05-21\n100,Other\n");
    EXPECT_EQ(Next(handle), SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_TRUE(Untouched());
    LoadTable(Table("Again "));
    ExpectLine(Next(handle), 4, "Again ");
}

TEST_F(ReadAhead, StartingOverAndOtherHandlesBetweenRecords) {
    WriteTable(Table("T"));
    SkarvelFileHandle first = OpenLog("log.csv", kHeader + Body(0, kLines));
    SkarvelFileHandle second = m_parser.OpenFile(U16(m_dir / "log.csv").c_str());
    ExpectLine(First(first), 0, "T");
    for (int i = 1; i < 20; ++i) ExpectLine(Next(first), i, "T");
    // Starting over drops what was read ahead.
    ExpectLine(First(first), 0, "T");
    // Two handles of one file, read in turn, each from its own place.
    ExpectLine(First(second), 0, "T");
    for (int i = 1; i < kLines; ++i) {
        ExpectLine(Next(first), i, "T");
        ExpectLine(Next(second), i, "T");
    }
    EXPECT_EQ(Next(first), SKARVEL_E_FAIL);
    EXPECT_EQ(Next(second), SKARVEL_E_FAIL);
    // A handle closed with records described ahead, and its number reused.
    EXPECT_EQ(First(first), SKARVEL_OK);
    EXPECT_EQ(Next(first), SKARVEL_OK);
    EXPECT_EQ(m_parser.CloseFile(first), 0);
    EXPECT_EQ(Next(first), SKARVEL_E_FAIL);
    SkarvelFileHandle reopened = OpenLog("other.csv", kHeader + Body(100, kLines));
    ExpectLine(First(reopened), 100, "T");
    ExpectLine(Next(reopened), 101, "T");
}

// Lines taken ahead give the same record whatever their fields: times that
// repeat and change (one of 7 bytes among them), names about the lengths
// copied at once (7 to 31 units, in moves of 8 whose places follow the
// length) and outside them, each unit its own, so that a unit copied to the
// wrong place shows; values of every short length, longer ones, and ones
// that are not ASCII, their last byte among them.
TEST_F(ReadAhead, EveryKindOfFieldFromLinesTakenAhead) {
    const std::string units = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> names;
    for (size_t length : {14, 15, 16, 31, 32, 40, 1, 6, 7, 8, 23}) names.push_back(units.substr(0, length));
    struct Field {
        std::string bytes;
        std::u16string text;
    };
    const std::vector<Field> values = {{"v", u"v"},
                                       {"1234", u"1234"},
                                       {"12", u"12"},
                                       {"1234567", u"1234567"},
                                       {"12345678", u"12345678"},
                                       {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
                                       {"caf\xE9", u"caf\u00E9"},
                                       {"\xC3\xA9", u"\u00E9"},
                                       {"123", u"123"},
                                       {"12345", u"12345"},
                                       {"123456", u"123456"},
                                       {"a\xC3\xA9", u"a\u00E9"},
                                       {"abcde\xC3\xA9", u"abcde\u00E9"}};
    std::string table = "2016-05-20\n";
    for (size_t n = 0; n < names.size(); ++n) table += std::to_string(200 + n) + "," + names[n] + "\n";
    WriteTable(table);
    // Now and then a time of seven digits, and one of eight bytes that are not
    // all digits (a sign and seven digits).
    auto timeOf = [](int i) {
        return i % 61 == 13 ? 0x5759F70u : i % 47 == 20 ? 0x5759F71u + i % 3 : 0x5759F700u + i / 5;
    };
    std::string body;
    for (int i = 0; i < kLines; ++i) {
        char time[9];
        std::snprintf(time, sizeof time, i % 61 == 13 ? "%07X" : i % 47 == 20 ? "+%07X" : "%08X", timeOf(i));
        body += std::string(time) + "," + std::to_string(200 + i % names.size()) + "," +
                values[i % values.size()].bytes + (i % 2 ? "\r\n" : "\n");
    }
    SkarvelFileHandle handle = OpenLog("log.csv", kHeader + body);
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(i == 0 ? First(handle) : Next(handle), SKARVEL_OK) << i;
        EXPECT_EQ(TagName(), U16(names[i % names.size()])) << i;
        EXPECT_EQ(Value(), values[i % values.size()].text) << i;
        EXPECT_EQ(Time(), FormatCTimeText(timeOf(i)).View()) << i;
    }
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
}

TEST_F(ReadAhead, CutBeforeTheLastKilobyteIsSeen) {
    WriteTable(Table("T"));
    // The first line that begins in the last kilobyte of the file.
    const std::string content = kHeader + Body(0, kLines);
    int last = 0;
    size_t lastStart = kHeader.size();
    while (content.size() - lastStart > 1024) lastStart += Line(last++).size();
    SkarvelFileHandle handle = OpenLog("log.csv", content);
    ExpectLine(First(handle), 0, "T");
    for (int i = 1; i < last - 20; ++i) ExpectLine(Next(handle), i, "T");
    // Cut where that line begins: the lines before it come from what was
    // read, none after it.
    test::ResizeFile(m_dir / "log.csv", lastStart);
    for (int i = last - 20; i < last; ++i) ExpectLine(Next(handle), i, "T");
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
    EXPECT_TRUE(Untouched());
    // Lines written after the end are read from there.
    test::AppendFile(m_dir / "log.csv", Body(last, kLines));
    for (int i = last; i < kLines; ++i) ExpectLine(Next(handle), i, "T");
    EXPECT_EQ(Next(handle), SKARVEL_E_FAIL);
}

}  // namespace
}  // namespace skarvel
