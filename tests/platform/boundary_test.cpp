// The operations of the three interfaces under the faults of the system: memory
// running out at each of an operation's allocations in turn, and reads failing.
// Where exceptions may not reach the host (Windows) each operation returns its
// failure value; elsewhere the exception reaches the caller. Either way the
// object gives the right result once the fault is gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <system_error>

#include "platform/boundary.h"
#include "skarvel.h"
#include "support/test_support.h"

namespace {

using skarvel::kExceptionsReachHost;
using skarvel::test::FailingAllocations;
using skarvel::test::FailingReads;
using skarvel::test::FileExists;
using skarvel::test::Join;
using skarvel::test::MakeDir;
using skarvel::test::TempDir;
using skarvel::test::U16;
using skarvel::test::U8;
using skarvel::test::WriteFile;

// A tag ID beyond ASCII and longer than a short text, so that looking it up
// takes an allocation.
const std::string kSteamID = "Dampf-\xC3\x9C-01";
const std::string kTable = "2016-06-01\n101,Boiler temperature\n" + kSteamID + ",Steam flow\n";
const std::string kLog = "title\n2016-06-01\nTime,TagID,Value\n5759F7AC,101,74.8\n575B5480," + kSteamID + ",3.05\n";
const std::string kFirstRecord = "2016/06/09 23:11:40|Boiler temperature|74.8";
const std::string kSecondRecord = "2016/06/11 00:00:00|Steam flow|3.05";
const char kLogA[] = "2016-06-09-06-00-00_2016-06-09-12-00-00.csv";
const char kLogB[] = "2016-06-09-09-00-00_2016-06-09-10-00-00.csv";

std::string Text(const char16_t* text) { return text == nullptr ? "null" : "\"" + U8(text) + "\""; }

std::string Record(int32_t rc, const FileContent& record) {
    if (rc != SKARVEL_OK) return "rc " + std::to_string(rc);
    return U8(record.szTime) + "|" + U8(record.szTagName) + "|" + U8(record.szValue);
}

std::string Stamps(const SkarvelSystemTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u (%u) %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
                  t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

// One operation: call makes it and keeps its raw result (allocating nothing
// of its own, since it runs under the fault); result tells that result
// afterwards. failure is what it returns under a fault where exceptions stay
// inside, good what it returns without one.
struct Operation {
    const char* name;
    std::function<void()> call;
    std::function<std::string()> result;
    std::string failure;
    std::string good;
    std::function<void()> setup = [] {};  // made before each call, without a fault
};

// Fails the call's first allocation, then its second, and so on, until it runs
// through and gives the good result.
void ExpectEachAllocationFailure(const Operation& op) {
    SCOPED_TRACE(op.name);
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 100000) << "the operation never ran through";
        op.setup();
        bool failed = false, badAlloc = false, other = false;
        {
            FailingAllocations failing(allowed);
            try {
                op.call();
            } catch (const std::bad_alloc&) {
                badAlloc = true;
            } catch (...) {
                other = true;
            }
            failed = failing.Failed();
        }
        EXPECT_FALSE(other) << "allocation " << allowed;
        if (!failed) {
            EXPECT_FALSE(badAlloc);
            EXPECT_EQ(op.result(), op.good) << "after " << allowed << " failed allocations";
            return;
        }
        if (kExceptionsReachHost) {
            EXPECT_TRUE(badAlloc) << "allocation " << allowed;
        } else {
            EXPECT_FALSE(badAlloc) << "allocation " << allowed;
            EXPECT_EQ(op.result(), op.failure) << "allocation " << allowed;
        }
    }
}

// Fails every read of a file during the call, then makes it again without the fault.
void ExpectReadFailure(const Operation& op) {
    SCOPED_TRACE(op.name);
    op.setup();
    bool systemError = false;
    {
        FailingReads failing;
        try {
            op.call();
        } catch (const std::system_error&) {
            systemError = true;
        }
    }
    EXPECT_EQ(systemError, kExceptionsReachHost);
    if (!kExceptionsReachHost) {
        EXPECT_EQ(op.result(), op.failure);
    }
    op.setup();
    op.call();
    EXPECT_EQ(op.result(), op.good);
}

class Boundary : public testing::Test {
protected:
    Boundary() {
        WriteFile(dir / "TagNameIDTable.csv", kTable);
        WriteFile(dir / kLogA, kLog);
        WriteFile(dir / kLogB, kLog);
        WriteFile(dir / "other-table.csv", "2016-05-20\n101,Kesseltemperatur\n");
        DestroySkarvelMgr();
    }
    ~Boundary() override { DestroySkarvelMgr(); }

    CSkarvel* Parser() { return CreateSkarvelMgr()->AddFileParser(folder.c_str()); }

