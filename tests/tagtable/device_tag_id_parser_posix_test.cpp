// The tag table on POSIX: a table the user may not read.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "skarvel.h"
#include "support/test_support.h"
#include "tagtable/device_tag_id_parser.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

constexpr int32_t kFail = SKARVEL_E_FAIL;

TEST(CDeviceTagIDParser, UnreadableTableFails) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: a file without read permission stays readable";
    TempDir dir;
    test::WriteFile(dir / "t.csv", "d\n");
    chmod((dir / "t.csv").c_str(), 0);
    CDeviceTagIDParser table(CString(U16(dir.path())));
    EXPECT_EQ(table.UpdateIDTableMap(U16(dir / "t.csv")), kFail);
}

// Root ignores file modes, so the check runs in a forked child that has given up root.
TEST(CDeviceTagIDParser, UnreadableTableFailsForAnUnprivilegedUser) {
    if (geteuid() != 0) GTEST_SKIP() << "covered by UnreadableTableFails";
    TempDir dir;
    test::WriteFile(dir / "t.csv", "d\n");
    chmod((dir / "t.csv").c_str(), 0);
    // Lets the child's new user enter the folder, so that only the file's own mode stands in the
    // way.
    chmod(dir.path().c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: after setuid the process may no longer change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        CDeviceTagIDParser table(CString(U16(dir.path())));
        // _exit skips destructors, so the child leaves the folder for the parent to remove. Status
        // 0 means both checks held, 1 that one did not, 2 that root could not be dropped.
        _exit(table.UpdateIDTableMap(U16(dir / "t.csv")) == kFail && table.IsIDTableParserReady() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace skarvel
