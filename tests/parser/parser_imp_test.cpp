/*
 * Checks a parser bound to one folder: the files it opens and the tag table it reads. A file
 * handle stands for one entry in the list of the parser that returned it, and it stays valid until
 * CloseFile or that parser's destruction. The tag table is read on demand, from the folder's own
 * table file unless an update names another.
 */
#include "parser/parser_imp.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

// The trailing backslash must survive, since the path is returned as it was given.
TEST(CParserImp, KeepsTheFolderTextExactly) {
    CParserImp parser(CString(u"D:\\Logs\\Unit1\\"));
    EXPECT_EQ(TextView(parser.GetFolderPath()), u"D:\\Logs\\Unit1\\");
    EXPECT_EQ(parser.IsDeviceIDTableReady(), 0);  // construction reads nothing
}

TEST(CParserImp, SamePathOpenedTwiceGivesTwoHandlesWithTheirOwnPositions) {
    TempDir dir;
    test::WriteFile(dir / "log.csv", "one\ntwo\n");
    CParserImp parser(CString(U16(dir.path())));
    const auto path = U16(dir / "log.csv");
    SkarvelFileHandle first = parser.OpenFile(path.c_str());
    SkarvelFileHandle second = parser.OpenFile(path.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    ByteView line;
    // Moves the first handle past "one" so that the second handle's read can show whether they
    // share a position.
    ASSERT_TRUE(parser.GetStdioFileByHandle(first)->file.ReadLine(line));
    EXPECT_EQ(line, "one");
    EXPECT_EQ(parser.CloseFile(first), 0);
    EXPECT_EQ(parser.GetStdioFileByHandle(first), nullptr);
    // Still "one": the second handle has its own position, and closing the first did not disturb
    // it.
    ASSERT_TRUE(parser.GetStdioFileByHandle(second)->file.ReadLine(line));
    EXPECT_EQ(line, "one");
}

TEST(CParserImp, CloseFileRemovesExactlyTheNamedEntry) {
    TempDir dir;
    CParserImp parser(CString(U16(dir.path())));
    SkarvelFileHandle handles[3];
    // The files do not exist yet; opening them creates them.
    for (int i = 0; i < 3; ++i) handles[i] = parser.OpenFile(U16(dir / std::to_string(i)).c_str());
    // Closing the middle entry first shows that its neighbours stay registered. A handle closed
    // twice and a null handle get the same error code.
    EXPECT_EQ(parser.CloseFile(handles[1]), 0);
    EXPECT_FALSE(test::IsFileOpen(handles[1]));
    EXPECT_EQ(parser.CloseFile(handles[1]), SKARVEL_E_HANDLE_NOT_OPEN);
    EXPECT_EQ(parser.CloseFile(nullptr), SKARVEL_E_HANDLE_NOT_OPEN);
    EXPECT_NE(parser.GetStdioFileByHandle(handles[0]), nullptr);
    EXPECT_NE(parser.GetStdioFileByHandle(handles[2]), nullptr);
    EXPECT_EQ(parser.CloseFile(handles[2]), 0);
    EXPECT_EQ(parser.CloseFile(handles[0]), 0);
}

TEST(CParserImp, HandleOfAnotherParsersFileIsNotOpenHere) {
    TempDir dir;
    CParserImp mine(CString(U16(dir.path()))), other(CString(U16(dir.path())));
    SkarvelFileHandle handle = other.OpenFile(U16(dir / "f").c_str());
    EXPECT_EQ(mine.CloseFile(handle), SKARVEL_E_HANDLE_NOT_OPEN);
    // Succeeds because the refused close through the other parser left the file open.
    EXPECT_EQ(other.CloseFile(handle), 0);
}

TEST(CParserImp, OpenFileFailsWithoutKeepingAnything) {
    TempDir dir;
    CParserImp parser(CString(U16(dir.path())));
    const int before = test::OpenDescriptorCount();
    // Three ways to fail: a missing parent folder, a path that is itself a folder, and a null
    // path. None may leave a descriptor behind, and the missing folder must not be created on the
    // way.
    EXPECT_EQ(parser.OpenFile(U16(dir / "missing/log.csv").c_str()), nullptr);
    EXPECT_EQ(parser.OpenFile(U16(dir.path()).c_str()), nullptr);
    EXPECT_EQ(parser.OpenFile(nullptr), nullptr);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
    EXPECT_FALSE(test::FileExists(dir / "missing"));

    SkarvelFileHandle created = parser.OpenFile(U16(dir / "new.csv").c_str());
    EXPECT_NE(created, nullptr);
    EXPECT_TRUE(test::FileExists(dir / "new.csv"));
}

// Twenty openings of one path give twenty entries. They are confirmed open inside the block, so
// the checks after it show the work of the destructor.
TEST(CParserImp, DestructionClosesEveryFile) {
    TempDir dir;
    std::vector<SkarvelFileHandle> handles;
    const int before = test::OpenDescriptorCount();
    {
        CParserImp parser(CString(U16(dir.path())));
        for (int i = 0; i < 20; ++i) handles.push_back(parser.OpenFile(U16(dir / "same.csv").c_str()));
        for (auto handle : handles) EXPECT_TRUE(test::IsFileOpen(handle));
    }
    for (auto handle : handles) EXPECT_FALSE(test::IsFileOpen(handle));
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST(CParserImp, TagTableSlotsReachTheFolderTable) {
    TempDir dir;
    test::WriteFile(dir / "TagNameIDTable.csv", "2016-05-20\n1,One\n");
    test::WriteFile(dir / "other.csv", "2017-01-01\n");
    CParserImp parser(CString(U16(dir.path())));
    // Asking for the date is what loads the table, as a newly built parser reports it as not
    // ready. The readiness check therefore comes second.
    EXPECT_EQ(TextView(parser.GetTableReleaseDate()), u"2016-05-20");
    EXPECT_EQ(parser.IsDeviceIDTableReady(), 1);
    EXPECT_EQ(parser.UpdateDeviceTagIDTableParser(U16(dir / "other.csv").c_str()), 0);
    EXPECT_EQ(TextView(parser.GetTableReleaseDate()), u"2017-01-01");
    // A failed update drops the table loaded before it, so the parser is not ready afterwards. The
    // next request for the date goes back to the folder's own table and finds 2016-05-20, not the
    // 2017 date of the earlier update.
    EXPECT_EQ(parser.UpdateDeviceTagIDTableParser(U16(dir / "no/t.csv").c_str()), SKARVEL_E_FAIL);
    EXPECT_EQ(parser.IsDeviceIDTableReady(), 0);
    EXPECT_EQ(TextView(parser.GetTableReleaseDate()), u"2016-05-20");
}

}  // namespace
}  // namespace skarvel
