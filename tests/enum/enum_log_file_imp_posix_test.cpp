// The enumerator on POSIX: names that only POSIX can hold, long paths, and a
// folder the user may not read.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "enum/enum_log_file_imp.h"
#include "enum/enum_log_file_imp_test.h"
#include "platform/stdio_file.h"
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

TEST(CEnumLogFileImp, NamesOnlyPosixCanHoldAreJudgedByTheirText) {
    TempDir dir;
    // Not UTF-8: listed, and its path opens the file again.
    const std::string notUtf8 = "2016-06-02-09-30-00_2016-06-02-09-40-00\xFF\xFE.csv";
    // A colon ends a path's last component too: what follows it, "00.csv", is no
    // log file's name.
    const std::string colon = "2016-06-02 09:00:00_2016-06-02 10:00:00.csv";
    for (const auto& name : {notUtf8, colon}) test::WriteFile(dir / name, "data\n");

    CEnumLogFileImp enumerator(CString(U16(dir.path())), Window(At(9), At(10)));
    const auto paths = ListAll(enumerator);
    ASSERT_EQ(paths, InFolderOrder(dir.path(), {notUtf8}));
    CStdioFile file;
    ASSERT_TRUE(file.Open(paths[0]));
    ByteView line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "data");
}

TEST(CEnumLogFileImp, ListsAFolderOf4000Characters) {
    TempDir dir;
    std::string folder = dir.path();
    while (folder.size() < 4000) {
        // Components of at most 200 characters; none is left one character short.
        const size_t remaining = 4000 - folder.size();
        const size_t length = remaining > 201 ? (remaining == 202 ? 100 : 200) : remaining - 1;
        folder += "/" + std::string(length, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << strerror(errno);
    }
    ASSERT_EQ(folder.size(), 4000u);
    test::WriteFile(folder + "/" + kHour9, "data\n");
    CEnumLogFileImp enumerator(CString(U16(folder)), Window(At(9), At(10)));
    const auto paths = ListAll(enumerator);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], U16(folder + "/" + kHour9));
    CStdioFile file;
    EXPECT_TRUE(file.Open(paths[0]));
}

TEST(CEnumLogFileImp, FolderThatMayNotBeReadYieldsNothing) {
    TempDir dir;
    const std::string folder = dir / "locked";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    test::WriteFile(folder + "/" + kHour9, "");
    chmod(folder.c_str(), 0311);  // may be entered, not read
    chmod(dir.path().c_str(), 0755);
    auto yieldsNothing = [&] {
        CEnumLogFileImp enumerator(CString(U16(folder)), Window(At(9), At(10)));
        return enumerator.GetFirstFilePath() == nullptr && enumerator.GetNextFilePath() == nullptr;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(yieldsNothing());
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(yieldsNothing() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace skarvel
