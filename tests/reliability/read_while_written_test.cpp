// The hosts' reading of a log file (tools/host) while a writer appends to it
// a line in several writes, or after the file was moved away: no record is
// made from a line whose line end has not arrived without a warning saying
// so, and no file is created.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "folder_reader.h"
#include "skarvel.h"
#include "support/test_support.h"
#include "text_codec.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

const std::string kHeader = "title\n2016-05-20\nTime,Tag,Value\n";

// What one reading handed over.
struct Reading final : host::FolderReadSink {
    struct Record {
        uint64_t line;
        std::string time, tag, value;
    };
    std::vector<Record> records;
    std::vector<host::ReadWarning> warnings;

    void Record(const FileContent& record, const std::optional<host::CivilSeconds>&, uint64_t line) override {
        records.push_back({line, host::ToUtf8(record.szTime), host::ToUtf8(record.szTagName),
                           host::ToUtf8(record.szValue)});
    }
    void Warning(const host::ReadWarning& warning) override { warnings.push_back(warning); }

    bool Warned(host::WarningKind kind, uint64_t line) const {
        for (const auto& warning : warnings)
            if (warning.kind == kind && warning.line == line) return true;
        return false;
    }
    std::vector<std::string> Values() const {
        std::vector<std::string> values;
        for (const auto& record : records) values.push_back(record.value);
        return values;
    }
    std::vector<host::WarningKind> Kinds() const {
        std::vector<host::WarningKind> kinds;
        for (const auto& warning : warnings) kinds.push_back(warning.kind);
        return kinds;
    }
};

class ReadWhileWritten : public testing::Test {
protected:
    ReadWhileWritten() {
        test::WriteFile(m_dir / "TagNameIDTable.csv", "2016-05-20\n1,One\n");
        m_parser = CreateSkarvelMgr()->AddFileParser(U16(m_dir.path()).c_str());
        m_parser->GetTableReleaseDate();
    }
    ~ReadWhileWritten() override { DestroySkarvelMgr(); }

    Reading Read(const std::string& path) {
        Reading reading;
        uint64_t kept = 0;
        host::FolderTables tables(*m_parser, m_dir.path());
        tables.LoadMain();
        host::ReadOneFile(*m_parser, U16(path), host::RecordFilter{}, reading, kept, tables);
        return reading;
    }

    TempDir m_dir;
    CSkarvel* m_parser = nullptr;
};

// The record line i: its time, tag 1 and a value that names it.
std::string Line(int i) {
    char text[64];
    std::snprintf(text, sizeof text, "%08X,1,value %d\n", 0x57000000 + i, i);
    return text;
}

TEST_F(ReadWhileWritten, AReaderRacingAWriterMakesNoSilentRecordFromHalfALine) {
    constexpr int kRounds = 100, kLines = 60;
    const std::string path = m_dir / "current.csv";
    std::mt19937 random(20160609);
    int readings = 0, lastLinesTold = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        test::WriteFile(path, kHeader);
        // Each line in two or three writes cut at random places, now and then
        // with a pause in the middle of a line, as a logger's buffered writes come.
        std::vector<std::vector<std::string>> pieces;
        for (int i = 0; i < kLines; ++i) {
            const std::string line = Line(i);
            const size_t a = random() % line.size(), b = a + random() % (line.size() - a);
            pieces.push_back({line.substr(0, a), line.substr(a, b - a), line.substr(b)});
        }
        std::atomic<bool> done = false;
        std::thread writer([&] {
            std::FILE* out = std::fopen(path.c_str(), "ab");
            for (int i = 0; i < kLines; ++i) {
                for (const std::string& piece : pieces[i]) {
                    std::fwrite(piece.data(), 1, piece.size(), out);
                    std::fflush(out);
                    if (i % 8 == 3) std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
            }
            std::fclose(out);
            done = true;
        });
        // Read again and again while the writer writes, and once after.
        for (bool last = false; !last;) {
            last = done;
            const Reading reading = Read(path);
            ++readings;
            for (size_t i = 0; i < reading.records.size(); ++i) {
                const auto& record = reading.records[i];
                const bool told = reading.Warned(host::WarningKind::LastLineWithoutEnd, record.line);
                if (told) {
                    ++lastLinesTold;
                    EXPECT_EQ(i + 1, reading.records.size()) << "only the last record may be a part";
                    continue;
                }
                // Every record not told of is line i, whole.
                const std::string line = Line(static_cast<int>(i));
                ASSERT_EQ(record.line, i + 4);
                ASSERT_EQ(record.value, "value " + std::to_string(i)) << "from " << line;
                ASSERT_EQ(record.tag, "One") << "from " << line;
            }
            for (const auto& warning : reading.warnings) {
                if (warning.kind == host::WarningKind::LastLineNotRead) ++lastLinesTold;
                // A part of a line may well lack fields, too.
                else if (warning.kind == host::WarningKind::ShortLine)
                    EXPECT_TRUE(reading.Warned(host::WarningKind::LastLineWithoutEnd, warning.line)) << warning.message;
                else EXPECT_EQ(warning.kind, host::WarningKind::LastLineWithoutEnd) << warning.message;
            }
            if (last) {
                EXPECT_EQ(reading.records.size(), static_cast<size_t>(kLines));
                EXPECT_TRUE(reading.warnings.empty());
            }
        }
        writer.join();
    }
    // The readings did meet lines in the middle of being written.
    EXPECT_GT(lastLinesTold, 0) << "in " << readings << " readings";
    RecordProperty("readings", readings);
    RecordProperty("last lines told", lastLinesTold);
}

