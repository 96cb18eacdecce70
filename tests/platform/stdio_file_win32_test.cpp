// The text file on Windows: the host's handle is the system's HANDLE, and a file
// open for reading may be appended to but, as Windows users expect of a file in
// use, not removed or renamed until it is closed.
#include <gtest/gtest.h>

#include "platform/stdio_file.h"
#include "platform/win32/syscalls.h"
#include "platform/win32/windows_api.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

TEST(CStdioFile, HandleIsTheSystemsFileHandle) {
    TempDir dir;
    test::WriteFile(dir / "f", "abc\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(static_cast<HANDLE>(file.GetHandle()), &size));
    EXPECT_EQ(size.QuadPart, 4);
}

TEST(CStdioFile, FileInUseCanGrowButNotBeRemovedOrRenamed) {
    TempDir dir;
    const std::u16string path = U16(dir / "log.csv"), renamed = U16(dir / "moved.csv");
    test::WriteFile(dir / "log.csv", "one\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path));

    const HANDLE writer = CreateFileW(Wide(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writer, "two\n", 4, &written, nullptr));
    CloseHandle(writer);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line.View(), u"two");

    EXPECT_FALSE(DeleteFileW(Wide(path)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExW(Wide(path), Wide(renamed), MOVEFILE_REPLACE_EXISTING));
    file.Close();
    EXPECT_TRUE(MoveFileExW(Wide(path), Wide(renamed), MOVEFILE_REPLACE_EXISTING));
}

// The open as another program would see it: the file is missing at the first
// try and created by someone else before the library creates it.
int g_opens = 0;
std::string g_createdMeanwhile;

HANDLE WINAPI OpenAfterAnotherCreates(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                      DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (++g_opens == 1) {
        test::WriteFile(g_createdMeanwhile, "theirs\n");
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return os::sys::Real().open(path, access, share, security, disposition, flags, templateFile);
}

TEST(CStdioFile, AFileCreatedByAnotherBetweenTheTriesIsOpened) {
    TempDir dir;
    g_createdMeanwhile = dir / "f.csv";
    g_opens = 0;
    os::sys::Table().open = OpenAfterAnotherCreates;
    CStdioFile file;
    const bool opened = file.Open(U16(g_createdMeanwhile));
    os::sys::Table().open = os::sys::Real().open;
    ASSERT_TRUE(opened);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line.View(), u"theirs");
    EXPECT_EQ(g_opens, 3);  // missing, then exists, then opened as it is
}

}  // namespace
}  // namespace skarvel
