// Many objects alive at once, made and destroyed round after round through the
// host's interfaces: after the first rounds, memory and descriptors stay flat.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "skarvel.h"
#include "support/test_support.h"

namespace {

using skarvel::test::ExpectPassedInChild;
using skarvel::test::RunInChild;
using skarvel::test::TempDir;
using skarvel::test::U16;
using skarvel::test::WriteFile;

// The sanitizers make every call several times slower: fewer rounds there.
int Rounds(int plain, int sanitized) { return skarvel::test::BuiltWithAddressSanitizer() ? sanitized : plain; }

struct Usage {
    long allocations;
    size_t heapFromSystem;
    int descriptors;
};

Usage Now() {
    const struct mallinfo2 heap = mallinfo2();
    return {skarvel::test::LiveAllocations(), heap.arena + heap.hblkhd, skarvel::test::OpenDescriptorCount()};
}

// Runs round rounds times and compares what the process uses after the first
// tenth of them with what it uses after the last: the first rounds may grow
// what the process keeps for reuse, later ones may not.
void ExpectFlatOver(int rounds, const std::function<void(int)>& round) {
    const int warmUp = std::max(1, rounds / 10);
    int i = 0;
    for (; i < warmUp; ++i) round(i);
    const Usage first = Now();
    for (; i < rounds && !testing::Test::HasFailure(); ++i) round(i);
    const Usage last = Now();
    EXPECT_EQ(last.descriptors, first.descriptors);
    EXPECT_LE(last.allocations, first.allocations) << "blocks of memory kept";
    // Memory that the heap took from the system and did not give back; the
    // sanitizer's heap is its own and keeps freed memory in quarantine.
    if (!skarvel::test::BuiltWithAddressSanitizer()) {
        EXPECT_LE(last.heapFromSystem, first.heapFromSystem + (4 << 20)) << "heap bytes from the system";
    }
}

// Allows this (child) process descriptors open files; false when it may not.
bool AllowOpenDescriptors(rlim_t descriptors) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= descriptors) return true;
    limit.rlim_cur = descriptors;
    limit.rlim_max = std::max(limit.rlim_max, descriptors);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

const std::string kLog = "title\n2016-05-20\nTime,Tag,Value\n5759F7AC,1,23.5\n";

TEST(Load, TenThousandFilesOpenAtOnceInOneParser) {
    constexpr int kFiles = 10000;
    TempDir dir;
    WriteFile(dir / "TagNameIDTable.csv", "2016-05-20\n1,One\n");
    std::vector<std::u16string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(U16(dir / (std::to_string(i) + ".csv")));
        WriteFile(dir / (std::to_string(i) + ".csv"), kLog);
    }
    ExpectPassedInChild(RunInChild([&] {
        if (!AllowOpenDescriptors(kFiles + 100)) GTEST_SKIP() << "cannot have " << kFiles << " files open here";
        CSkarvelMgr* manager = CreateSkarvelMgr();
        ExpectFlatOver(Rounds(10, 4), [&](int round) {
            CSkarvel* parser = manager->AddFileParser(U16(dir.path()).c_str());
            std::vector<SkarvelFileHandle> handles;
            for (const auto& path : paths) {
                handles.push_back(parser->OpenFile(path.c_str()));
                ASSERT_NE(handles.back(), nullptr);
            }
            if (round == 0) {
                EXPECT_EQ(std::set<SkarvelFileHandle>(handles.begin(), handles.end()).size(), size_t{kFiles});
            }
            FileContent record;
            for (int i = 0; i < kFiles; i += 97) {
                ASSERT_EQ(parser->GetFirstRecord(handles[i], record), SKARVEL_OK);
                ASSERT_EQ(std::u16string(record.szValue), u"23.5");
            }
            // Every other round every tenth file is closed by its handle first;
            // the parser closes the others with itself.
            if (round % 2 == 1) {
                for (int i = 0; i < kFiles; i += 10) ASSERT_EQ(parser->CloseFile(handles[i]), SKARVEL_OK);
            }
            ASSERT_EQ(manager->RemoveFileParser(parser), SKARVEL_OK);
        });
        DestroySkarvelMgr();
    }));
}

