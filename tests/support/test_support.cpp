#include "support/test_support.h"

#include <dirent.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/utf8.h"

// The leak checker's entry point, present only in a sanitizer build.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace skarvel::test {

namespace {

std::string SystemTempFolder() {
    const char* base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(SystemTempFolder()) {}

TempDir::TempDir(const std::string& base) {
    std::string pattern = base + "/skarvel-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Give back any permission a test took away, so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void AppendFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot append to " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string U16(std::string_view utf8) { return DecodeFileName(utf8); }

std::string U8(std::u16string_view text) { return EncodeFileName(text); }

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
        count -= 3;  // ".", ".." and the descriptor of the listing itself
    }
    return count;
}

size_t AddressSpaceBytes() {
    size_t pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%zu", &pages) != 1) pages = 0;
        fclose(statm);
    }
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool BuiltWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

ChildResult RunInChild(const std::function<void()>& body) {
    constexpr int kSkipped = 77;
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Nothing may leave the child but its exit: an exception would run the
        // rest of the suite in it.
        try {
            body();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "exception in the child: " << error.what();
        } catch (...) {
            ADD_FAILURE() << "exception in the child";
        }
        int code = testing::Test::HasFailure() ? 1 : testing::Test::IsSkipped() ? kSkipped : 0;
        if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0) code = 1;
        fflush(stdout);
        fflush(stderr);
        _exit(code);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return ChildResult::Failed;
    }
    if (WEXITSTATUS(status) == kSkipped) return ChildResult::Skipped;
    return WEXITSTATUS(status) == 0 ? ChildResult::Passed : ChildResult::Failed;
}

void ExpectPassedInChild(ChildResult result) {
    if (result == ChildResult::Skipped) GTEST_SKIP() << "skipped in the child, see its message";
    EXPECT_EQ(result, ChildResult::Passed);
}

bool DropRoot() {
    if (geteuid() != 0) return false;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && geteuid() == 65534;
}

}  // namespace skarvel::test
