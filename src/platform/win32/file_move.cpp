// Win32 implementation of platform/file_move.h: MoveFileExW within one volume;
// between volumes a copy, written through to disk, that is moved into place
// when complete. A file that another program holds open without allowing its
// deletion is not moved: the system refuses, as it does for any program.
#include "platform/file_move.h"

#include <memory>
#include <string>

#include "platform/win32/syscalls.h"

namespace skarvel::os {
namespace {

constexpr DWORD kCopyBlock = 256 * 1024;
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// Closes the handle when it goes out of scope, unless closed before.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    void Reset(HANDLE handle) {
        Close();
        m_handle = handle;
    }
    HANDLE Get() const { return m_handle; }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    // False when the system reports an error on closing.
    bool Close() {
        if (m_handle == INVALID_HANDLE_VALUE) return true;
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return sys::Table().close(handle) != 0;
    }

private:
    HANDLE m_handle;
};

// The identity of a file: its volume and its index there. False when the path
// names nothing that can be opened.
bool IdentityOf(const std::u16string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // No access asked and every sharing allowed: this works even on a file in use.
    FileHandle file(::CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.IsOpen() && ::GetFileInformationByHandle(file.Get(), &info);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

unsigned g_uTemporarySequence = 0;  // with the process id, makes temporary names unique

// A new file beside the target under a name of its own, removed again unless
// it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::u16string& target) {
        // The folder part keeps its last separator (or the drive's colon).
        const size_t split = target.find_last_of(u"\\/:");
        const std::u16string folder = split == std::u16string::npos ? u"" : target.substr(0, split + 1);
        const std::u16string name = target.substr(folder.size());
        const std::string unique = std::to_string(::GetCurrentProcessId()) + "-";
        for (int attempt = 0; attempt < 100 && !m_file.IsOpen(); ++attempt) {
            // With an extension that no log file search matches.
            std::string suffix = unique + std::to_string(++g_uTemporarySequence) + ".tmp";
            m_strPath = folder + u"." + name + u"." + std::u16string(suffix.begin(), suffix.end());
            m_file.Reset(sys::Table().open(Wide(m_strPath), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!m_file.IsOpen() && ::GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (!m_file.IsOpen()) m_strPath.clear();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        m_file.Close();
        if (!m_strPath.empty()) sys::Table().remove(Wide(m_strPath));
    }

    bool IsOpen() const { return m_file.IsOpen(); }
    HANDLE Get() const { return m_file.Get(); }
    bool Close() { return m_file.Close(); }
    const std::u16string& Path() const { return m_strPath; }
    // The file now has another name: nothing to remove.
    void Release() { m_strPath.clear(); }

private:
    FileHandle m_file;
    std::u16string m_strPath;
};

bool WriteAll(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!sys::Table().write(file, data, size, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool CopyContents(HANDLE from, HANDLE to) {
    const auto buffer = std::make_unique<char[]>(kCopyBlock);
    for (;;) {
        DWORD got = 0;
        if (!sys::Table().read(from, buffer.get(), kCopyBlock, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer.get(), got)) return false;
    }
}

MoveResult CopyAcrossVolumes(const std::u16string& from, const std::u16string& to) {
    // Others may go on reading and writing the source meanwhile, as a move by
    // rename would let them.
    FileHandle source(sys::Table().open(Wide(from), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!source.IsOpen() || !::GetFileInformationByHandle(source.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return MoveResult::NotMoved;
    TemporaryFile copy(to);
    if (!copy.IsOpen() || !CopyContents(source.Get(), copy.Get())) return MoveResult::NotMoved;
    // Keep what a move by rename would keep: the times and the attributes.
    ::SetFileTime(copy.Get(), &info.ftCreationTime, &info.ftLastAccessTime, &info.ftLastWriteTime);
    if (!sys::Table().flush(copy.Get()) || !copy.Close()) return MoveResult::NotMoved;
    source.Close();
    if (!sys::Table().move(Wide(copy.Path()), Wide(to), kMoveFlags)) return MoveResult::NotMoved;
    copy.Release();
    ::SetFileAttributesW(Wide(to), info.dwFileAttributes);
    // The source goes only now that its copy is in place on the disk. A source
    // in use without delete sharing stays: then both files remain.
    sys::Table().remove(Wide(from));
    return MoveResult::Moved;
}

}  // namespace

MoveResult MoveFileOver(TextView source, TextView target) {
    if (source.empty() || target.empty() || source.find(u'\0') != TextView::npos ||
        target.find(u'\0') != TextView::npos)
        return MoveResult::NotMoved;
    const std::u16string from(source), to(target);
    BY_HANDLE_FILE_INFORMATION sourceInfo;
    if (!IdentityOf(from, sourceInfo) || (sourceInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return MoveResult::NotMoved;
    BY_HANDLE_FILE_INFORMATION targetInfo;
    if (IdentityOf(to, targetInfo)) {
        // One file under both names (another spelling, a hard link): a copy
        // followed by the removal of the source would remove the file itself.
        if (SameFile(sourceInfo, targetInfo)) return MoveResult::AlreadyInPlace;
        if (targetInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return MoveResult::NotMoved;
    }
    if (sys::Table().move(Wide(from), Wide(to), kMoveFlags)) return MoveResult::Moved;
    if (::GetLastError() != ERROR_NOT_SAME_DEVICE) return MoveResult::NotMoved;
    return CopyAcrossVolumes(from, to);
}

}  // namespace skarvel::os
