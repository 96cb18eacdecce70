// POSIX implementation of the file services of platform/os.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/os.h"
#include "platform/posix/syscalls.h"
#include "base/utf8.h"

namespace skarvel::os {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

NativeFile OpenForRead(TextView path) {
    const std::string name = EncodeFileName(path);
    if (name.empty() || name.find('\0') != std::string::npos) return kNoFile;
    // Without O_NONBLOCK the opening of a named pipe waits for a writer,
    // which may never come. Reads block again afterwards, as for any file.
    constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // An existing file opens as it is, through a symbolic link too. Only a
    // name that is missing is created, and with O_EXCL, which refuses a name
    // that is a symbolic link even when it leads nowhere: a link never makes
    // the library create a file elsewhere. EEXIST from the creation means that
    // the file appeared meanwhile, or that the name is such a link; the open
    // is tried once more to tell the two apart.
    int fd = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = sys::OpenRetrying(name.c_str(), kReadFlags, 0);
        if (fd >= 0 || errno != ENOENT) break;
        fd = sys::OpenRetrying(name.c_str(), kReadFlags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return kNoFile;
    // Without O_CREAT a folder opens too; it is no file to read.
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        sys::Table().close(fd);
        return kNoFile;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

size_t Read(NativeFile file, char* buffer, size_t size) {
    const ssize_t got = sys::ReadRetrying(sys::Fd(file), buffer, size);
    if (got < 0) ThrowErrno("read");
    return static_cast<size_t>(got);
}

void SeekToStart(NativeFile file) { SeekTo(file, 0); }

void SeekTo(NativeFile file, uint64_t offset) {
    if (::lseek(sys::Fd(file), static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno("lseek");
}

uint64_t FileSize(NativeFile file) {
    struct stat info;
    if (::fstat(sys::Fd(file), &info) < 0) ThrowErrno("fstat");
    return S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : UINT64_MAX;
}

void Close(NativeFile file) { sys::Table().close(sys::Fd(file)); }

void* HandleOf(NativeFile file) {
    // Descriptor 0 is a possible descriptor; the handle is never null.
    return reinterpret_cast<void*>(file + 1);
}

}  // namespace skarvel::os
