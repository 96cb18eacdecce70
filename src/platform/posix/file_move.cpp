// POSIX implementation of platform/file_move.h: a rename within one file
// system; between file systems a copy that is renamed into place when complete.
#include "platform/file_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/posix/syscalls.h"
#include "base/utf8.h"

namespace skarvel::os {
namespace {

constexpr size_t kCopyBlock = 256 * 1024;

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = sys::Table().open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes the descriptor when it goes out of scope, unless closed before.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    void Reset(int fd) {
        Close();
        m_fd = fd;
    }
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // False when the system reports an error on closing (a delayed write that failed).
    bool Close() {
        if (m_fd < 0) return true;
        const int fd = m_fd;
        m_fd = -1;
        return sys::Table().close(fd) == 0;
    }

private:
    int m_fd;
};

unsigned g_uTemporarySequence = 0;  // with the process id, makes temporary names unique

// A new file beside the target under a name of its own, removed again unless
// it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const std::string& folder, const std::string& name) {
        for (int attempt = 0; attempt < 100 && !m_file.IsOpen(); ++attempt) {
            // Hidden, and with an extension that no log file search matches.
            m_strPath = folder + "/." + name + "." + std::to_string(getpid()) + "-" +
                        std::to_string(++g_uTemporarySequence) + ".tmp";
            m_file.Reset(OpenRetrying(m_strPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!m_file.IsOpen() && errno != EEXIST) break;
        }
        if (!m_file.IsOpen()) m_strPath.clear();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        m_file.Close();
        if (!m_strPath.empty()) sys::Table().unlink(m_strPath.c_str());
    }

    bool IsOpen() const { return m_file.IsOpen(); }
    int Fd() const { return m_file.Get(); }
    bool Close() { return m_file.Close(); }
    const std::string& Path() const { return m_strPath; }
    // The file now has another name: nothing to remove.
    void Release() { m_strPath.clear(); }

private:
    Descriptor m_file;
    std::string m_strPath;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = sys::Table().write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyContents(int from, int to) {
    const auto buffer = std::make_unique<char[]>(kCopyBlock);
    for (;;) {
        const ssize_t got = sys::Table().read(from, buffer.get(), kCopyBlock);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer.get(), static_cast<size_t>(got))) return false;
    }
}

// The folder part and the name part of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Makes a rename in folder durable. Some file systems cannot sync a folder;
// the rename has happened either way, so a failure here changes nothing.
void SyncFolder(const std::string& folder) {
    Descriptor dir(OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (dir.IsOpen()) sys::Table().fsync(dir.Get());
}

MoveResult CopyAcrossFileSystems(const std::string& from, const std::string& to) {
    Descriptor source(OpenRetrying(from, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0));
    struct stat info;
    if (!source.IsOpen() || fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return MoveResult::NotMoved;
    const auto [folder, name] = SplitPath(to);
    TemporaryFile copy(folder, name);
    if (!copy.IsOpen() || !CopyContents(source.Get(), copy.Fd())) return MoveResult::NotMoved;
    // Keep what a rename would keep: the permissions and the times.
    fchmod(copy.Fd(), info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(copy.Fd(), times);
    if (sys::Table().fsync(copy.Fd()) != 0 || !copy.Close()) return MoveResult::NotMoved;
    if (sys::Table().rename(copy.Path().c_str(), to.c_str()) != 0) return MoveResult::NotMoved;
    copy.Release();
    // The new name reaches the disk before the source goes, so that a crash
    // in between cannot lose both.
    SyncFolder(folder);
    sys::Table().unlink(from.c_str());
    return MoveResult::Moved;
}

}  // namespace

MoveResult MoveFileOver(TextView source, TextView target) {
    const std::string from = EncodeFileName(source);
    const std::string to = EncodeFileName(target);
    if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos)
        return MoveResult::NotMoved;
    struct stat sourceInfo;
    if (stat(from.c_str(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
        return MoveResult::NotMoved;
    struct stat targetInfo;
    if (stat(to.c_str(), &targetInfo) == 0) {
        // One file under both names (the same text, a hard link, a second mount
        // of the folder): a copy followed by the removal of the source would
        // remove the file itself.
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
            return MoveResult::AlreadyInPlace;
        if (S_ISDIR(targetInfo.st_mode)) return MoveResult::NotMoved;
    }
    if (sys::Table().rename(from.c_str(), to.c_str()) == 0) return MoveResult::Moved;
    if (errno != EXDEV) return MoveResult::NotMoved;
    return CopyAcrossFileSystems(from, to);
}

}  // namespace skarvel::os
