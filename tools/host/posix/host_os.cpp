/*
 * Does the host programs' system-dependent work through POSIX calls and Linux's /proc: loads
 * shared libraries, finds the folders of the program and of this code, and creates new files. A
 * library goes through open, lookup and close by one handle, which the caller keeps. Failures come
 * back as values: a null handle with a text, an empty folder, or a null FILE.
 */
#include "host_os.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <system_error>

namespace skarvel::host {

// The soname, set by the build, so that a runtime-only install (without the
// development link) still loads.
const char* const kLibraryFileName = SKARVEL_LIBRARY_FILE_NAME;
const char* const kEmptyFilePath = "/dev/null";
const char* const kPathSeparators = "/";

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareStandardStreams() {}

std::filesystem::path NativePath(const std::string& utf8) { return utf8; }

std::string Utf8Path(const std::filesystem::path& path) { return path.string(); }

LibraryHandle OpenSharedLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a reason, not at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears its message as it returns it, so one call's result is kept.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot be loaded";
    }
    return library;
}

void* FindExport(LibraryHandle library, const char* name) { return dlsym(library, name); }

void CloseSharedLibrary(LibraryHandle library) { dlclose(library); }

std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

std::string ModuleFolder() {
    Dl_info info{};
    // The address of this very function leads to the binary holding it, which may be a shared
    // library and not the executable.
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return std::string();
    std::error_code error;
    const std::filesystem::path self = std::filesystem::weakly_canonical(info.dli_fname, error);
    return error ? std::string() : self.parent_path().string();
}

std::FILE* CreateNewFile(const std::string& path) {
    int fd;
    do {
        // O_EXCL fails when the path exists, so no existing file is overwritten.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // close may change errno; the caller gets that of fdopen.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool IsStderrTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace skarvel::host
