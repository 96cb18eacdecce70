/*
 * Runs the folder enumerator over temporary folders whose file names carry begin and end stamps,
 * and checks which paths it yields for a window of time. Most checks drive a search from
 * GetFirstFilePath through GetNextFilePath until null, usually through ListAll, which copies each
 * path before asking for the next. Expected lists follow the file system's own order, because the
 * enumerator doesn't sort. Other tests watch live heap bytes and open descriptors, since a search
 * holds the folder open between calls.
 */
#include "enum/enum_log_file_imp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "enum/enum_log_file_imp_test.h"
#include "platform/stdio_file.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

using test::At;
using test::InFolderOrder;
using test::kHour10;
using test::kHour11;
using test::kHour8;
using test::kHour9;
using test::ListAll;
using test::Window;

// Gives each test a new folder with four adjoining one-hour logs, 08:00 to 12:00, and two files
// whose names carry no stamps. One of those has the .csv extension, so the extension alone must
// not get a file listed. The files are empty because only their names count here.
class UnitFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {kHour8, kHour9, kHour10, kHour11, "TagNameIDTable.csv", "notes.txt"})
            test::WriteFile(m_dir / name, "");
    }
    // Returning the temporary directly builds it in the caller's variable under C++17, so the
    // enumerator needs no copy or move for this.
    CEnumLogFileImp Enumerator(TimeInterval window) { return CEnumLogFileImp(CString(U16(m_dir.path())), window); }

    TempDir m_dir;
};

