// The system calls that can fail in interesting ways, behind a table that a
// test may change to make them fail. Production code calls only through it.
#pragma once

#include <sys/types.h>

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

// The table in use; starts with the real calls.
Calls& Table();

// The real calls, to restore the table.
const Calls& Real();

}  // namespace skarvel::os::sys