    TempDir dir;
    const std::u16string folder = U16(dir.path());
    // A table that cannot be opened (its folder is missing): loading it unloads the table.
    const std::u16string unopenable = U16(Join(dir / "none", "table.csv"));
    const TimeInterval window = {{2016, 6, 0, 9, 9, 30, 0, 0}, {2016, 6, 0, 9, 9, 45, 0, 0}};
};

TEST_F(Boundary, TheManagerAndItsMovesUnderEachFailedAllocation) {
    CSkarvelMgr* manager = nullptr;
    ExpectEachAllocationFailure({"CreateSkarvelMgr", [&] { manager = CreateSkarvelMgr(); },
                                 [&] { return std::string(manager ? "manager" : "null"); }, "null", "manager"});
    ASSERT_NE(manager, nullptr);

    CSkarvel* parser = nullptr;
    ExpectEachAllocationFailure({"AddFileParser", [&] { parser = manager->AddFileParser(folder.c_str()); },
                                 [&] { return std::string(parser ? "parser" : "null"); }, "null", "parser"});
    EXPECT_EQ(manager->AddFileParser(folder.c_str()), parser);
    EXPECT_EQ(manager->RemoveFileParser(parser), SKARVEL_OK);

    const std::string save = dir / "save";
    MakeDir(save);
    const std::u16string saveFolder = U16(save);
    const std::string current = dir / "current.csv";
    const std::string table = dir / "new-table.csv";
    WriteFile(current, kLog);
    WriteFile(table, kTable);
    const std::u16string currentPath = U16(current), tablePath = U16(table);
    const char16_t* moved = nullptr;
    // The source stays where it was until the move is made.
    auto movedFrom = [&](const std::string& source) {
        return Text(moved) + (FileExists(source) ? " source kept" : " source gone");
    };
    ExpectEachAllocationFailure(
        {"CreateLogFileByTimeStamp",
         [&] { moved = manager->CreateLogFileByTimeStamp(saveFolder.c_str(), currentPath.c_str(), 1465430400, 1465434000); },
         [&] { return movedFrom(current); }, "\"\" source kept",
         "\"" + Join(save, "2016-06-09-00-00-00_2016-06-09-01-00-00.csv") + "\" source gone"});
    ExpectEachAllocationFailure(
        {"CreateIDTableFileNamePath",
         [&] { moved = manager->CreateIDTableFileNamePath(saveFolder.c_str(), tablePath.c_str()); },
         [&] { return movedFrom(table); }, "\"\" source kept", "\"" + Join(save, "TagNameIDTable.csv") + "\" source gone"});
}

TEST_F(Boundary, TheParserAndItsEnumeratorUnderEachFailedAllocation) {
    CSkarvel* parser = Parser();
    CEnumLogFile* listing = nullptr;
    ExpectEachAllocationFailure({"CreateEnumLogFile", [&] { listing = parser->CreateEnumLogFile(window); },
                                 [&] { return std::string(listing ? "enumerator" : "null"); }, "null", "enumerator"});
    ASSERT_NE(listing, nullptr);

    // The two files in the window come in the order the file system gives.
    const std::string pathA = Join(dir.path(), kLogA), pathB = Join(dir.path(), kLogB);
    const char16_t* path = nullptr;
    std::string first;
    auto listed = [&](const std::string& expected) { return Text(path) == "\"" + expected + "\"" ? "listed" : Text(path); };
    ExpectEachAllocationFailure({"GetFirstFilePath", [&] { path = listing->GetFirstFilePath(); },
                                 [&] {
                                     first = path ? U8(path) : "";
                                     return listed(first == pathB ? pathB : pathA);
                                 },
                                 "null", "listed"});
    ExpectEachAllocationFailure({"GetNextFilePath", [&] { path = listing->GetNextFilePath(); },
                                 [&] { return listed(first == pathA ? pathB : pathA); }, "null", "listed",
                                 [&] { first = U8(listing->GetFirstFilePath()); }});
    EXPECT_EQ(listing->GetNextFilePath(), nullptr);
    EXPECT_EQ(parser->DestroyEnumLogFile(listing), SKARVEL_OK);

    TimeInterval range{};
    const std::u16string name = U16(kLogA);
    ExpectEachAllocationFailure({"GetFileTimeInterval", [&] { range = parser->GetFileTimeInterval(name.c_str()); },
                                 [&] { return Stamps(range.stBegin) + " " + Stamps(range.stEnd); },
                                 "0000-00-00 (0) 00:00:00.000 0000-00-00 (0) 00:00:00.000",
                                 "2016-06-09 (4) 06:00:00.000 2016-06-09 (4) 12:00:00.000"});
}

