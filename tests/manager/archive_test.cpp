/*
 * Checks how the manager moves a log file or a tag table into a folder and returns the new path as
 * UTF-16 text. The fixture sets up a logs and an archive folder under a temporary directory, and
 * its two helpers convert the paths for the manager's calls. The tests write real files, request a
 * move, then compare the returned text with what is on disk. The last test hands an archived path
 * to a parser, so the stamps written into a name must read back as the same times.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "manager/skarvel_imp.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::FileExists;
using test::ListFolder;
using test::ReadFile;
using test::TempDir;
using test::U16;
using test::WriteFile;
using Names = std::vector<std::string>;

class Archive : public testing::Test {
protected:
    Archive() {
        mkdir(logs.c_str(), 0777);
        mkdir(archive.c_str(), 0777);
    }

    // The converted arguments are temporaries that die when this returns, so the pointer handed
    // back has to refer to text that the manager keeps.
    const char16_t* ArchiveLog(const std::string& save, const std::string& source,
                               uint32_t dwCreatTime, uint32_t dwLastModifyTime) {
        return manager.CreateLogFileByTimeStamp(U16(save).c_str(), U16(source).c_str(),
                                                dwCreatTime, dwLastModifyTime);
    }
    const char16_t* MoveTable(const std::string& save, const std::string& source) {
        return manager.CreateIDTableFileNamePath(U16(save).c_str(), U16(source).c_str());
    }

    // Declared before the paths because members are initialised in declaration order and the paths
    // are built from it; the folders are then made in the constructor body.
    TempDir dir;
    const std::string logs = dir / "logs";
    const std::string archive = dir / "archive";
    const std::string current = logs + "/current.csv";
    CSkarvelImp manager;
};

TEST_F(Archive, LogFileIsMovedUnderItsUtcStamps) {
    // 1464859132 is 2016-06-02 09:18:52 UTC, and 3600 more gives 10:18:52. The second case spans
    // the full 32-bit range, the third runs from the last second of 1999 into a leap day, and the
    // last shows that a reversed pair is neither swapped nor refused.
    const struct {
        uint32_t begin, end;
        const char* name;
    } cases[] = {
        {1464859132, 1464859132 + 3600, "2016-06-02-09-18-52_2016-06-02-10-18-52.csv"},
        {0, 4294967295, "1970-01-01-00-00-00_2106-02-07-06-28-15.csv"},
        {946684799, 951782401, "1999-12-31-23-59-59_2000-02-29-00-00-01.csv"},
        {1464862732, 1464859132, "2016-06-02-10-18-52_2016-06-02-09-18-52.csv"},  // end before begin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name doubles as the file's content, so reading the target proves that this
        // round's file arrived.
        WriteFile(current, c.name);
        const std::string target = archive + "/" + c.name;
        EXPECT_EQ(TextView(ArchiveLog(archive, current, c.begin, c.end)), U16(target));
        EXPECT_EQ(ReadFile(target), c.name);
        EXPECT_FALSE(FileExists(current));
    }
}

TEST_F(Archive, AnExistingTargetIsReplaced) {
    const std::string stamped = archive + "/1970-01-01-00-00-00_1970-01-01-00-00-01.csv";
    WriteFile(stamped, "old log\n");
    WriteFile(current, "new log\n");
    EXPECT_EQ(TextView(ArchiveLog(archive, current, 0, 1)), U16(stamped));
    EXPECT_EQ(ReadFile(stamped), "new log\n");

    // The table's own name plays no part: it lands as the folder's table file.
    const std::string table = logs + "/TagNameIDTable.csv";
    WriteFile(table, "old table\n");
    WriteFile(dir / "new-table.csv", "new table\n");
    EXPECT_EQ(TextView(MoveTable(logs, dir / "new-table.csv")), U16(table));
    EXPECT_EQ(ReadFile(table), "new table\n");
    // new-table.csv is gone from the directory, which shows a move and not a copy.
    EXPECT_EQ(ListFolder(dir.path()), (Names{"archive", "logs"}));
    EXPECT_EQ(ListFolder(logs), Names{"TagNameIDTable.csv"});
}

// The folder text and a slash are joined without tidying: "archive/" yields "archive//1970...".
// The system reads the double slash as one, so the file still lands in the archive folder.
TEST_F(Archive, SaveFolderTextIsUsedAsGiven) {
    WriteFile(current, "log\n");
    EXPECT_EQ(TextView(ArchiveLog(archive + "/", current, 0, 0)),
              U16(archive + "//1970-01-01-00-00-00_1970-01-01-00-00-00.csv"));
    EXPECT_EQ(ListFolder(archive), Names{"1970-01-01-00-00-00_1970-01-01-00-00-00.csv"});
}

TEST_F(Archive, NothingMovedGivesTheEmptyTextAndLeavesTheSource) {
    mkdir((logs + "/folder").c_str(), 0777);
    const struct {
        const char* what;
        std::string save, source;
    } cases[] = {
        {"missing source", archive, logs + "/missing.csv"},
        {"save folder missing", dir / "missing", current},
        {"source is a folder", archive, logs + "/folder"},
    };
    // The same save folder and source go through both operations. From the second round on, the
    // preparatory moves replace the files of the round before, so the expected listing stays at
    // two names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A move that worked first, so that its path has to be cleared.
        WriteFile(current, "log\n");
        WriteFile(dir / "table.csv", "table\n");
        ASSERT_NE(*ArchiveLog(archive, current, 0, 0), u'\0');
        ASSERT_NE(*MoveTable(archive, dir / "table.csv"), u'\0');
        // The move above took current.csv away, so it is written again with new content that the
        // failing calls must leave alone.
        WriteFile(current, "kept\n");

        // Stamps 1 and 2 differ from the 0 and 0 of the successful move, so a file archived by
        // mistake would appear under a second name in the listing.
        EXPECT_EQ(TextView(ArchiveLog(c.save, c.source, 1, 2)), u"");
        EXPECT_EQ(TextView(MoveTable(c.save, c.source)), u"");
        EXPECT_EQ(ReadFile(current), "kept\n");
        EXPECT_TRUE(FileExists(logs + "/folder"));
        EXPECT_EQ(ListFolder(archive),
                  (Names{"1970-01-01-00-00-00_1970-01-01-00-00-00.csv", "TagNameIDTable.csv"}));
    }
}

// Replacing a target by deleting it first would destroy the source when both are the same file, so
// the contents are checked as well as the paths.
TEST_F(Archive, ASourceThatIsTheTargetStaysAndItsPathIsReturned) {
    const std::string stamped = archive + "/1970-01-01-00-00-00_1970-01-01-00-00-01.csv";
    const std::string table = logs + "/TagNameIDTable.csv";
    WriteFile(stamped, "log\n");
    WriteFile(table, "table\n");
    EXPECT_EQ(TextView(ArchiveLog(archive, stamped, 0, 1)), U16(stamped));
    EXPECT_EQ(TextView(MoveTable(logs, table)), U16(table));
    EXPECT_EQ(ReadFile(stamped), "log\n");
    EXPECT_EQ(ReadFile(table), "table\n");
}

// The two operations must not share a result buffer. logPath is read after a table move, and
// tablePath after a second log move; logPath is not read again once that second log move has run.
TEST_F(Archive, EachResultStaysValidAcrossTheOtherOperation) {
    WriteFile(current, "log\n");
    WriteFile(dir / "table.csv", "table\n");
    const char16_t* logPath = ArchiveLog(archive, current, 0, 1);
    const char16_t* tablePath = MoveTable(logs, dir / "table.csv");
    EXPECT_EQ(TextView(logPath), U16(archive + "/1970-01-01-00-00-00_1970-01-01-00-00-01.csv"));
    WriteFile(current, "next log\n");
    ArchiveLog(archive, current, 2, 3);
    EXPECT_EQ(TextView(tablePath), U16(logs + "/TagNameIDTable.csv"));
}

TEST_F(Archive, ArchivedNameReadsBackAsItsRangeAndIsListed) {
    WriteFile(current, "x\n");
    // Copied into a string, so the later comparisons do not depend on how long the manager keeps
    // its result.
    const std::u16string path(ArchiveLog(archive, current, 1464859132, 1464859132 + 3600));
    ASSERT_FALSE(path.empty());
    CSkarvel* parser = manager.AddFileParser(U16(archive).c_str());

    const TimeInterval range = parser->GetFileTimeInterval(path.c_str());
    const SkarvelSystemTime begin = {2016, 6, 4, 2, 9, 18, 52, 0};
    const SkarvelSystemTime end = {2016, 6, 4, 2, 10, 18, 52, 0};
    // The comparison covers all the bytes, so the weekday (4, Thursday) and the zero milliseconds
    // must match too, although the file name carries neither.
    EXPECT_EQ(std::memcmp(&range.stBegin, &begin, sizeof begin), 0);
    EXPECT_EQ(std::memcmp(&range.stEnd, &end, sizeof end), 0);

    // A window inside the file's hour lists it, a window after it does not.
    const TimeInterval inside = {{2016, 6, 0, 2, 9, 30, 0, 0}, {2016, 6, 0, 2, 9, 45, 0, 0}};
    // The windows leave the weekday at 0 although the day was a Thursday, and the file is still
    // found.
    CEnumLogFile* listing = parser->CreateEnumLogFile(inside);
    ASSERT_NE(listing, nullptr);
    const char16_t* first = listing->GetFirstFilePath();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextView(first), path);
    EXPECT_EQ(listing->GetNextFilePath(), nullptr);
    // The file ends at 10:18:52, before this window opens at 11:00, so the first request already
    // returns null.
    const TimeInterval after = {{2016, 6, 0, 2, 11, 0, 0, 0}, {2016, 6, 0, 2, 12, 0, 0, 0}};
    EXPECT_EQ(parser->CreateEnumLogFile(after)->GetFirstFilePath(), nullptr);
}

}  // namespace
}  // namespace skarvel
