// The enumerator on Windows: names in the system's UTF-16 beyond ASCII, and a
// folder past MAX_PATH, which Windows reaches in the "\\?\" form.
#include <gtest/gtest.h>

#include <string>

#include "enum/enum_log_file_imp.h"
#include "enum/enum_log_file_imp_test.h"
#include "platform/stdio_file.h"
#include "platform/win32/windows_api.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::At;
using test::InFolderOrder;
using test::kHour9;
using test::ListAll;
using test::TempDir;
using test::U16;
using test::Window;

// On Windows char16_t and wchar_t are both 16 bits wide but distinct types, hence the cast. The
// pointer belongs to the string and is valid only while that lives unchanged.
LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

TEST(CEnumLogFileImp, NameBeyondAsciiIsListedAndOpensAgain) {
    TempDir dir;
    // The literal is split before "e" because a hex escape takes in every hex digit that follows
    // it.
    const std::string name = "2016-06-02-09-30-00_2016-06-02-09-40-00_Gr\xC3\xBC\xC3\x9F" "e\xF0\x9F\x98\x80.csv";
    test::WriteFile(dir / name, "data\n");
    CEnumLogFileImp enumerator(CString(U16(dir.path())), Window(At(9), At(10)));
    const auto paths = ListAll(enumerator);
    ASSERT_EQ(paths, InFolderOrder(dir.path(), {name}));
    CStdioFile file;
    ASSERT_TRUE(file.Open(paths[0]));
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line.View(), u"data");
}

TEST(CEnumLogFileImp, ListsAFolderPastMaxPathGivenInTheExtendedForm) {
    TempDir dir;
    // The prefix lifts the MAX_PATH limit but also turns off path normalisation, so the parts
    // added below use backslashes.
    const std::u16string base = u"\\\\?\\" + U16(dir.path());
    std::u16string folder = base;
    // Each pass adds 201 characters, a backslash and a 200-character name, so the final length is
    // between 1000 and 1200.
    while (folder.size() < 1000) {
        folder += u"\\" + std::u16string(200, u'd');
        ASSERT_TRUE(CreateDirectoryW(Wide(folder), nullptr)) << GetLastError();
    }
    const std::u16string log = folder + u"\\" + U16(kHour9);
    const HANDLE created = CreateFileW(Wide(log), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE) << GetLastError();
    // Opened with share mode 0, the handle would block the Open below if it stayed open.
    CloseHandle(created);

    CEnumLogFileImp enumerator(CString(folder), Window(At(9), At(10)));
    const auto paths = ListAll(enumerator);
    ASSERT_EQ(paths, std::vector<std::u16string>{log});
    {
        // The inner block ends the file object's life before the log is deleted.
        CStdioFile file;
        EXPECT_TRUE(file.Open(paths[0]));
    }
    // Removed here: the temporary folder's own clean-up takes the short form.
    EXPECT_TRUE(DeleteFileW(Wide(log)));
    // Works from the innermost folder outwards, since RemoveDirectoryW takes only empty ones, and
    // stops at the temporary folder itself.
    for (; folder.size() > base.size(); folder.resize(folder.rfind(u'\\')))
        EXPECT_TRUE(RemoveDirectoryW(Wide(folder))) << GetLastError();
}

}  // namespace
}  // namespace skarvel
