// POSIX operations under the move of platform/file_move.cpp: rename(2), which
// refuses with EXDEV between file systems, and the calls of a copy. Paths go
// to the system as their UTF-8 bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/utf8.h"
#include "platform/file_move_primitives.h"
#include "platform/posix/syscalls.h"

namespace skarvel::os {
namespace {

FileMetadata::Time TimeOf(const struct timespec& time) {
    return {static_cast<int64_t>(time.tv_sec), static_cast<int32_t>(time.tv_nsec)};
}

struct timespec TimespecOf(const FileMetadata::Time& time) {
    struct timespec stamp = {};
    stamp.tv_sec = static_cast<time_t>(time.seconds);
    stamp.tv_nsec = time.nanoseconds;
    return stamp;
}

// Holds no state of its own, so one object can serve every caller. A failed system call comes back
// as a result value, where os::Read throws std::system_error.
class PosixMovePrimitives final : public MovePrimitives {
public:
    FileIdentity Identify(TextView path) override {
        struct stat info;
        // stat follows symbolic links, so a link is identified as its target; any failure, not
        // just a missing name, gives the default identity.
        if (::stat(EncodeFileName(path).c_str(), &info) != 0) return {};
        using Kind = FileIdentity::Kind;
        const Kind kind = S_ISREG(info.st_mode) ? Kind::File : S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
        // Device and inode together name one file, so two paths that are hard links to it get
        // equal values.
        return {kind, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    }

    RenameResult RenameOver(TextView from, TextView to) override {
        if (sys::Table().rename(EncodeFileName(from).c_str(), EncodeFileName(to).c_str()) == 0)
            return RenameResult::Renamed;
        return errno == EXDEV ? RenameResult::OtherVolume : RenameResult::Failed;
    }

    NativeFile OpenToCopy(TextView path, FileMetadata& metadata) override {
        const int fd = sys::OpenRetrying(EncodeFileName(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
        if (fd < 0) return kNoFile;
        struct stat info;
        // Checked on the open descriptor rather than on the path, so that kind, mode and times
        // belong to the very file that will be read.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            sys::Table().close(fd);
            return kNoFile;
        }
        // Drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes
        // 0644.
        metadata.attributes = info.st_mode & 07777;
        metadata.accessed = TimeOf(info.st_atim);
        metadata.modified = TimeOf(info.st_mtim);
        return fd;
    }

    CreateResult CreateNew(TextView path, NativeFile& file) override {
        // O_EXCL makes the call fail on a name that exists, a symbolic link included, so nothing
        // is overwritten. Mode 0600 keeps other users out until KeepMetadata sets the source's
        // mode.
        const int fd =
            sys::OpenRetrying(EncodeFileName(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            file = fd;
            return CreateResult::Created;
        }
        return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
    }

    std::optional<size_t> Read(NativeFile file, char* buffer, size_t size) override {
        const ssize_t got = sys::ReadRetrying(sys::Fd(file), buffer, size);
        if (got < 0) return std::nullopt;
        return static_cast<size_t>(got);
    }

    size_t Write(NativeFile file, const char* data, size_t size) override {
        const ssize_t written = sys::WriteRetrying(sys::Fd(file), data, size);
        // May be less than size, as a write can stop short; the rest must then be passed again. 0
        // stands for a failure.
        return written > 0 ? static_cast<size_t>(written) : 0;
    }

    bool Flush(NativeFile file) override { return sys::Table().fsync(sys::Fd(file)) == 0; }

    // Not repeated on EINTR: the descriptor may be closed already and its number reused by another
    // thread.
    bool Close(NativeFile file) override { return sys::Table().close(sys::Fd(file)) == 0; }

    bool Remove(TextView path) override { return sys::Table().unlink(EncodeFileName(path).c_str()) == 0; }

    // Belongs after the last Write, since a write renews the modification time and may clear the
    // set-ID bits.
    void KeepMetadata(NativeFile copy, const FileMetadata& metadata) override {
        ::fchmod(sys::Fd(copy), static_cast<mode_t>(metadata.attributes));
        const struct timespec times[2] = {TimespecOf(metadata.accessed), TimespecOf(metadata.modified)};
        ::futimens(sys::Fd(copy), times);
    }

    // The mode and the times are set on the open copy already.
    void KeepMetadataInPlace(TextView, const FileMetadata&) override {}

    // Some file systems cannot sync a folder; the rename has happened either
    // way, so a failure here changes nothing.
    void SyncFolder(TextView folder) override {
        // An empty folder text means the current folder; open would refuse an empty path.
        const std::string name = folder.empty() ? std::string(".") : EncodeFileName(folder);
        const int fd = sys::OpenRetrying(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd < 0) return;
        sys::Table().fsync(fd);
        sys::Table().close(fd);
    }

    uint64_t ProcessId() override { return static_cast<uint64_t>(::getpid()); }
};

}  // namespace

MovePrimitives& NativeMovePrimitives() {
    static PosixMovePrimitives primitives;
    return primitives;
}

}  // namespace skarvel::os
