// Drives the built library the way a host does: dlopen, dlsym, interfaces only.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "skarvel.h"

namespace {

using CreateFn = CSkarvelMgr* (*)();
using DestroyFn = void (*)();

// Turns each byte into one unit, which is right for ASCII only; the paths made here contain
// nothing else.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class Host : public ::testing::Test {
protected:
    // Each test gets its own temporary folder and loads the library itself. A failed ASSERT leaves
    // the later members null or empty, and TearDown still runs.
    void SetUp() override {
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so the entry points are
        // reached through dlsym alone.
        m_library = dlopen(SKARVEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_create = reinterpret_cast<CreateFn>(dlsym(m_library, "CreateSkarvelMgr"));
        m_destroy = reinterpret_cast<DestroyFn>(dlsym(m_library, "DestroySkarvelMgr"));
        ASSERT_NE(m_create, nullptr);
        ASSERT_NE(m_destroy, nullptr);
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char pattern[] = "/tmp/skarvel-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        // The manager must go before dlclose unloads the code that destroys it.
        if (m_destroy) m_destroy();
        if (m_library) dlclose(m_library);
        // Empty until mkdtemp has succeeded, so the command never runs without a folder of ours.
        if (!m_folder.empty()) {
            const std::string command = "rm -rf '" + m_folder + "'";
            EXPECT_EQ(system(command.c_str()), 0);
        }
    }
    void Write(const std::string& name, const std::string& content) {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the library looks for it.
        std::ofstream(m_folder + "/" + name, std::ios::binary) << content;
    }

    void* m_library = nullptr;
    CreateFn m_create = nullptr;
    DestroyFn m_destroy = nullptr;
    std::string m_folder;
};

TEST_F(Host, ManagerParserAndTagTableThroughTheInterfaces) {
    Write("TagNameIDTable.csv", "2016-05-20\n101,Boiler temperature\n");
    CSkarvelMgr* manager = m_create();
    ASSERT_EQ(m_create(), manager);
    const std::u16string folder = Widen(m_folder);
    CSkarvel* parser = manager->AddFileParser(folder.c_str());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(std::u16string(parser->GetFolderPath()), folder);
    // Adding a parser does not load the table; asking for its release date does.
    EXPECT_EQ(parser->IsDeviceIDTableReady(), 0);
    EXPECT_EQ(std::u16string(parser->GetTableReleaseDate()), u"2016-05-20");
    EXPECT_EQ(parser->IsDeviceIDTableReady(), 1);

    const std::u16string log = Widen(m_folder + "/log.csv");
    // No log.csv was written: a handle is given without the file being there.
    SkarvelFileHandle handle = parser->OpenFile(log.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(parser->CloseFile(handle), SKARVEL_OK);
    EXPECT_EQ(parser->CloseFile(handle), SKARVEL_E_HANDLE_NOT_OPEN);

    const std::u16string missing = Widen(m_folder + "/none/t.csv");
    EXPECT_EQ(parser->UpdateDeviceTagIDTableParser(missing.c_str()), SKARVEL_E_FAIL);
    EXPECT_EQ(parser->IsDeviceIDTableReady(), 0);
    EXPECT_EQ(manager->RemoveFileParser(parser), SKARVEL_OK);
    EXPECT_EQ(manager->RemoveFileParser(parser), SKARVEL_E_PARSER_NOT_REGISTERED);
}

TEST_F(Host, DestroyReleasesEverythingAndANewManagerStartsEmpty) {
    CSkarvelMgr* manager = m_create();
    const std::u16string folder = Widen(m_folder);
    CSkarvel* parser = manager->AddFileParser(folder.c_str());
    const std::u16string log = Widen(m_folder + "/log.csv");
    // Left open on purpose, so that destroying the manager has a parser and a file to release.
    ASSERT_NE(parser->OpenFile(log.c_str()), nullptr);
    m_destroy();
    m_destroy();
    CSkarvelMgr* again = m_create();
    ASSERT_NE(again, nullptr);
    // The new manager knows no parser: removing the old pointer is refused.
    EXPECT_EQ(again->RemoveFileParser(parser), SKARVEL_E_PARSER_NOT_REGISTERED);
}

TEST_F(Host, ListsLogFilesByTimeAndReadsTheRangeOfAName) {
    Write("2016-06-02-09-00-00_2016-06-02-10-00-00.csv", "");
    Write("2016-06-02-11-00-00_2016-06-02-12-00-00.csv", "");
    Write("TagNameIDTable.csv", "");
    // The widened path dies with this statement, so the parser must keep its own copy for the
    // paths it lists later.
    CSkarvel* parser = m_create()->AddFileParser(Widen(m_folder).c_str());
    TimeInterval window{};
    // The third number is the weekday, left at 0, and the fourth is the day.
    window.stBegin = {2016, 6, 0, 2, 9, 30, 0, 0};
    window.stEnd = {2016, 6, 0, 2, 10, 0, 0, 0};
    CEnumLogFile* enumerator = parser->CreateEnumLogFile(window);
    ASSERT_NE(enumerator, nullptr);
    const char16_t* path = enumerator->GetFirstFilePath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), Widen(m_folder + "/2016-06-02-09-00-00_2016-06-02-10-00-00.csv"));
    // The second log begins at 11:00, an hour after the window ends, and the tag table has no time
    // range in its name.
    EXPECT_EQ(enumerator->GetNextFilePath(), nullptr);
    EXPECT_EQ(parser->DestroyEnumLogFile(enumerator), SKARVEL_OK);
    EXPECT_EQ(parser->DestroyEnumLogFile(enumerator), SKARVEL_E_ENUM_NOT_REGISTERED);
    EXPECT_EQ(parser->CreateEnumLogFile({window.stEnd, window.stBegin}), nullptr);

    const TimeInterval range = parser->GetFileTimeInterval(u"2016-06-02-09-00-00_2016-06-02-10-00-00.csv");
    EXPECT_EQ(range.stBegin.wHour, 9);
    // Filled in by the library: 2016-06-02 was a Thursday, day 4 counted from Sunday as 0.
    EXPECT_EQ(range.stBegin.wDayOfWeek, 4);
    EXPECT_EQ(range.stEnd.wHour, 10);
}

}  // namespace
