/*
 * Keeps one changeable call table beside a constant one.
 */
#include "platform/win32/syscalls.h"

namespace skarvel::os::sys {
namespace {

// Filled by position, so the order must match Calls.
const Calls kReal = {::CreateFileW, ::ReadFile,    ::WriteFile,  ::FlushFileBuffers,
                     ::MoveFileExW, ::CloseHandle, ::DeleteFileW};
Calls g_calls = kReal;

}  // namespace

Calls& Table() { return g_calls; }
const Calls& Real() { return kReal; }

}  // namespace skarvel::os::sys
