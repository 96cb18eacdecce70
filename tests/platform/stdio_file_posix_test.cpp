// The text file on POSIX: descriptors and the host's handle.
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace skarvel
