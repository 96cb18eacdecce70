/*
 * Converts between the program's UTF-8 strings and the UTF-16 of the Windows API, and keeps the
 * system calls of the host tools in one place. Paths and arguments pass through Wide on the way in
 * and Utf8 on the way out, so no name goes through the ANSI code page. The folder queries share
 * one helper that grows its buffer, and file creation reports its failures through errno, which
 * callers read right after the call.
 */
#include "host_os.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "text_codec.h"

namespace skarvel::host {
namespace {

// Copies unit by unit: wchar_t has 16 bits here, so a surrogate pair stays two units.
std::wstring Wide(const std::string& utf8) {
    const std::u16string text = ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

std::string Utf8(const wchar_t* text) {
    const std::wstring_view view(text);
    return ToUtf8(std::u16string(view.begin(), view.end()));
}

}  // namespace

const char* const kLibraryFileName = SKARVEL_LIBRARY_FILE_NAME;
const char* const kEmptyFilePath = "NUL";
const char* const kPathSeparators = "\\/";

// The arguments as the system holds them, in UTF-16: the ones main receives
// are in the ANSI code page, which cannot hold every name.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // When the system cannot split the command line, the arguments of main are better than none.
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

// In text mode the runtime would write each "\n" as "\r\n".
void PrepareStandardStreams() { _setmode(_fileno(stdout), _O_BINARY); }

std::filesystem::path NativePath(const std::string& utf8) { return Wide(utf8); }

std::string Utf8Path(const std::filesystem::path& path) { return Utf8(path.c_str()); }

LibraryHandle OpenSharedLibrary(const std::string& path, std::string& error) {
    const HMODULE library = ::LoadLibraryW(Wide(path).c_str());
    if (library == nullptr) error = path + ": cannot be loaded (error " + std::to_string(::GetLastError()) + ")";
    return library;
}

void* FindExport(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(LibraryHandle library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

namespace {

// The folder of a loaded module; null: the program.
std::string FolderOfModule(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        // A cut path returns the full buffer size, so only a smaller length proves the path whole.
        // A path of 300 units first gives 260, then 300 in a buffer of 520.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return Utf8Path(std::filesystem::path(path).parent_path());
}

}  // namespace

std::string ExecutableFolder() { return FolderOfModule(nullptr); }

std::string ModuleFolder() {
    HMODULE module = nullptr;
    // The address of a function in this module finds the module itself; its reference count stays
    // as it was, so nothing is to be released.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&ModuleFolder), &module))
        return std::string();
    return FolderOfModule(module);
}

std::FILE* CreateNewFile(const std::string& path) {
    // _O_EXCL makes an existing name fail with EEXIST instead of opening that file.
    const int fd = ::_wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = ::_fdopen(fd, "wb");
    if (file == nullptr) {
        // _close may change errno, and the caller needs the reason _fdopen failed.
        const int error = errno;
        ::_close(fd);
        errno = error;
    }
    return file;
}

// A console, and one that understands the escapes that rewrite the progress line.
bool IsStderrTerminal() {
    const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // Fails for a file or a pipe.
    if (!::GetConsoleMode(console, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace skarvel::host