TEST(Load, AThousandParsersInOneManager) {
    constexpr int kParsers = 1000;
    TempDir dir;
    // Short folder texts relative to the child's working folder, so that the
    // rounds spend their time on parsers rather than on comparing long paths.
    std::vector<std::u16string> folders;
    for (int i = 0; i < kParsers; ++i) {
        const std::string folder = "u" + std::to_string(i);
        mkdir((dir / folder).c_str(), 0777);
        WriteFile(dir / folder + "/TagNameIDTable.csv", "2016-05-20\n1,One\n");
        folders.push_back(U16(folder));
    }
    ExpectPassedInChild(RunInChild([&] {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        CSkarvelMgr* manager = CreateSkarvelMgr();
        ExpectFlatOver(Rounds(100, 10), [&](int round) {
            std::vector<CSkarvel*> parsers;
            for (const auto& folder : folders) parsers.push_back(manager->AddFileParser(folder.c_str()));
            ASSERT_EQ(manager->AddFileParser(folders.back().c_str()), parsers.back());
            // Every tenth round each parser loads its folder's table as well.
            if (round % 10 == 0) {
                for (CSkarvel* parser : parsers)
                    ASSERT_EQ(std::u16string(parser->GetTableReleaseDate()), u"2016-05-20");
            }
            // Removed oldest first in one round, newest first in the next, and with the manager in a third.
            if (round % 3 == 2) {
                DestroySkarvelMgr();
                manager = CreateSkarvelMgr();
                return;
            }
            if (round % 3 == 1) std::reverse(parsers.begin(), parsers.end());
            for (CSkarvel* parser : parsers) ASSERT_EQ(manager->RemoveFileParser(parser), SKARVEL_OK);
        });
        DestroySkarvelMgr();
    }));
}

TEST(Load, AThousandEnumeratorsAliveAtOnce) {
    constexpr int kEnumerators = 1000;
    TempDir dir;
    for (const char* name : {"2016-06-02-08-00-00_2016-06-02-09-00-00.csv", "2016-06-02-09-00-00_2016-06-02-10-00-00.csv",
                             "2016-06-02-10-00-00_2016-06-02-11-00-00.csv", "TagNameIDTable.csv"})
        WriteFile(dir / name, kLog);
    const TimeInterval window = {{2016, 6, 0, 2, 9, 30, 0, 0}, {2016, 6, 0, 2, 10, 30, 0, 0}};
    ExpectPassedInChild(RunInChild([&] {
        // Each enumerator in the middle of its search holds the folder open.
        if (!AllowOpenDescriptors(kEnumerators + 100))
            GTEST_SKIP() << "cannot have " << kEnumerators << " folders open here";
        CSkarvelMgr* manager = CreateSkarvelMgr();
        CSkarvel* parser = manager->AddFileParser(U16(dir.path()).c_str());
        ExpectFlatOver(Rounds(100, 10), [&](int round) {
            std::vector<CEnumLogFile*> enumerators;
            for (int i = 0; i < kEnumerators; ++i) {
                enumerators.push_back(parser->CreateEnumLogFile(window));
                ASSERT_NE(enumerators.back(), nullptr);
                ASSERT_NE(enumerators.back()->GetFirstFilePath(), nullptr);
            }
            // Destroyed oldest first, newest first, or with their parser.
            if (round % 3 == 2) {
                ASSERT_EQ(manager->RemoveFileParser(parser), SKARVEL_OK);
                parser = manager->AddFileParser(U16(dir.path()).c_str());
                return;
            }
            if (round % 3 == 1) std::reverse(enumerators.begin(), enumerators.end());
            for (CEnumLogFile* enumerator : enumerators) {
                ASSERT_EQ(parser->DestroyEnumLogFile(enumerator), SKARVEL_OK);
            }
        });
        DestroySkarvelMgr();
    }));
}

}  // namespace
