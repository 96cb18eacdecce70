/*
 * Gives the fuzz targets files on disk, a list of vector paths to run and a way to stop on a
 * failed check. The scratch folder is made on the first call of ScratchFolder, which also
 * registers its removal. Both write helpers share one routine and differ only in the open flag. A
 * failed open, write or check ends in abort, which runs no atexit handlers, so the folder then
 * stays on disk.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace skarvel::fuzz {
namespace {

std::string MakeScratchFolder() {
    // Memory-backed where there is such a folder: an input becomes files many times a second.
    struct stat info;
    const char* tmpdir = getenv("TMPDIR");
    std::string base = stat("/dev/shm", &info) == 0 && access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                       : tmpdir != nullptr && *tmpdir != '\0'                     ? tmpdir
                                                                                  : "/tmp";
    // mkdtemp replaces the X characters in place, so this must be a writable string; afterwards it
    // holds the folder's real name.
    std::string pattern = base + "/skarvel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    return pattern;
}

void WriteWithFlags(const std::string& path, std::string_view bytes, int flags) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    // One write may take fewer bytes than asked, so each round drops what was taken and goes on
    // with the rest.
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            perror(path.c_str());
            abort();
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    close(fd);
}

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

}  // namespace

const std::string& ScratchFolder() {
    // Never destroyed, so that it is still there when the folder is removed at exit.
    static const std::string* const folder = [] {
        const auto* made = new std::string(MakeScratchFolder());
        atexit(RemoveScratchFolder);
        return made;
    }();
    return *folder;
}

void WriteBytes(const std::string& path, std::string_view bytes) { WriteWithFlags(path, bytes, O_TRUNC); }

void AppendBytes(const std::string& path, std::string_view bytes) { WriteWithFlags(path, bytes, O_APPEND); }

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

namespace {
bool g_everyCheckOnEveryPath = false;
}  // namespace

const std::vector<SimdPath>& EveryPath() {
    static const std::vector<SimdPath> paths = [] {
        std::vector<SimdPath> supported;
        // Relies on the enum's values rising with the paths: where Sse2 is the best supported,
        // Plain and Sse2 are kept and Avx2 is left out.
        for (const SimdPath path : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2})
            if (static_cast<int>(path) <= static_cast<int>(SupportedSimdPath())) supported.push_back(path);
        return supported;
    }();
    return paths;
}

void CheckEverythingOnEveryPath() { g_everyCheckOnEveryPath = true; }

bool EveryCheckOn(SimdPath path, std::string_view input) {
    if (g_everyCheckOnEveryPath) return true;
    const std::vector<SimdPath>& paths = EveryPath();
    // With three paths, a hash of 7 gives 7 % 3 = 1, so only the Sse2 path returns true.
    return path == paths[std::hash<std::string_view>{}(input) % paths.size()];
}

void Fail(const char* condition, const char* file, int line) {
    fprintf(stderr, "%s:%d: check failed on the %s path: %s\n", file, line, SimdPathName(ActiveSimdPath()), condition);
    abort();
}

}  // namespace skarvel::fuzz
