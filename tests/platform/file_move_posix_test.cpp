// Moving a file on POSIX: what the system's faults become in the move's
// operations, the system calls between file systems and what the copy keeps,
// the limits and permissions of a user, and a real move between two file
// systems. The move's own steps and faults are file_move_test.cpp's.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "platform/file_move.h"
#include "platform/file_move_primitives.h"
#include "platform/file_move_test.h"
#include "platform/posix/syscalls.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using os::MoveFileOver;
using os::MoveResult;
using test::ListFolder;
using test::ReadFile;
using test::TempDir;
using test::U16;
using test::WriteFile;
using Names = std::vector<std::string>;

// More than one copy block, and not a multiple of it.
std::string LargeContent() {
    std::string content;
    for (int i = 0; content.size() < 700 * 1000; ++i) content += std::to_string(i) + ",tag,value\n";
    return content;
}

std::string BaseName(const char* path) {
    const std::string text(path);
    const std::string name = text.substr(text.rfind('/') + 1);
    return name[0] == '.' ? "<temporary>" : name;  // the copy's own name is hidden
}

// Faults put into the system calls that the move makes.
struct Injected {
    std::string crossDevice;  // a rename from this path fails as one between file systems
    // The call that fails: create, read, write, fsync, close or rename; with
    // "interrupt" each call is interrupted by a signal once, the first time.
    std::string failing;
    int writes = 0;
    std::set<std::string> interrupted;
    Names log;                // fsync, rename and unlink calls, in order
};
Injected g_injected;

// Whether the call is to fail as interrupted, once.
bool Interrupted(const char* call) {
    if (g_injected.failing != "interrupt" || !g_injected.interrupted.insert(call).second) return false;
    errno = EINTR;
    return true;
}

int InjectedOpen(const char* path, int flags, mode_t mode) {
    if (Interrupted("open")) return -1;
    if ((flags & O_CREAT) && g_injected.failing == "create") {
        errno = EACCES;
        return -1;
    }
    return os::sys::Real().open(path, flags, mode);
}

ssize_t InjectedRead(int fd, void* buffer, size_t size) {
    if (Interrupted("read")) return -1;
    if (g_injected.failing == "read") {
        errno = EIO;
        return -1;
    }
    return os::sys::Real().read(fd, buffer, size);
}

// A failing write goes half-way first: one short write, then the disk is full.
ssize_t InjectedWrite(int fd, const void* buffer, size_t size) {
    if (Interrupted("write")) return -1;
    if (g_injected.failing == "write") {
        if (g_injected.writes++ > 0) {
            errno = ENOSPC;
            return -1;
        }
        size = std::min<size_t>(size, 1000);
    }
    return os::sys::Real().write(fd, buffer, size);
}

int InjectedFsync(int fd) {
    g_injected.log.push_back("fsync");
    if (g_injected.failing == "fsync") {
        errno = EIO;
        return -1;
    }
    return os::sys::Real().fsync(fd);
}

int InjectedClose(int fd) {
    const int result = os::sys::Real().close(fd);
    if (g_injected.failing != "close") return result;
    errno = EIO;
    return -1;
}

int InjectedRename(const char* from, const char* to) {
    g_injected.log.push_back("rename " + BaseName(from) + " " + BaseName(to));
    if (from == g_injected.crossDevice) {
        errno = EXDEV;
        return -1;
    }
    if (g_injected.failing == "rename") {
        errno = EIO;
        return -1;
    }
    return os::sys::Real().rename(from, to);
}

int InjectedUnlink(const char* path) {
    g_injected.log.push_back("unlink " + BaseName(path));
    return os::sys::Real().unlink(path);
}

// Move folders whose system calls a test can route through the injected faults.
class FileMoveOnPosix : public test::MoveFolders {
protected:
    ~FileMoveOnPosix() override {
        os::sys::Table() = os::sys::Real();
        g_injected = Injected{};
    }

    // Routes the calls through the injected faults, the rename of the source
    // failing as one between file systems.
    void Inject(const std::string& failing = "") {
        g_injected = Injected{};
        g_injected.crossDevice = source;
        g_injected.failing = failing;
        os::sys::Table() = {InjectedOpen,   InjectedRead,  InjectedWrite, InjectedFsync,
                            InjectedRename, InjectedClose, InjectedUnlink};
    }
};

// Runs body in a forked child; its exit code, or -1 when it did not exit.
int ExitCodeInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileMoveOnPosix, SourceThatIsTheTargetStaysInPlace) {
    WriteFile(target, "itself\n");
    ASSERT_EQ(link(target.c_str(), (to + "/linked.csv").c_str()), 0);
    for (const std::string& same : {target, to + "/./archived.csv", to + "/linked.csv"}) {
        SCOPED_TRACE(same);
        EXPECT_EQ(MoveFileOver(U16(same), U16(target)), MoveResult::AlreadyInPlace);
        EXPECT_EQ(ReadFile(target), "itself\n");
        EXPECT_EQ(ListFolder(to), (Names{"archived.csv", "linked.csv"}));
    }
}

TEST_F(FileMoveOnPosix, BetweenFileSystemsTheCopyIsSyncedKeepsModeAndTimesAndThenTheSourceGoes) {
    const std::string content = LargeContent();
    WriteFile(source, content);
    WriteFile(target, "old\n");
    chmod(source.c_str(), 0640);
    const struct timespec times[2] = {{1464859132, 0}, {1464862732, 0}};
    utimensat(AT_FDCWD, source.c_str(), times, 0);
    Inject();

    EXPECT_EQ(MoveFileOver(U16(source), U16(target)), MoveResult::Moved);
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(ListFolder(from), Names{});
    EXPECT_EQ(ListFolder(to), Names{"archived.csv"});
    // The copy is synced, renamed into place, the folder synced, and then the source removed.
    EXPECT_EQ(g_injected.log, (Names{"rename current.csv archived.csv", "fsync",
                                     "rename <temporary> archived.csv", "fsync",
                                     "unlink current.csv"}));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1464862732);
}

