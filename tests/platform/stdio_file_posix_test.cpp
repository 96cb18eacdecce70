// The text file on POSIX: descriptors, the host's handle, and the open's two tries.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix/syscalls.h"
#include "platform/stdio_file.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

TEST(CStdioFile, HandleIsNeverNullEvenForDescriptorZero) {
    TempDir dir;
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    close(0);
    CStdioFile file;
    const bool opened = file.Open(U16(dir / "f"));
    void* handle = file.GetHandle();
    file.Close();
    dup2(savedStdin, 0);
    close(savedStdin);
    ASSERT_TRUE(opened);
    EXPECT_NE(handle, nullptr);
}

// The open as another program would see it: the file is missing at the first
// try and created by someone else before the library creates it.
int g_opens = 0;
std::string g_createdMeanwhile;

int OpenAfterAnotherCreates(const char* path, int flags, mode_t mode) {
    if (++g_opens == 1) {
        test::WriteFile(g_createdMeanwhile, "theirs\n");
        errno = ENOENT;
        return -1;
    }
    return os::sys::Real().open(path, flags, mode);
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
    ByteView line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "theirs");
    EXPECT_EQ(g_opens, 3);  // missing, then exists, then opened as it is
}

}  // namespace
}  // namespace skarvel
