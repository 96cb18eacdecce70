// The Windows calls that can fail in interesting ways, behind a table that a
// test may change to make them fail. Production code calls only through it.
#pragma once

#include <cstddef>

#include "platform/os.h"
#include "platform/win32/windows_api.h"

namespace skarvel::os::sys {

struct Calls {
    HANDLE(WINAPI* open)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templateFile);  // CreateFileW
    BOOL(WINAPI* read)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
    BOOL(WINAPI* write)(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
    BOOL(WINAPI* flush)(HANDLE file);                             // FlushFileBuffers
    BOOL(WINAPI* move)(LPCWSTR from, LPCWSTR to, DWORD flags);  // MoveFileExW
    BOOL(WINAPI* close)(HANDLE file);                             // CloseHandle
    BOOL(WINAPI* remove)(LPCWSTR path);                           // DeleteFileW
};

// The system's handle of an open file.
inline HANDLE Handle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }

// ReadFile and WriteFile take a 32-bit count: a request is cut to a block of
// this size, plenty for one call.
inline DWORD TransferSize(size_t size) {
    constexpr size_t kMaxTransfer = size_t{1} << 30;
    return static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
}

// The table in use; starts with the real calls.
Calls& Table();

// The real calls, to restore the table.
const Calls& Real();

}  // namespace skarvel::os::sys
