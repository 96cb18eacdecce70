// The system calls that can fail in interesting ways, behind a table that a
// test may change to make them fail. Production code calls only through it.
#pragma once

#include <sys/types.h>

#include "platform/os.h"

namespace skarvel::os::sys {

struct Calls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*close)(int fd);
    int (*unlink)(const char* path);
};

// The descriptor of an open file.
inline int Fd(NativeFile file) { return static_cast<int>(file); }

// The table in use; starts with the real calls.
Calls& Table();

// The real calls, to restore the table.
const Calls& Real();

// The table's open, read and write, called again while a signal interrupts
// them (EINTR), so that no caller takes an interruption for a failure.
int OpenRetrying(const char* path, int flags, mode_t mode);
ssize_t ReadRetrying(int fd, void* buffer, size_t size);
ssize_t WriteRetrying(int fd, const void* buffer, size_t size);

}  // namespace skarvel::os::sys