// Both the window and a file's span include their ends. For 09:00 to 10:00 the 08:00 file matches
// because it ends at 09:00, and the 10:00 file because it begins at 10:00. A window of the single
// instant 10:00 still finds the two files that meet there.
TEST_F(UnitFolder, ListsTheFilesSharingAnInstantWithTheWindow) {
    const struct {
        TimeInterval window;
        std::set<std::string> expected;
    } cases[] = {
        {Window(At(9, 30), At(11)), {kHour9, kHour10, kHour11}},
        {Window(At(9), At(10)), {kHour8, kHour9, kHour10}},
        {Window(At(10), At(10)), {kHour9, kHour10}},
        {Window(At(9, 1), At(9, 59)), {kHour9}},
        {Window(At(12, 1), At(13)), {}},
        {Window(At(0, 0, 1), At(0, 0, 3)), {kHour8, kHour9, kHour10, kHour11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.stBegin.wHour << ":" << c.window.stBegin.wMinute << " to "
                                        << c.window.stEnd.wHour << ":" << c.window.stEnd.wMinute);
        CEnumLogFileImp enumerator = Enumerator(c.window);
        EXPECT_EQ(ListAll(enumerator), InFolderOrder(m_dir.path(), c.expected));
    }
}

// Null is a lasting state: GetNextFilePath keeps returning it before a search starts and after one
// ends, and only GetFirstFilePath begins again.
TEST_F(UnitFolder, EndedSearchReturnsNullUntilStartedOver) {
    CEnumLogFileImp enumerator = Enumerator(Window(At(9, 30), At(11)));
    EXPECT_EQ(enumerator.GetNextFilePath(), nullptr);  // nothing started yet
    const auto first = ListAll(enumerator);
    ASSERT_EQ(first.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(enumerator.GetNextFilePath(), nullptr);
    EXPECT_EQ(ListAll(enumerator), first);

    // Starting over in the middle of a search begins at the first match again.
    ASSERT_NE(enumerator.GetFirstFilePath(), nullptr);
    EXPECT_EQ(ListAll(enumerator), first);
}

// With a single entry, the search meets the end of the folder right after its first match, or
// while still looking for one. Further calls must return null in both cases.
TEST(CEnumLogFileImp, LastEntryMatchingOrNotEndsTheSearch) {
    for (const bool matches : {true, false}) {
        SCOPED_TRACE(matches);
        TempDir dir;
        test::WriteFile(dir / kHour9, "");
        CEnumLogFileImp enumerator(CString(U16(dir.path())),
                                   matches ? Window(At(9), At(10)) : Window(At(11), At(12)));
        const char16_t* first = enumerator.GetFirstFilePath();
        if (matches) {
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(TextView(first), U16(dir / kHour9));
        } else {
            EXPECT_EQ(first, nullptr);
        }
        EXPECT_EQ(enumerator.GetNextFilePath(), nullptr);
        EXPECT_EQ(enumerator.GetNextFilePath(), nullptr);
    }
}

TEST(CEnumLogFileImp, MissingOrEmptyFolderYieldsNothing) {
    TempDir dir;
    // The three are a folder that doesn't exist, one that exists but is empty, and the missing one
    // with a trailing slash; / binds tighter than +, so the slash is appended to the joined path.
    for (const std::string& folder : {dir / "missing", dir.path(), dir / "missing" + "/"}) {
        CEnumLogFileImp enumerator(CString(U16(folder)), Window(At(0), At(23)));
        EXPECT_EQ(enumerator.GetFirstFilePath(), nullptr);
        EXPECT_EQ(enumerator.GetNextFilePath(), nullptr);
    }
}

// The log would overlap either window if month 13 were read as June, so an empty result shows that
// one bad end voids the whole window.
TEST(CEnumLogFileImp, InvalidWindowYieldsNothing) {
    TempDir dir;
    test::WriteFile(dir / kHour9, "");
    SkarvelSystemTime month13 = At(10);
    month13.wMonth = 13;
    for (const TimeInterval& window : {Window(month13, At(23)), Window(At(0), month13)}) {
        CEnumLogFileImp enumerator(CString(U16(dir.path())), window);
        EXPECT_EQ(enumerator.GetFirstFilePath(), nullptr);
    }
}

TEST(CEnumLogFileImp, EachNameIsJudgedByItsOwnStampsOnly) {
    // Names with one stamp are a single instant, whatever their neighbours carry.
    const char* const beginOnly = "_2016-06-02-10-30-00.csv";
    const char* const endOnly = "x_2016-06-02-10-30-00.csv";
    // A stamp kept from a neighbour would widen the single instant. With a begin of 00:00 left
    // over, the 10:30 files would seem to span 00:00 to 10:30 and wrongly match the window from
    // 09:00 to 10:00.
    const std::vector<std::vector<std::string>> neighbourhoods = {
        {},
        {kHour8, kHour11},
        {kHour11, "2016-06-02-11-30-00_2016-06-02-23-00-00.csv", "2016-06-02-00-00-00_2016-06-02-23-00-00_x.csv"},
        {"2016-06-02-00-00-00_2016-06-02-01-00-00.csv", "notes_.csv", "TagNameIDTable.csv"},
    };
    for (const auto& neighbours : neighbourhoods) {
        TempDir dir;
        test::WriteFile(dir / beginOnly, "");
        test::WriteFile(dir / endOnly, "");
        test::WriteFile(dir / "2016-06-02-10-30-00.csv", "");  // no "_": never a log file
        for (const auto& name : neighbours) test::WriteFile(dir / name, "");
        for (const auto& [window, listed] : {std::pair{Window(At(10), At(11)), true},
                                             std::pair{Window(At(10, 30), At(10, 30)), true},
                                             std::pair{Window(At(11), At(12)), false},
                                             std::pair{Window(At(9), At(10)), false}}) {
            SCOPED_TRACE(testing::Message() << neighbours.size() << " neighbours, window from "
                                            << window.stBegin.wHour << ":" << window.stBegin.wMinute);
            CEnumLogFileImp enumerator(CString(U16(dir.path())), window);
            const auto paths = ListAll(enumerator);
            // Counts the two names instead of comparing whole lists, because neighbours may match
            // the window too.
            for (const char* name : {beginOnly, endOnly})
                EXPECT_EQ(std::count(paths.begin(), paths.end(), U16(dir / name)), listed ? 1 : 0) << name;
            EXPECT_EQ(std::count(paths.begin(), paths.end(), U16(dir / "2016-06-02-10-30-00.csv")), 0);
        }
    }
}

TEST(CEnumLogFileImp, OnlyTheNameDecides) {
    TempDir dir;
    // A directory with an upper-case extension: it is listed, so neither the kind of entry nor the
    // case of the extension matters.
    const std::string folderName = "2016-06-02-09-00-00_2016-06-02-10-00-00.CSV";
    test::MakeDir(dir / folderName);
    // 39 characters of stamps, 200 of "_x" and 4 of extension make 243, within the 255 that common
    // file systems allow. The extra parts after the second stamp must not change the result.
    const std::string manyParts = [] {
        std::string name = "2016-06-02-09-00-00_2016-06-02-10-00-00";
        for (int i = 0; i < 100; ++i) name += "_x";
        return name + ".csv";
    }();
    // The 53-digit year is no usable date, yet the file is listed: its second stamp, 09:00,
    // touches the window's begin.
    const std::string digits50 = std::string(50, '9') + "-06-02-09-00-00_2016-06-02-09-00-00.csv";
    // Blanks and doubled hyphens part the fields just as single hyphens do, giving 09:30 to 09:40.
    const std::string separators = "2016 06 02 09 30  00_2016--06--02--09--40--00.csv";
    // Has the extension and plenty of underscores but no stamp, so it is missing from the expected
    // list below.
    const std::string onlyUnderscores = std::string(250, '_') + ".csv";
    for (const auto& name : {manyParts, digits50, separators, onlyUnderscores})
        test::WriteFile(dir / name, "data\n");

    CEnumLogFileImp enumerator(CString(U16(dir.path())), Window(At(9), At(10)));
    const auto paths = ListAll(enumerator);
    EXPECT_EQ(paths, InFolderOrder(dir.path(), {folderName, manyParts, digits50, separators}));
    for (const auto& path : paths) {
        if (path == U16(dir / folderName)) continue;
        CStdioFile file;
        ASSERT_TRUE(file.Open(path)) << test::U8(path);
        ByteView line;
        ASSERT_TRUE(file.ReadLine(line));
        EXPECT_EQ(line, "data");
    }
}

TEST(CEnumLogFileImp, ListsALargeFolderInFlatMemory) {
    const int kEntries = test::kLargeFolderEntries;
    TempDir dir;
    // The index is spelled as a time of day, 3661 becoming 01-01-01, and the year moves on after
    // 86400 entries, which keeps the names distinct.
    for (int i = 0; i < kEntries; ++i) {
        char name[64];
        snprintf(name, sizeof name, "%d-06-02-%02d-%02d-%02d_2030-01-01-00-00-00.csv", 2016 + i / 86400,
                 i / 3600 % 24, i / 60 % 60, i % 60);
        test::WriteFile(dir / name, "");
    }
    SkarvelSystemTime from = At(0), to = At(0);
    from.wYear = 2000;
    to.wYear = 2040;
    CEnumLogFileImp enumerator(CString(U16(dir.path())), Window(from, to));

    ASSERT_NE(enumerator.GetFirstFilePath(), nullptr);
    // Measured once the search is open, so what the open folder itself needs isn't counted as
    // growth.
    const size_t heapAtStart = test::LiveHeapBytes();
    ASSERT_GT(heapAtStart, 0u) << "the counter sees no allocation: operator new is not the counting one";
    size_t heapPeak = heapAtStart;
    int listed = 1;
    while (enumerator.GetNextFilePath() != nullptr) {
        ++listed;
        // Sampled at each step, because a list released when the search ends would not show in a
        // final reading.
        heapPeak = std::max(heapPeak, test::LiveHeapBytes());
    }
    EXPECT_EQ(listed, kEntries);
    // A list of the paths would take some 150 bytes an entry; the search holds one entry.
    EXPECT_LT(heapPeak - heapAtStart, size_t{16} * kEntries);
}

// A search that runs to null gives up its descriptor at once, while the enumerator still lives.
// One left midway keeps it until a restart or destruction.
TEST(CEnumLogFileImp, ReleasesTheFolderAtTheEndAndOnDestruction) {
    TempDir dir;
    test::WriteFile(dir / kHour9, "");
    test::WriteFile(dir / kHour10, "");
    const int before = test::OpenDescriptorCount();
    {
        CEnumLogFileImp enumerator(CString(U16(dir.path())), Window(At(9), At(10)));
        ListAll(enumerator);
        EXPECT_EQ(test::OpenDescriptorCount(), before);
        // Two files match, so each call stops midway with the folder open. Every restart must
        // close the search before it, or ten descriptors would remain instead of one.
        for (int i = 0; i < 10; ++i) ASSERT_NE(enumerator.GetFirstFilePath(), nullptr);
        EXPECT_EQ(test::OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace skarvel
