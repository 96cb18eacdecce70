// Log files and tables that the process may not read, and files that are no
// regular files, reached through the host's interfaces.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "skarvel.h"
#include "support/test_support.h"

namespace {

using skarvel::test::ExpectPassedInChild;
using skarvel::test::OpenDescriptorCount;
using skarvel::test::RunInChild;
using skarvel::test::TempDir;
using skarvel::test::U16;
using skarvel::test::WriteFile;
using TextView = std::u16string_view;

const std::string kLog = "title\n2016-05-20\nTime,Tag,Value\n5759F7AC,1,23.5\n";

TEST(UnreadableFile, WhatMayNotBeReadFailsAsMissingWouldAndKeepsNothing) {
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string folder = dir / "unit1";
    ExpectPassedInChild(RunInChild([&] {
        if (geteuid() == 0 && !skarvel::test::DropRoot()) GTEST_SKIP() << "cannot give up root here";
        // The files are the child's own, so that it may take their permissions away.
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        WriteFile(folder + "/TagNameIDTable.csv", "2016-05-20\n1,One\n");
        WriteFile(folder + "/log.csv", kLog);
        WriteFile(folder + "/open.csv", kLog);
        WriteFile(dir / "other-table.csv", "2017-01-01\n");
        const int descriptorsBefore = OpenDescriptorCount();
        CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(U16(folder).c_str());
        // Opened while it could be read, a file stays readable when its permission goes.
        SkarvelFileHandle open = parser->OpenFile(U16(folder + "/open.csv").c_str());
        ASSERT_NE(open, nullptr);
        for (const std::string& path : {folder + "/open.csv", folder + "/TagNameIDTable.csv",
                                        folder + "/log.csv", dir / "other-table.csv"})
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
        if (access((folder + "/log.csv").c_str(), R_OK) == 0) GTEST_SKIP() << "permissions are not enforced here";

        EXPECT_EQ(parser->OpenFile(U16(folder + "/log.csv").c_str()), nullptr);
        EXPECT_EQ(parser->UpdateDeviceTagIDTableParser(U16(dir / "other-table.csv").c_str()), SKARVEL_E_FAIL);
        EXPECT_EQ(TextView(parser->GetTableReleaseDate()), u"0");
        EXPECT_EQ(parser->IsDeviceIDTableReady(), 0);
        FileContent record;
        EXPECT_EQ(parser->GetFirstRecord(open, record), SKARVEL_E_RELEASE_DATE_MISMATCH);
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + 1);

        // Once the table may be read, the next request loads it.
        ASSERT_EQ(chmod((folder + "/TagNameIDTable.csv").c_str(), 0644), 0);
        EXPECT_EQ(parser->GetFirstRecord(open, record), SKARVEL_OK);
        EXPECT_EQ(std::u16string(record.szTagName), u"One");
        EXPECT_EQ(parser->CloseFile(open), SKARVEL_OK);
        DestroySkarvelMgr();
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
    }));
}

TEST(UnreadableFile, ANamedPipeOpensWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string log = dir / "2016-06-02-09-00-00_2016-06-02-10-00-00.csv";
    ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((dir / "TagNameIDTable.csv").c_str(), 0666), 0);
    ExpectPassedInChild(RunInChild([&] {
        // A wait that never ends fails the test instead of hanging it.
        alarm(60);
        CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(U16(dir.path()).c_str());
        const TimeInterval window = {{2016, 6, 0, 2, 9, 30, 0, 0}, {2016, 6, 0, 2, 9, 45, 0, 0}};
        const char16_t* listed = parser->CreateEnumLogFile(window)->GetFirstFilePath();
        ASSERT_NE(listed, nullptr);
        SkarvelFileHandle handle = parser->OpenFile(listed);
        ASSERT_NE(handle, nullptr);
        // A pipe cannot be read from its start: that reaches the host as an
        // error of the system, and the parser goes on.
        EXPECT_THROW(parser->GetTableReleaseDate(), std::system_error);
        FileContent record;
        EXPECT_THROW(parser->GetFirstRecord(handle, record), std::system_error);
        EXPECT_EQ(parser->CloseFile(handle), SKARVEL_OK);

        ASSERT_EQ(unlink((dir / "TagNameIDTable.csv").c_str()), 0);
        WriteFile(dir / "TagNameIDTable.csv", "2016-05-20\n1,One\n");
        EXPECT_EQ(TextView(parser->GetTableReleaseDate()), u"2016-05-20");
        DestroySkarvelMgr();
        alarm(0);
    }));
}

}  // namespace
