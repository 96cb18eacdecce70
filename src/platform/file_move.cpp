// The move of platform/file_move.h, written once over the operations of
// platform/file_move_primitives.h: a rename within one volume; between volumes
// a copy under a temporary name beside the target, flushed and renamed into
// place, and only then the removal of the source.
#include "platform/file_move.h"

#include <memory>
#include <string>

#include "platform/file_move_primitives.h"

namespace skarvel::os {
namespace {

constexpr size_t kCopyBlock = 256 * 1024;

// Temporary names tried before giving up: another process may hold one name
// or a few, never this many in a row.
constexpr int kTemporaryNameAttempts = 100;

// The text before path's last component, with its separator; empty when path
// has none: "/data/a.csv" => "/data/", "a.csv" => "".
TextView FolderPart(TextView path) {
    const size_t split = path.find_last_of(kFolderEnds);
    return split == TextView::npos ? TextView() : path.substr(0, split + 1);
}

void AppendDecimal(std::u16string& text, uint64_t number) {
    for (const char digit : std::to_string(number)) text.push_back(static_cast<char16_t>(digit));
}

// Closes the file when it goes out of scope, unless closed before.
class ScopedFile {
public:
    explicit ScopedFile(MovePrimitives& primitives, NativeFile file = kNoFile)
        : m_primitives(primitives), m_file(file) {}
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ~ScopedFile() { Close(); }

    void Reset(NativeFile file) {
        Close();
        m_file = file;
    }
    NativeFile Get() const { return m_file; }
    bool IsOpen() const { return m_file != kNoFile; }
    // False when the system reports an error on closing (a delayed write that failed).
    bool Close() {
        if (m_file == kNoFile) return true;
        const NativeFile file = m_file;
        m_file = kNoFile;
        return m_primitives.Close(file);
    }

private:
    MovePrimitives& m_primitives;
    NativeFile m_file;
};

unsigned g_uTemporarySequence = 0;  // with the process id, makes temporary names unique

// A new file in folder under a name of its own, made from name: removed again
// unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(MovePrimitives& primitives, TextView folder, TextView name)
        : m_primitives(primitives), m_file(primitives) {
        std::u16string unique;
        AppendDecimal(unique, primitives.ProcessId());
        unique.push_back(u'-');
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            // Hidden where a leading dot hides, and with an extension that no
            // log file search matches: ".archived.csv.4242-7.tmp".
            m_strPath.assign(folder).append(u".").append(name).append(u".").append(unique);
            AppendDecimal(m_strPath, ++g_uTemporarySequence);
            m_strPath.append(u".tmp");
            NativeFile file = kNoFile;
            const CreateResult created = primitives.CreateNew(m_strPath, file);
            if (created == CreateResult::Created) {
                m_file.Reset(file);
                return;
            }
            if (created == CreateResult::Failed) break;
        }
        m_strPath.clear();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        m_file.Close();
        if (!m_strPath.empty()) m_primitives.Remove(m_strPath);
    }

    bool IsOpen() const { return m_file.IsOpen(); }
    NativeFile Get() const { return m_file.Get(); }
    bool Close() { return m_file.Close(); }
    TextView Path() const { return m_strPath; }
    // The file now has another name: nothing to remove.
    void Release() { m_strPath.clear(); }

private:
    MovePrimitives& m_primitives;
    ScopedFile m_file;
    std::u16string m_strPath;  // empty when there is nothing to remove
};

bool WriteAll(MovePrimitives& primitives, NativeFile file, const char* data, size_t size) {
    while (size > 0) {
        const size_t written = primitives.Write(file, data, size);
        if (written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool CopyContents(MovePrimitives& primitives, NativeFile from, NativeFile to) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBlock);
    for (;;) {
        const std::optional<size_t> got = primitives.Read(from, buffer.get(), kCopyBlock);
        if (!got) return false;
        if (*got == 0) return true;
        if (!WriteAll(primitives, to, buffer.get(), *got)) return false;
    }
}

MoveResult CopyAcrossVolumes(MovePrimitives& primitives, TextView from, TextView to) {
    FileMetadata metadata;
    ScopedFile source(primitives, primitives.OpenToCopy(from, metadata));
    if (!source.IsOpen()) return MoveResult::NotMoved;
    const TextView folder = FolderPart(to);
    TemporaryFile copy(primitives, folder, to.substr(folder.size()));
    if (!copy.IsOpen() || !CopyContents(primitives, source.Get(), copy.Get())) return MoveResult::NotMoved;
    // What a rename would have kept: the permissions and times now, what
    // would stop the removal of a failed copy once it is in place.
    primitives.KeepMetadata(copy.Get(), metadata);
    if (!primitives.Flush(copy.Get()) || !copy.Close()) return MoveResult::NotMoved;
    source.Close();
    if (primitives.RenameOver(copy.Path(), to) != RenameResult::Renamed) return MoveResult::NotMoved;
    copy.Release();
    primitives.KeepMetadataInPlace(to, metadata);
    // The new name reaches the disk before the source goes, so that a crash
    // in between cannot lose both.
    primitives.SyncFolder(folder);
    // A source that cannot be removed (one in use, on Windows) stays: then
    // both files remain, and the move has happened all the same.
    primitives.Remove(from);
    return MoveResult::Moved;
}

}  // namespace

MoveResult MoveFileOver(TextView source, TextView target, MovePrimitives& primitives) {
    if (source.empty() || target.empty() || source.find(u'\0') != TextView::npos ||
        target.find(u'\0') != TextView::npos)
        return MoveResult::NotMoved;
    const FileIdentity from = primitives.Identify(source);
    if (from.kind != FileIdentity::Kind::File) return MoveResult::NotMoved;
    const FileIdentity to = primitives.Identify(target);
    // One file under both names (the same text, another spelling, a hard link,
    // a second mount of the folder): a copy followed by the removal of the
    // source would remove the file itself.
    if (from.SameFileAs(to)) return MoveResult::AlreadyInPlace;
    if (to.kind == FileIdentity::Kind::Folder) return MoveResult::NotMoved;
    switch (primitives.RenameOver(source, target)) {
        case RenameResult::Renamed:
            return MoveResult::Moved;
        case RenameResult::Failed:
            return MoveResult::NotMoved;
        case RenameResult::OtherVolume:
            break;
    }
    return CopyAcrossVolumes(primitives, source, target);
}

MoveResult MoveFileOver(TextView source, TextView target) {
    return MoveFileOver(source, target, NativeMovePrimitives());
}

}  // namespace skarvel::os
