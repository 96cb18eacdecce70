// Running out of descriptors, of memory and of room on the disk, each in a
// forked child with its limits lowered: the library fails the one operation,
// leaks nothing, and works again once the resource is back.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "skarvel.h"
#include "support/test_support.h"

namespace {

using skarvel::test::ExpectPassedInChild;
using skarvel::test::ListFolder;
using skarvel::test::OpenDescriptorCount;
using skarvel::test::ReadFile;
using skarvel::test::RunInChild;
using skarvel::test::TempDir;
using skarvel::test::U16;
using skarvel::test::U8;
using skarvel::test::WriteFile;
using Names = std::vector<std::string>;
using TextView = std::u16string_view;

const std::string kLog = "title\n2016-05-20\nTime,Tag,Value\n5759F7AC,1,23.5\n";

// The tag name of the first record of a file open in parser, or "rc <code>".
std::string FirstTagName(CSkarvel* parser, SkarvelFileHandle handle) {
    FileContent record;
    const int32_t rc = parser->GetFirstRecord(handle, record);
    return rc == SKARVEL_OK ? U8(record.szTagName) : "rc " + std::to_string(rc);
}

// The descriptor numbers below limit that are free now.
size_t FreeDescriptorsBelow(int limit) {
    size_t free = 0;
    for (int fd = 0; fd < limit; ++fd) free += fcntl(fd, F_GETFD) == -1;
    return free;
}

TEST(ResourceExhaustion, AtTheDescriptorLimitOpenFileFailsAndWorksAgainOnceFilesAreClosed) {
    TempDir dir;
    WriteFile(dir / "TagNameIDTable.csv", "2016-05-20\n1,One\n");
    WriteFile(dir / "2016-06-02-09-00-00_2016-06-02-10-00-00.csv", kLog);
    const std::u16string log = U16(dir / "2016-06-02-09-00-00_2016-06-02-10-00-00.csv");
    const TimeInterval window = {{2016, 6, 0, 2, 9, 30, 0, 0}, {2016, 6, 0, 2, 9, 45, 0, 0}};
    ExpectPassedInChild(RunInChild([&] {
        const int baseline = OpenDescriptorCount();
        const int fdLimit = baseline + 40;
        const rlimit limit = {static_cast<rlim_t>(fdLimit), static_cast<rlim_t>(fdLimit)};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        {
            CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(U16(dir.path()).c_str());
            ASSERT_EQ(TextView(parser->GetTableReleaseDate()), u"2016-05-20");
            // Made while there is room, since the undefined-behaviour checker
            // needs a descriptor of its own the first time it meets a class;
            // at the end of its search the enumerator holds the folder no more.
            CEnumLogFile* listing = parser->CreateEnumLogFile(window);
            ASSERT_NE(listing, nullptr);
            ASSERT_NE(listing->GetFirstFilePath(), nullptr);
            ASSERT_EQ(listing->GetNextFilePath(), nullptr);
            const size_t room = FreeDescriptorsBelow(fdLimit);
            std::vector<SkarvelFileHandle> handles;
            while (SkarvelFileHandle handle = parser->OpenFile(log.c_str())) {
                handles.push_back(handle);
                ASSERT_LE(handles.size(), room);
            }
            EXPECT_EQ(handles.size(), room);

            // What needs no new descriptor goes on; what needs one fails and keeps nothing.
            EXPECT_EQ(FirstTagName(parser, handles.front()), "One");
            EXPECT_EQ(parser->OpenFile(log.c_str()), nullptr);
            EXPECT_EQ(listing->GetFirstFilePath(), nullptr);
            EXPECT_EQ(parser->UpdateDeviceTagIDTableParser(U16(dir / "TagNameIDTable.csv").c_str()),
                      SKARVEL_E_FAIL);
            EXPECT_EQ(TextView(parser->GetTableReleaseDate()), u"2016-05-20");
            EXPECT_EQ(FirstTagName(parser, handles.back()), "One");
            EXPECT_EQ(FreeDescriptorsBelow(fdLimit), 0u);

            // One file closed makes room for one more.
            EXPECT_EQ(parser->CloseFile(handles.back()), SKARVEL_OK);
            handles.back() = parser->OpenFile(log.c_str());
            ASSERT_NE(handles.back(), nullptr);
            EXPECT_EQ(FirstTagName(parser, handles.back()), "One");

            for (SkarvelFileHandle handle : handles) EXPECT_EQ(parser->CloseFile(handle), SKARVEL_OK);
            EXPECT_EQ(OpenDescriptorCount(), baseline);
            EXPECT_EQ(parser->IsDeviceIDTableReady(), 0);
            EXPECT_EQ(parser->UpdateDeviceTagIDTableParser(U16(dir / "TagNameIDTable.csv").c_str()), 0);
            EXPECT_EQ(parser->IsDeviceIDTableReady(), 1);
            const char16_t* listed = listing->GetFirstFilePath();
            ASSERT_NE(listed, nullptr);
            EXPECT_EQ(std::u16string(listed), log);
        }
        DestroySkarvelMgr();
        EXPECT_EQ(OpenDescriptorCount(), baseline);
    }));
}

// A table of a million entries: far more memory than the child is left.
std::string HugeTable() {
    std::string table = "2017-01-01\n";
    table.reserve(30 << 20);
    for (int i = 0; i < 1000000; ++i) {
        const std::string id = std::to_string(i);
        table.append(id).append(",Tag name number ").append(id).push_back('\n');
    }
    return table;
}

TEST(ResourceExhaustion, MemoryRunningOutWhileATableLoadsReachesTheHostAsBadAlloc) {
    if (skarvel::test::BuiltWithAddressSanitizer())
        GTEST_SKIP() << "a limit on the address space does not work under AddressSanitizer";
    TempDir dir;
    WriteFile(dir / "TagNameIDTable.csv", "2016-05-20\n1,One\n");
    WriteFile(dir / "log.csv", kLog);
    WriteFile(dir / "huge.csv", HugeTable());
    const std::u16string huge = U16(dir / "huge.csv");
    ExpectPassedInChild(RunInChild([&] {
        const int descriptorsBefore = OpenDescriptorCount();
        // The allocations alive after each round: the first may set up what the
        // process keeps for good, later ones add nothing.
        long liveAfter[3];
        for (long& live : liveAfter) {
            CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(U16(dir.path()).c_str());
            SkarvelFileHandle handle = parser->OpenFile(U16(dir / "log.csv").c_str());
            ASSERT_EQ(FirstTagName(parser, handle), "One");

            // 8 MiB more address space than now: room to start, not to finish.
            rlimit saved;
            ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
            const rlimit limit = {skarvel::test::AddressSpaceBytes() + (8 << 20), saved.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
            bool badAlloc = false;
            try {
                parser->UpdateDeviceTagIDTableParser(huge.c_str());
            } catch (const std::bad_alloc&) {
                badAlloc = true;
            }
            ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
            EXPECT_TRUE(badAlloc);

            // The table was not loaded, so the next record loads the folder's own again.
            EXPECT_EQ(parser->IsDeviceIDTableReady(), 0);
            EXPECT_EQ(FirstTagName(parser, handle), "One");
            EXPECT_EQ(parser->IsDeviceIDTableReady(), 1);
            EXPECT_EQ(parser->CloseFile(handle), SKARVEL_OK);
            DestroySkarvelMgr();
            EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
            live = skarvel::test::LiveAllocations();
        }
        EXPECT_EQ(liveAfter[2], liveAfter[1]) << "each failed load leaves allocations behind";
    }));
}

// More than one copy block, and not a multiple of it.
std::string LargeLog() {
    std::string log = "title\n2016-05-20\nTime,Tag,Value\n";
    for (int i = 0; log.size() < 700 * 1000; ++i) log += std::to_string(i) + ",1,value\n";
    return log;
}

// The checks of a move into a save folder that could not take the whole file.
void ExpectNothingMoved(const std::string& save, const std::string& source, const std::string& content) {
    CSkarvelMgr* manager = CreateSkarvelMgr();
    EXPECT_EQ(TextView(manager->CreateLogFileByTimeStamp(U16(save).c_str(), U16(source).c_str(), 0, 3600)),
              u"");
    EXPECT_EQ(TextView(manager->CreateIDTableFileNamePath(U16(save).c_str(), U16(source).c_str())), u"");
    DestroySkarvelMgr();
    EXPECT_EQ(ReadFile(source), content);
    EXPECT_EQ(ListFolder(save), Names{});
}

bool OnOneFileSystem(const std::string& a, const std::string& b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

TEST(ResourceExhaustion, AMoveStoppedByTheFileSizeLimitLeavesTheSourceAndNoPartialTarget) {
    TempDir onTmpfs("/dev/shm");
    TempDir onBuild(SKARVEL_BUILD_DIR);
    if (OnOneFileSystem(onTmpfs.path(), onBuild.path()))
        GTEST_SKIP() << "/dev/shm and the build folder are one file system here";
    const std::string content = LargeLog();
    WriteFile(onTmpfs / "current.csv", content);
    ExpectPassedInChild(RunInChild([&] {
        // Past the limit a write fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {100 * 1000, 100 * 1000};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        ExpectNothingMoved(onBuild.path(), onTmpfs / "current.csv", content);
    }));
    EXPECT_EQ(ReadFile(onTmpfs / "current.csv"), content);
    EXPECT_EQ(ListFolder(onBuild.path()), Names{});
}

TEST(ResourceExhaustion, AMoveOntoAFullFileSystemLeavesTheSourceAndNoPartialTarget) {
    TempDir dir(SKARVEL_BUILD_DIR);
    const std::string full = dir / "full";
    mkdir(full.c_str(), 0777);
    const std::string content = LargeLog();
    WriteFile(dir / "current.csv", content);
    ExpectPassedInChild(RunInChild([&] {
        // A small file system of the child's own, in a mount namespace of its own.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("skarvel-test", full.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
        ExpectNothingMoved(full, dir / "current.csv", content);
        umount(full.c_str());
    }));
    EXPECT_EQ(ReadFile(dir / "current.csv"), content);
    EXPECT_EQ(ListFolder(full), Names{});
}

}  // namespace
