// The tests' operating-system probes and faults on POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "platform/os.h"
#include "platform/posix/syscalls.h"
#include "support/test_support.h"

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

}  // namespace skarvel::test
