// The tests' operating-system probes and faults on Windows.
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "platform/os.h"
#include "platform/win32/syscalls.h"
#include "support/test_support.h"

namespace skarvel::test {
namespace {

std::vector<void*> g_closed;

BOOL WINAPI FailingRead(HANDLE, LPVOID, DWORD, LPDWORD got, LPOVERLAPPED) {
    if (got) *got = 0;
    ::SetLastError(ERROR_READ_FAULT);
    return FALSE;
}

BOOL WINAPI RecordingClose(HANDLE file) {
    g_closed.push_back(os::HandleOf(reinterpret_cast<os::NativeFile>(file)));
    return os::sys::Real().close(file);
}

}  // namespace

const int kLargeFolderEntries = 5000;

int OpenDescriptorCount() {
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return static_cast<int>(count);
    // Wine does not count a process's handles: probe the handle values, which
    // are multiples of four and handed out from the lowest free one.
    int probed = 0;
    DWORD flags;
    for (std::uintptr_t value = 4; value < 0x4000; value += 4)
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++probed;
    return probed;
}

std::vector<std::string> RawListing(const std::string& folder) {
    std::vector<std::string> names;
    const std::u16string pattern = U16(Join(folder, "*"));
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(U8(reinterpret_cast<const char16_t*>(entry.cFileName)));
    while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

bool IsFileOpen(void* handle) {
    DWORD flags;
    return ::GetHandleInformation(static_cast<HANDLE>(handle), &flags) != 0 &&
           ::GetFileType(static_cast<HANDLE>(handle)) == FILE_TYPE_DISK;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) m_saved = old;
    _putenv_s("TZ", zone);
    _tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    _putenv_s("TZ", m_saved ? m_saved->c_str() : "");  // the empty text removes the variable
    _tzset();
}

FailingReads::FailingReads() { os::sys::Table().read = FailingRead; }

FailingReads::~FailingReads() { os::sys::Table().read = os::sys::Real().read; }

CloseRecorder::CloseRecorder() {
    g_closed.clear();
    os::sys::Table().close = RecordingClose;
}

CloseRecorder::~CloseRecorder() { os::sys::Table().close = os::sys::Real().close; }

const std::vector<void*>& CloseRecorder::Closed() const { return g_closed; }

}  // namespace skarvel::test
