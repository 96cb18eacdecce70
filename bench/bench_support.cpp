/*
 * Reads the process's own figures from /proc and runs other programs through posix_spawnp, with
 * argument arrays made by ArgvOf. Both runners end in WaitFor, which turns a child's end into one
 * int: RunQuietly hands it to the caller, while RunCapturing throws unless it is 0.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace skarvel::bench {
namespace {

// The pointers borrow the caller's strings, which must outlive the result; posix_spawnp needs the
// closing null.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

// A signal that interrupts the wait does not lose the child. A child killed by a signal has no
// exit status and gives -1.
int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::u16string PathText(const std::string& path) {
    std::u16string text;
    for (const char ch : path) {
        if (static_cast<unsigned char>(ch) >= 0x80)
            throw std::runtime_error("the benchmark's folder must have an ASCII path: " + path);
        text.push_back(static_cast<char16_t>(ch));
    }
    return text;
}

int64_t StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    // Of a line such as "VmRSS:  2048 kB", stoll skips the blanks and stops at the unit, giving
    // 2048.
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stoll(line.substr(prefix.size()));
    return -1;
}

bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The text may sit in the stream's buffer until here, so a refusal by the kernel shows only
    // after the flush.
    clear.flush();
    return static_cast<bool>(clear);
}

int RunQuietly(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    auto args = ArgvOf(argv);
    pid_t child;
    const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : WaitFor(child);
}

std::string RunCapturing(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    auto args = ArgvOf(argv);
    pid_t child;
    const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the loop below would never see the end of the output.
    // Reading comes before WaitFor, as a child blocked on a full pipe would never exit.
    close(pipeFds[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        output.append(chunk, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    if (failed) throw std::runtime_error("cannot run " + argv[0]);
    if (WaitFor(child) != 0) throw std::runtime_error(argv[0] + " failed");
    return output;
}

std::string ProgramFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string self(path, static_cast<size_t>(length));
    return self.substr(0, self.rfind('/'));
}

}  // namespace skarvel::bench
