// Log files with lines of 100 MB, read through the host's interfaces: the
// memory that reading takes stays within a fixed bound whatever a line's
// length, and the records come by the same rules as those of short lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "parser/record_line.h"
#include "platform/stdio_file.h"
#include "skarvel.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

constexpr uint64_t kLongLine = 100'000'000;

// Memory held while a log file is read: the file's window, what is kept of
// the three fields of a line read in parts, and some room for the rest.
constexpr size_t kRecordBound = CStdioFile::kLineWindow + 3 * CPartedLineSplitter::kKeptBytes + 64 * 1024;

// A file of head, then kLongLine bytes of NUL (a sparse file: nothing is
// written for them), then tail.
void WriteLongFile(const std::string& path, const std::string& head, const std::string& tail) {
    test::WriteFile(path, head);
    test::ResizeFile(path, head.size() + kLongLine);
    test::AppendFile(path, tail);
}

std::u16string TextOf(const char16_t (&buffer)[SKARVEL_FIELD_CHARS]) { return buffer; }

class LongLine : public ::testing::Test {
protected:
    void SetUp() override { test::WriteFile(m_dir / "TagNameIDTable.csv", "2016-05-20\n101,Boiler temperature\n"); }
    void TearDown() override { DestroySkarvelMgr(); }

    // Reads every record of the file, keeping the result codes and values,
    // and the most heap that was held meanwhile above what was held before.
    std::vector<std::pair<int32_t, std::u16string>> ReadAll(const std::string& name, size_t& mostHeld) {
        CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(U16(m_dir.path()).c_str());
        // The table is loaded first: what it holds is not the reading's.
        EXPECT_EQ(parser->UpdateDeviceTagIDTableParser(U16(m_dir / "TagNameIDTable.csv").c_str()), SKARVEL_OK);
        const size_t before = test::LiveHeapBytes();
        SkarvelFileHandle handle = parser->OpenFile(U16(m_dir / name).c_str());
        std::vector<std::pair<int32_t, std::u16string>> records;
        FileContent record{};
        mostHeld = 0;
        for (int32_t rc = parser->GetFirstRecord(handle, record);; rc = parser->GetNextRecord(handle, record)) {
            mostHeld = std::max(mostHeld, test::LiveHeapBytes() - before);
            if (rc != SKARVEL_OK && rc != SKARVEL_E_FAIL) {
                records.emplace_back(rc, u"");
                break;
            }
            records.emplace_back(rc, TextOf(record.szTagName) + u"|" + TextOf(record.szValue));
            if (rc == SKARVEL_E_FAIL && records.size() > 1 && records[records.size() - 2].second == records.back().second)
                break;  // the end of the file leaves the record as it was
        }
        parser->CloseFile(handle);
        return records;
    }

    TempDir m_dir;
};

TEST_F(LongLine, ARecordLineOf100MBIsReadWithinTheBound) {
    WriteLongFile(m_dir / "log.csv", "t\n2016-05-20\nc\n5759F7AC,101,v", "w\n5759F7AD,101,next\n");
    size_t held = 0;
    const auto records = ReadAll("log.csv", held);
    ASSERT_GE(records.size(), 2u);
    // The value is "v", NUL bytes and "w", of which the buffer shows "v".
    EXPECT_EQ(records[0], std::make_pair(SKARVEL_OK, std::u16string(u"Boiler temperature|v")));
    EXPECT_EQ(records[1], std::make_pair(SKARVEL_OK, std::u16string(u"Boiler temperature|next")));
    EXPECT_LE(held, kRecordBound);
}

TEST_F(LongLine, ATagIDLongerThanWhatIsKeptNamesNoTag) {
    // Not even the tag of an ID that is what was kept of it.
    const std::string kept(CPartedLineSplitter::kKeptBytes, 'x');
    test::WriteFile(m_dir / "TagNameIDTable.csv", "2016-05-20\n101,Boiler temperature\n" + kept + ",Kept part\n");
    WriteLongFile(m_dir / "log.csv", "t\n2016-05-20\nc\n5759F7AC," + kept, ",v\n5759F7AD,101,next\n");
    size_t held = 0;
    const auto records = ReadAll("log.csv", held);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_pair(SKARVEL_OK, std::u16string(u"|v")));
    EXPECT_EQ(records[1], std::make_pair(SKARVEL_OK, std::u16string(u"Boiler temperature|next")));
    EXPECT_LE(held, kRecordBound);
}

TEST_F(LongLine, LongHeaderLines) {
    // A first header line, and column titles, of any length are passed over.
    WriteLongFile(m_dir / "title.csv", "t", "\n2016-05-20\nc\n5759F7AC,101,one\n");
    WriteLongFile(m_dir / "titles.csv", "t\n2016-05-20\nc", "\n5759F7AC,101,one\n");
    for (const char* name : {"title.csv", "titles.csv"}) {
        SCOPED_TRACE(name);
        size_t held = 0;
        const auto records = ReadAll(name, held);
        ASSERT_GE(records.size(), 1u);
        EXPECT_EQ(records[0], std::make_pair(SKARVEL_OK, std::u16string(u"Boiler temperature|one")));
        EXPECT_LE(held, kRecordBound);
    }
    // A second header line longer than the window is no release date: the
    // file's records are refused. Its first window is held as text.
    WriteLongFile(m_dir / "date.csv", "t\n2016-05-20", "\nc\n5759F7AC,101,one\n");
    size_t held = 0;
    const auto records = ReadAll("date.csv", held);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, SKARVEL_E_RELEASE_DATE_MISMATCH);
    EXPECT_LE(held, kRecordBound + 2 * CStdioFile::kLineWindow);
}

}  // namespace
}  // namespace skarvel
