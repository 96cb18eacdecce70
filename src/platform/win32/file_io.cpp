// Win32 implementation of the file services of platform/os.h. Paths are UTF-16
// already and go to the system as they are.
#include <string>
#include <system_error>

#include "platform/os.h"
#include "platform/win32/syscalls.h"

namespace skarvel::os {
namespace {

[[noreturn]] void ThrowLastError(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

}  // namespace

NativeFile OpenForRead(TextView path) {
    if (path.empty() || path.find(u'\0') != TextView::npos) return kNoFile;
    const std::u16string text(path);
    const auto name = reinterpret_cast<LPCWSTR>(text.c_str());
    // Others may read and write meanwhile (the logger goes on appending); the
    // file is never truncated. Without FILE_SHARE_DELETE nobody can remove or
    // rename it while it is open here.
    auto open = [&](DWORD disposition, DWORD flags) {
        return sys::Table().open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    };
    // An existing file opens as it is, through a symbolic link too. Only a
    // missing name is created: CREATE_NEW on the name itself (not where a
    // link leads) fails when the name is taken, by a link that leads nowhere
    // too, so that a link never makes the library create a file elsewhere.
    // ERROR_FILE_EXISTS means that the file appeared meanwhile, or that the
    // name is such a link; the open is tried once more to tell the two apart.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 2; ++attempt) {
        file = open(OPEN_EXISTING, 0);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND) break;
        file = open(CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<NativeFile>(file);
}

size_t Read(NativeFile file, char* buffer, size_t size) {
    DWORD got = 0;
    if (!sys::Table().read(sys::Handle(file), buffer, sys::TransferSize(size), &got, nullptr))
        ThrowLastError("ReadFile");
    return got;
}

void SeekToStart(NativeFile file) { SeekTo(file, 0); }

void SeekTo(NativeFile file, uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(sys::Handle(file), position, nullptr, FILE_BEGIN)) ThrowLastError("SetFilePointerEx");
}

uint64_t FileSize(NativeFile file) {
    if (::GetFileType(sys::Handle(file)) != FILE_TYPE_DISK) return UINT64_MAX;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(sys::Handle(file), &size)) ThrowLastError("GetFileSizeEx");
    return static_cast<uint64_t>(size.QuadPart);
}

void Close(NativeFile file) { sys::Table().close(sys::Handle(file)); }

// The system's HANDLE itself: a file handle is never null.
void* HandleOf(NativeFile file) { return sys::Handle(file); }

}  // namespace skarvel::os