TEST_F(FileMoveOnPosix, EachSystemFaultComesBackAsTheFailureOfItsOperation) {
    os::MovePrimitives& calls = os::NativeMovePrimitives();
    const std::string content(3000, 'x');
    WriteFile(source, content);
    // A named pipe is no file to move, and is not opened (which would wait for a writer).
    ASSERT_EQ(mkfifo((from + "/pipe.csv").c_str(), 0600), 0);
    EXPECT_EQ(calls.Identify(U16(from + "/pipe.csv")).kind, os::FileIdentity::Kind::Other);
    EXPECT_EQ(MoveFileOver(U16(from + "/pipe.csv"), U16(target)), MoveResult::NotMoved);

    os::FileMetadata metadata;
    const os::NativeFile file = calls.OpenToCopy(U16(source), metadata);
    ASSERT_NE(file, os::kNoFile);
    os::NativeFile copy = os::kNoFile;
    ASSERT_EQ(calls.CreateNew(U16(target), copy), os::CreateResult::Created);
    os::NativeFile none = os::kNoFile;
    char buffer[2000];

    Inject("interrupt");  // a signal interrupts each call once: the call is made again
    EXPECT_EQ(calls.Read(file, buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(calls.Write(copy, buffer, 10), 10u);
    EXPECT_EQ(calls.CreateNew(U16(to + "/new.csv"), none), os::CreateResult::Created);
    calls.Close(none);
    Inject("read");
    EXPECT_EQ(calls.Read(file, buffer, sizeof buffer), std::nullopt);
    Inject("write");  // one short write, then the disk is full
    EXPECT_EQ(calls.Write(copy, buffer, sizeof buffer), 1000u);
    EXPECT_EQ(calls.Write(copy, buffer, sizeof buffer), 0u);
    Inject("fsync");
    EXPECT_FALSE(calls.Flush(copy));
    Inject("create");
    EXPECT_EQ(calls.CreateNew(U16(to + "/other.csv"), none), os::CreateResult::Failed);
    Inject("rename");
    EXPECT_EQ(calls.RenameOver(U16(target), U16(to + "/other.csv")), os::RenameResult::Failed);
    EXPECT_EQ(calls.RenameOver(U16(source), U16(target)), os::RenameResult::OtherVolume);
    Inject("close");
    EXPECT_FALSE(calls.Close(copy));
    EXPECT_FALSE(calls.Close(file));
    EXPECT_EQ(ReadFile(source), content);
    EXPECT_EQ(ListFolder(to), (Names{"archived.csv", "new.csv"}));
}

TEST_F(FileMoveOnPosix, AWriteStoppedByTheFileSizeLimitLeavesNoPartialTarget) {
    const std::string content = LargeContent();
    WriteFile(source, content);
    const int code = ExitCodeInChild([&] {
        // Past the limit a write fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {100 * 1000, 100 * 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        Inject();
        return MoveFileOver(U16(source), U16(target)) == MoveResult::NotMoved ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(source), content);
    EXPECT_EQ(ListFolder(to), Names{});
}

TEST_F(FileMoveOnPosix, ASaveFolderWithoutWritePermissionIsLeftAlone) {
    WriteFile(source, "kept\n");
    chmod(dir.path().c_str(), 0755);
    chmod(from.c_str(), 0777);
    chmod(source.c_str(), 0666);
    chmod(to.c_str(), 0555);
    const int code = ExitCodeInChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        if (access(to.c_str(), W_OK) == 0) return 3;
        const bool renameRefused = MoveFileOver(U16(source), U16(target)) == MoveResult::NotMoved;
        Inject();
        const bool copyRefused = MoveFileOver(U16(source), U16(target)) == MoveResult::NotMoved;
        return renameRefused && copyRefused ? 0 : 1;
    });
    if (code == 3) GTEST_SKIP() << "cannot run as a user without write permission here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(source), "kept\n");
    EXPECT_EQ(ListFolder(to), Names{});
}

TEST(FileMoveBetweenFileSystems, MovesBothWays) {
    struct stat shm, build;
    if (stat("/dev/shm", &shm) != 0 || stat(SKARVEL_BUILD_DIR, &build) != 0 ||
        shm.st_dev == build.st_dev)
        GTEST_SKIP() << "/dev/shm and the build folder are one file system here";
    TempDir onTmpfs("/dev/shm");
    TempDir onBuild(SKARVEL_BUILD_DIR);
    const std::string content = LargeContent();
    const struct {
        const TempDir& start;
        const TempDir& end;
    } ways[] = {{onBuild, onTmpfs}, {onTmpfs, onBuild}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.start.path());
        WriteFile(way.start / "current.csv", content);
        WriteFile(way.end / "archived.csv", "old\n");
        EXPECT_EQ(MoveFileOver(U16(way.start / "current.csv"), U16(way.end / "archived.csv")),
                  MoveResult::Moved);
        EXPECT_EQ(ReadFile(way.end / "archived.csv"), content);
        EXPECT_EQ(ListFolder(way.start.path()), Names{});
        EXPECT_EQ(ListFolder(way.end.path()), Names{"archived.csv"});
        std::remove((way.end / "archived.csv").c_str());
    }
}

}  // namespace
}  // namespace skarvel
