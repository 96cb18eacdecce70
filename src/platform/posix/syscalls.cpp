/*
 * Keeps the changeable table of system calls beside its constant original, and repeats open, read
 * and write while they fail with EINTR.
 */
#include "platform/posix/syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace skarvel::os::sys {
namespace {

// open is variadic, so its address does not fit the table's three-parameter pointer; this
// wrapper's does.
int OpenCall(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const Calls kReal = {OpenCall, ::read, ::write, ::fsync, ::rename, ::close, ::unlink};
// A copy, so that changes made through Table() leave kReal intact for restoring.
Calls g_calls = kReal;

}  // namespace

Calls& Table() { return g_calls; }
const Calls& Real() { return kReal; }

int OpenRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = g_calls.open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t ReadRetrying(int fd, void* buffer, size_t size) {
    ssize_t got;
    do {
        got = g_calls.read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t WriteRetrying(int fd, const void* buffer, size_t size) {
    ssize_t written;
    do {
        written = g_calls.write(fd, buffer, size);
    } while (written < 0 && errno == EINTR);
    return written;
}

}  // namespace skarvel::os::sys
