// Win32 operations under the move of platform/file_move.cpp: MoveFileExW,
// written through to disk, which refuses with ERROR_NOT_SAME_DEVICE between
// volumes, and the calls of a copy. A file that another program holds open
// without allowing its deletion is not moved: the system refuses, as it does
// for any program.
#include <string>

#include "platform/file_move_primitives.h"
#include "platform/win32/syscalls.h"

namespace skarvel::os {
namespace {

constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The path as the system takes it: with its NUL, which a view lacks.
class WidePath {
public:
    explicit WidePath(TextView path) : m_text(path) {}
    operator LPCWSTR() const { return reinterpret_cast<LPCWSTR>(m_text.c_str()); }  // NOLINT: passed as is

private:
    std::u16string m_text;
};

// FILETIME counts 100 ns from 1601.
FileMetadata::Time TimeOf(const FILETIME& time) {
    const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return {static_cast<int64_t>(ticks / 10'000'000), static_cast<int32_t>(ticks % 10'000'000 * 100)};
}

FILETIME FiletimeOf(const FileMetadata::Time& time) {
    const uint64_t ticks =
        static_cast<uint64_t>(time.seconds) * 10'000'000 + static_cast<uint64_t>(time.nanoseconds / 100);
    FILETIME filetime;
    filetime.dwLowDateTime = static_cast<DWORD>(ticks);
    filetime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return filetime;
}

class Win32MovePrimitives final : public MovePrimitives {
public:
    FileIdentity Identify(TextView path) override {
        // No access asked and every sharing allowed: this works even on a file in use.
        const HANDLE file = ::CreateFileW(WidePath(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = ::GetFileInformationByHandle(file, &info);
        sys::Table().close(file);
        if (!known) return {};
        using Kind = FileIdentity::Kind;
        return {(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File,
                info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    }

    RenameResult RenameOver(TextView from, TextView to) override {
        if (sys::Table().move(WidePath(from), WidePath(to), kMoveFlags)) return RenameResult::Renamed;
        return ::GetLastError() == ERROR_NOT_SAME_DEVICE ? RenameResult::OtherVolume : RenameResult::Failed;
    }

    NativeFile OpenToCopy(TextView path, FileMetadata& metadata) override {
        // Others may go on reading and writing the source meanwhile, as a move by
        // rename would let them.
        const HANDLE file = sys::Table().open(WidePath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) return kNoFile;
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            sys::Table().close(file);
            return kNoFile;
        }
        metadata.attributes = info.dwFileAttributes;
        metadata.created = TimeOf(info.ftCreationTime);
        metadata.accessed = TimeOf(info.ftLastAccessTime);
        metadata.modified = TimeOf(info.ftLastWriteTime);
        return reinterpret_cast<NativeFile>(file);
    }

    CreateResult CreateNew(TextView path, NativeFile& file) override {
        const HANDLE created = sys::Table().open(WidePath(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            file = reinterpret_cast<NativeFile>(created);
            return CreateResult::Created;
        }
        return ::GetLastError() == ERROR_FILE_EXISTS ? CreateResult::NameTaken : CreateResult::Failed;
    }

    std::optional<size_t> Read(NativeFile file, char* buffer, size_t size) override {
        DWORD got = 0;
        if (!sys::Table().read(sys::Handle(file), buffer, sys::TransferSize(size), &got, nullptr)) return std::nullopt;
        return got;
    }

    size_t Write(NativeFile file, const char* data, size_t size) override {
        DWORD written = 0;
        if (!sys::Table().write(sys::Handle(file), data, sys::TransferSize(size), &written, nullptr)) return 0;
        return written;
    }

    bool Flush(NativeFile file) override { return sys::Table().flush(sys::Handle(file)) != 0; }

    bool Close(NativeFile file) override { return sys::Table().close(sys::Handle(file)) != 0; }

    bool Remove(TextView path) override { return sys::Table().remove(WidePath(path)) != 0; }

    // The times; the attributes wait until the copy is in place, as a
    // read-only copy could not be removed if it failed to get there.
    void KeepMetadata(NativeFile copy, const FileMetadata& metadata) override {
        const FILETIME created = FiletimeOf(metadata.created), accessed = FiletimeOf(metadata.accessed),
                       written = FiletimeOf(metadata.modified);
        ::SetFileTime(sys::Handle(copy), &created, &accessed, &written);
    }

    void KeepMetadataInPlace(TextView target, const FileMetadata& metadata) override {
        ::SetFileAttributesW(WidePath(target), metadata.attributes);
    }

    // The renames are written through already (MOVEFILE_WRITE_THROUGH).
    void SyncFolder(TextView) override {}

    uint64_t ProcessId() override { return ::GetCurrentProcessId(); }
};

}  // namespace

MovePrimitives& NativeMovePrimitives() {
    static Win32MovePrimitives primitives;
    return primitives;
}

}  // namespace skarvel::os
