// Drives the built library the way a host does: loaded by name at run time
// (dlopen, or LoadLibrary on Windows), entry points looked up, interfaces only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/library.h"
#include "skarvel.h"

namespace {

namespace fs = std::filesystem;

using CreateFn = CSkarvelMgr* (*)();
using DestroyFn = void (*)();

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_library = skarvel::test::LoadHostLibrary(SKARVEL_LIBRARY_PATH, error);
        ASSERT_NE(m_library, nullptr) << error;
        m_create = reinterpret_cast<CreateFn>(skarvel::test::FindEntryPoint(m_library, "CreateSkarvelMgr"));
        m_destroy = reinterpret_cast<DestroyFn>(skarvel::test::FindEntryPoint(m_library, "DestroySkarvelMgr"));
        ASSERT_NE(m_create, nullptr);
        ASSERT_NE(m_destroy, nullptr);
        std::mt19937_64 random(std::random_device{}());
        m_folder = fs::temp_directory_path() / ("skarvel-host-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(m_folder));
    }
    void TearDown() override {
        if (m_destroy) m_destroy();
        if (m_library) skarvel::test::UnloadHostLibrary(m_library);
        if (!m_folder.empty()) {
            std::error_code error;
            fs::remove_all(m_folder, error);
            EXPECT_FALSE(error) << error.message();
        }
    }
    void Write(const std::string& name, const std::string& content) {
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }
    // The platform's path of a name in the folder, as a host passes it.
    std::u16string PathOf(const std::string& name) const { return (m_folder / name).u16string(); }

    void* m_library = nullptr;
    CreateFn m_create = nullptr;
    DestroyFn m_destroy = nullptr;
    fs::path m_folder;
};

TEST_F(Host, ManagerParserAndTagTableThroughTheInterfaces) {
    Write("TagNameIDTable.csv", "2016-05-20\n101,Boiler temperature\n");
    CSkarvelMgr* manager = m_create();
    ASSERT_EQ(m_create(), manager);
    const std::u16string folder = m_folder.u16string();
    CSkarvel* parser = manager->AddFileParser(folder.c_str());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(std::u16string(parser->GetFolderPath()), folder);
    EXPECT_EQ(parser->IsDeviceIDTableReady(), 0);
    EXPECT_EQ(std::u16string(parser->GetTableReleaseDate()), u"2016-05-20");
    EXPECT_EQ(parser->IsDeviceIDTableReady(), 1);

    const std::u16string log = PathOf("log.csv");
    SkarvelFileHandle handle = parser->OpenFile(log.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(parser->CloseFile(handle), SKARVEL_OK);
    EXPECT_EQ(parser->CloseFile(handle), SKARVEL_E_HANDLE_NOT_OPEN);

    const std::u16string missing = PathOf("none") + u"/t.csv";
    EXPECT_EQ(parser->UpdateDeviceTagIDTableParser(missing.c_str()), SKARVEL_E_FAIL);
    EXPECT_EQ(parser->IsDeviceIDTableReady(), 0);
    EXPECT_EQ(manager->RemoveFileParser(parser), SKARVEL_OK);
    EXPECT_EQ(manager->RemoveFileParser(parser), SKARVEL_E_PARSER_NOT_REGISTERED);
}

TEST_F(Host, DestroyReleasesEverythingAndANewManagerStartsEmpty) {
    CSkarvelMgr* manager = m_create();
    const std::u16string folder = m_folder.u16string();
    CSkarvel* parser = manager->AddFileParser(folder.c_str());
    const std::u16string log = PathOf("log.csv");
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
    CSkarvel* parser = m_create()->AddFileParser(m_folder.u16string().c_str());
    TimeInterval window{};
    window.stBegin = {2016, 6, 0, 2, 9, 30, 0, 0};
    window.stEnd = {2016, 6, 0, 2, 10, 0, 0, 0};
    CEnumLogFile* enumerator = parser->CreateEnumLogFile(window);
    ASSERT_NE(enumerator, nullptr);
    const char16_t* path = enumerator->GetFirstFilePath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), PathOf("2016-06-02-09-00-00_2016-06-02-10-00-00.csv"));
    EXPECT_EQ(enumerator->GetNextFilePath(), nullptr);
    EXPECT_EQ(parser->DestroyEnumLogFile(enumerator), SKARVEL_OK);
    EXPECT_EQ(parser->DestroyEnumLogFile(enumerator), SKARVEL_E_ENUM_NOT_REGISTERED);
    EXPECT_EQ(parser->CreateEnumLogFile({window.stEnd, window.stBegin}), nullptr);

    const TimeInterval range = parser->GetFileTimeInterval(u"2016-06-02-09-00-00_2016-06-02-10-00-00.csv");
    EXPECT_EQ(range.stBegin.wHour, 9);
    EXPECT_EQ(range.stBegin.wDayOfWeek, 4);
    EXPECT_EQ(range.stEnd.wHour, 10);
}

}  // namespace