TEST_F(Boundary, RecordsAndTheTagTableUnderEachFailedAllocation) {
    CSkarvel* parser = Parser();
    const std::u16string log = U16(dir / kLogA);
    SkarvelFileHandle handle = nullptr;
    // OpenFile keeps every exception from the host on every system.
    Operation open{"OpenFile", [&] { handle = parser->OpenFile(log.c_str()); },
                   [&] { return std::string(handle ? "handle" : "null"); }, "null", "handle"};
    for (long allowed = 0; !handle; ++allowed) {
        ASSERT_LT(allowed, 100000);
        FailingAllocations failing(allowed);
        EXPECT_NO_THROW(open.call());
    }
    EXPECT_EQ(open.result(), open.good);

    FileContent record;
    int32_t rc = 0;
    auto recordRead = [&] { return Record(rc, record); };
    const std::string failed = "rc " + std::to_string(SKARVEL_E_FAIL);
    // The table is not loaded yet: the first record loads it.
    ExpectEachAllocationFailure({"GetFirstRecord", [&] { rc = parser->GetFirstRecord(handle, record); }, recordRead,
                                 failed, kFirstRecord});
    // The table unloaded again, so that the next record loads it too.
    auto unloadTable = [&] {
        ASSERT_EQ(parser->GetFirstRecord(handle, record), SKARVEL_OK);
        ASSERT_EQ(parser->UpdateDeviceTagIDTableParser(unopenable.c_str()), SKARVEL_E_FAIL);
    };
    ExpectEachAllocationFailure({"GetNextRecord", [&] { rc = parser->GetNextRecord(handle, record); }, recordRead,
                                 failed, kSecondRecord, unloadTable});

    // A failed load leaves the date of the last table loaded whole.
    const char16_t* date = nullptr;
    ExpectEachAllocationFailure({"GetTableReleaseDate", [&] { date = parser->GetTableReleaseDate(); },
                                 [&] { return Text(date); }, "\"2016-06-01\"", "\"2016-07-01\"", [&] {
                                     WriteFile(dir / "TagNameIDTable.csv", "2016-07-01\n101,Boiler temperature\n");
                                     parser->UpdateDeviceTagIDTableParser(unopenable.c_str());
                                 }});
    const std::u16string other = U16(dir / "other-table.csv");
    ExpectEachAllocationFailure(
        {"UpdateDeviceTagIDTableParser", [&] { rc = parser->UpdateDeviceTagIDTableParser(other.c_str()); },
         [&] { return std::to_string(rc) + " ready " + std::to_string(parser->IsDeviceIDTableReady()); },
         std::to_string(SKARVEL_E_FAIL) + " ready 0", "0 ready 1"});
    EXPECT_EQ(std::u16string(parser->GetTableReleaseDate()), u"2016-05-20");
    EXPECT_EQ(parser->CloseFile(handle), SKARVEL_OK);
}

TEST_F(Boundary, RecordsAndTheTagTableWhenReadsFail) {
    CSkarvel* parser = Parser();
    const std::u16string log = U16(dir / kLogA);
    const SkarvelFileHandle handle = parser->OpenFile(log.c_str());
    ASSERT_NE(handle, nullptr);
    FileContent record;
    int32_t rc = 0;
    auto recordRead = [&] { return Record(rc, record); };
    const std::string failed = "rc " + std::to_string(SKARVEL_E_FAIL);
    ExpectReadFailure({"GetFirstRecord", [&] { rc = parser->GetFirstRecord(handle, record); }, recordRead, failed,
                       kFirstRecord});
    ExpectReadFailure({"GetNextRecord", [&] { rc = parser->GetNextRecord(handle, record); }, recordRead, failed,
                       kSecondRecord, [&] {
                           ASSERT_EQ(parser->GetFirstRecord(handle, record), SKARVEL_OK);
                           ASSERT_EQ(parser->UpdateDeviceTagIDTableParser(unopenable.c_str()), SKARVEL_E_FAIL);
                       }});
    const char16_t* date = nullptr;
    ExpectReadFailure({"GetTableReleaseDate", [&] { date = parser->GetTableReleaseDate(); }, [&] { return Text(date); },
                       "\"2016-06-01\"", "\"2016-07-01\"", [&] {
                           WriteFile(dir / "TagNameIDTable.csv", "2016-07-01\n101,Boiler temperature\n");
                           parser->UpdateDeviceTagIDTableParser(unopenable.c_str());
                       }});
    const std::u16string other = U16(dir / "other-table.csv");
    ExpectReadFailure({"UpdateDeviceTagIDTableParser", [&] { rc = parser->UpdateDeviceTagIDTableParser(other.c_str()); },
                       [&] { return std::to_string(rc) + " ready " + std::to_string(parser->IsDeviceIDTableReady()); },
                       std::to_string(SKARVEL_E_FAIL) + " ready 0", "0 ready 1"});
    EXPECT_EQ(parser->CloseFile(handle), SKARVEL_OK);
}

}  // namespace
