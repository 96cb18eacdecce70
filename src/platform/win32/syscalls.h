// The Windows calls that can fail in interesting ways, behind a table that a
// test may change to make them fail. Production code calls only through it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace skarvel::os::sys {

struct Calls {
    HANDLE(WINAPI* open)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templateFile);
    BOOL(WINAPI* read)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
    BOOL(WINAPI* close)(HANDLE file);
};

// The table in use; starts with the real calls.
Calls& Table();

// The real calls, to restore the table.
const Calls& Real();

}  // namespace skarvel::os::sys
