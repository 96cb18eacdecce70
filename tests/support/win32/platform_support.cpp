// The tests' operating-system probes and faults on Windows.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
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

namespace {

// Under Wine the file system is the host's, and a Windows program may start
// the host's programs: a symbolic link is one of the host, made and removed by
// its shell. (Wine's CreateSymbolicLinkW makes nothing, and a link that leads
// nowhere is neither listed nor removed through Wine.) Runs the shell's
// command with the host paths of paths as $0, $1, ...; false when this is no
// Wine, else whether the command succeeded.
bool RunOnHost(const std::string& command, const std::vector<std::string>& paths) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return false;
    // Wine names only paths whose folder exists: a missing folder is joined on.
    std::function<std::string(const std::string&)> hostPath = [&](const std::string& path) {
        const std::u16string wide = U16(path);
        if (char* name = unixName(reinterpret_cast<LPCWSTR>(wide.c_str()))) {
            std::string text(name);
            ::HeapFree(::GetProcessHeap(), 0, name);
            return text;
        }
        const size_t cut = path.find_last_of('\\');
        if (cut == std::string::npos) throw std::runtime_error("no host path for " + path);
        return hostPath(path.substr(0, cut)) + "/" + path.substr(cut + 1);
    };
    // Wine does not wait for a program of the host: the shell tells its
    // status in a file of another folder, awaited here.
    const TempDir status;
    const std::string done = status / "done";
    std::string line = "sh -c \"" + command + "; echo $? > \\\"$" + std::to_string(paths.size()) + "\\\"\"";
    for (const std::string& path : paths) line += " \"" + hostPath(path) + "\"";
    line += " \"" + hostPath(done) + "\"";
    std::u16string wide = U16(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", reinterpret_cast<LPWSTR>(wide.data()), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        throw std::runtime_error("cannot start the host's shell");
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    for (int waited = 0; waited < 60000; waited += 10) {
        ::Sleep(10);
        const std::string code = FileExists(done) ? ReadFile(done) : std::string();
        if (code.find('\n') != std::string::npos) return code == "0\n";  // once written whole
    }
    throw std::runtime_error("the host's shell did not finish: " + command);
}

}  // namespace

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    if (RunOnHost(R"(ln -s -- \"$0\" \"$1\")", {target, link})) return true;
    const std::u16string from = U16(link), to = U16(target);
    return ::CreateSymbolicLinkW(reinterpret_cast<LPCWSTR>(from.c_str()), reinterpret_cast<LPCWSTR>(to.c_str()),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

void RemoveSymbolicLink(const std::string& link) {
    if (RunOnHost(R"(rm -f -- \"$0\")", {link})) return;
    const std::u16string name = U16(link);
    ::DeleteFileW(reinterpret_cast<LPCWSTR>(name.c_str()));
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
