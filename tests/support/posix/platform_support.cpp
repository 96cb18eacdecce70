// The tests' operating-system probes and faults on POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <grp.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/os.h"
#include "platform/posix/syscalls.h"
#include "support/test_support.h"

// The leak checker's entry point, present only in a sanitizer build.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace skarvel::test {
namespace {

std::vector<void*> g_closed;

}  // namespace

const int kLargeFolderEntries = 100000;

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
        count -= 3;  // ".", ".." and the descriptor of the listing itself
    }
    return count;
}

std::vector<std::string> RawListing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    if (symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot make the link " + link);
    return true;
}

void RemoveSymbolicLink(const std::string& link) { unlink(link.c_str()); }

bool IsFileOpen(void* handle) {
    // The handle is the descriptor plus one (descriptor 0 must not give null).
    const auto fd = static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
    return fcntl(fd, F_GETFD) != -1;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) m_saved = old;
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_saved)
        setenv("TZ", m_saved->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

FailingReads::FailingReads() {
    os::sys::Table().read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
}

FailingReads::~FailingReads() { os::sys::Table().read = os::sys::Real().read; }

CloseRecorder::CloseRecorder() {
    g_closed.clear();
    os::sys::Table().close = [](int fd) {
        g_closed.push_back(os::HandleOf(fd));
        return os::sys::Real().close(fd);
    };
}

CloseRecorder::~CloseRecorder() { os::sys::Table().close = os::sys::Real().close; }

const std::vector<void*>& CloseRecorder::Closed() const { return g_closed; }

size_t AddressSpaceBytes() {
    size_t pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%zu", &pages) != 1) pages = 0;
        fclose(statm);
    }
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool BuiltWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

ChildResult RunInChild(const std::function<void()>& body) {
    constexpr int kSkipped = 77;
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Nothing may leave the child but its exit: an exception would run the
        // rest of the suite in it.
        try {
            body();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "exception in the child: " << error.what();
        } catch (...) {
            ADD_FAILURE() << "exception in the child";
        }
        int code = testing::Test::HasFailure() ? 1 : testing::Test::IsSkipped() ? kSkipped : 0;
        if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0) code = 1;
        fflush(stdout);
        fflush(stderr);
        _exit(code);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return ChildResult::Failed;
    }
    if (WEXITSTATUS(status) == kSkipped) return ChildResult::Skipped;
    return WEXITSTATUS(status) == 0 ? ChildResult::Passed : ChildResult::Failed;
}

void ExpectPassedInChild(ChildResult result) {
    if (result == ChildResult::Skipped) GTEST_SKIP() << "skipped in the child, see its message";
    EXPECT_EQ(result, ChildResult::Passed);
}

bool DropRoot() {
    if (geteuid() != 0) return false;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && geteuid() == 65534;
}

}  // namespace skarvel::test
