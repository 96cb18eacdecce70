// The input files of the replay build: real files in the process's scratch
// folder, read through the platform's own file services. A limit on each read
// is put into the system-call table that those services read through.
#include <algorithm>

#include "fuzz_support.h"
#include "input_files.h"
#include "platform/posix/syscalls.h"

namespace skarvel::fuzz::files {
namespace {

size_t g_readLimit = 0;

ssize_t ReadAtMostTheLimit(int fd, void* buffer, size_t size) {
    return os::sys::Real().read(fd, buffer, std::min(size, g_readLimit));
}

}  // namespace

const std::string& Folder() { return ScratchFolder(); }

void Write(const std::string& path, std::string_view bytes) { WriteBytes(path, bytes); }

void Append(const std::string& path, std::string_view bytes) { AppendBytes(path, bytes); }

void LimitEachRead(size_t bytes) {
    g_readLimit = bytes;
    os::sys::Table().read = bytes == 0 ? os::sys::Real().read : ReadAtMostTheLimit;
}

}  // namespace skarvel::fuzz::files