TEST_F(ReadWhileWritten, TheLastLineWithoutALineEnd) {
    using Kind = host::WarningKind;
    const struct {
        const char* what;
        std::string content;
        std::vector<std::string> values;
        std::vector<Kind> warnings;
    } cases[] = {
        {"every line ended", kHeader + Line(1) + Line(2), {"value 1", "value 2"}, {}},
        // A finished file, or a writer paused in the middle of a line: the line
        // is read as it stands, and the warning says that it may be a part.
        {"a last record line", kHeader + Line(1) + "57000002,1,value 2", {"value 1", "value 2"},
         {Kind::LastLineWithoutEnd}},
        {"a last short line", kHeader + Line(1) + "57000002,1,", {"value 1", ""},
         {Kind::ShortLine, Kind::LastLineWithoutEnd}},
        {"a header only, without its end", "title\n2016-05-20\nTime,Tag", {}, {}},
        {"the release date without its end", "title\n2016-05-20", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(m_dir / "log.csv", c.content);
        const Reading reading = Read(m_dir / "log.csv");
        EXPECT_EQ(reading.Values(), c.values);
        EXPECT_EQ(reading.Kinds(), c.warnings);
    }
}

TEST_F(ReadWhileWritten, LinesAreCountedExactlyAcrossBlocks) {
    // A run of empty lines, each a record without fields, then lines of every
    // length from 13 to 301 bytes, over several read blocks.
    std::string content = kHeader + std::string(5000, '\n');
    std::vector<std::string> values(5000);
    for (int i = 0; content.size() < 300 * 1024; ++i) {
        values.push_back(std::string(1 + i % 289, 'x'));
        content += "57000000,1," + values.back() + (i % 2 ? "\n" : "\r\n");
    }
    const size_t lastStart = content.size();
    content += "57000000,1,last";
    const struct {
        size_t size;
        std::string lastValue;
        bool told;
    } cases[] = {
        {content.size(), "last", true},
        {content.size() - 2, "la", true},
        {lastStart, values.back(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        test::WriteFile(m_dir / "log.csv", content.substr(0, c.size));
        const Reading reading = Read(m_dir / "log.csv");
        ASSERT_EQ(reading.records.size(), values.size() + (c.told ? 1 : 0));
        EXPECT_EQ(reading.records.back().value, c.lastValue);
        EXPECT_EQ(reading.Kinds(), c.told ? std::vector<host::WarningKind>{host::WarningKind::LastLineWithoutEnd}
                                          : std::vector<host::WarningKind>{});
    }
}

TEST_F(ReadWhileWritten, AFileMovedAwayIsToldAndNotCreated) {
    const std::string path = m_dir / "2016-06-09-00-00-00_2016-06-09-06-00-00.csv";
    const Reading gone = Read(path);
    EXPECT_TRUE(gone.records.empty());
    ASSERT_EQ(gone.Kinds(), std::vector<host::WarningKind>{host::WarningKind::Missing});
    EXPECT_NE(gone.warnings[0].message.find("no longer exists"), std::string::npos) << gone.warnings[0].message;
    EXPECT_FALSE(test::FileExists(path));

    TempDir outside;
    if (!test::MakeSymbolicLink(outside / "moved.csv", path)) GTEST_SKIP() << "this system makes no symbolic links";
    const Reading dangling = Read(path);
    EXPECT_EQ(dangling.Kinds(), std::vector<host::WarningKind>{host::WarningKind::Missing});
    EXPECT_EQ(test::ListFolder(outside.path()), std::vector<std::string>{});
    test::RemoveSymbolicLink(path);
}

}  // namespace
}  // namespace skarvel
