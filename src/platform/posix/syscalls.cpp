#include "platform/posix/syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace skarvel::os::sys {
namespace {

int OpenCall(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const Calls kReal = {OpenCall, ::read, ::write, ::fsync, ::rename, ::close, ::unlink};
Calls g_calls = kReal;

}  // namespace

Calls& Table() { return g_calls; }
const Calls& Real() { return kReal; }

}  // namespace skarvel::os::sys
