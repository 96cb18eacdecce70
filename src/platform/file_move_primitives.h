// The seam under a move: the few file operations that the move of
// platform/file_move.cpp is written over. posix/ and win32/ give the real ones;
// a test may give others (an in-memory file system that fails where told).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "platform/file_move.h"
#include "platform/os.h"

namespace skarvel::os {

// The characters that this system takes as the end of a path's folder part:
// the separator, and on Windows "/" too and the colon of a drive ("C:name").
#if defined(_WIN32)
inline constexpr char16_t kFolderEnds[] = u"\\/:";
#else
inline constexpr char16_t kFolderEnds[] = u"/";
#endif

// What a path names, and which file it is: two paths name one file when both
// have the same volume and index (another spelling, a hard link).
struct FileIdentity {
    enum class Kind {
        None,    // nothing, or nothing that can be looked at
        File,    // a regular file
        Folder,
        Other,   // a device, a named pipe, ...
    };
    Kind kind = Kind::None;
    uint64_t volume = 0;
    uint64_t index = 0;

    bool SameFileAs(const FileIdentity& other) const {
        return kind != Kind::None && other.kind != Kind::None && volume == other.volume && index == other.index;
    }
};

// What a rename keeps of a file and a copy has to be given.
struct FileMetadata {
    // Since the system's epoch (1970 on POSIX, 1601 on Windows).
    struct Time {
        int64_t seconds = 0;
        int32_t nanoseconds = 0;
    };
    uint32_t attributes = 0;  // the permission bits on POSIX, the file attributes on Windows
    Time created;             // Windows only
    Time accessed;
    Time modified;
};

enum class RenameResult {
    Renamed,      // source has the target name now; an existing target was replaced
    OtherVolume,  // nothing changed: source and target are on two volumes
    Failed,       // nothing changed, for any other reason
};

enum class CreateResult {
    Created,
    NameTaken,  // something has that name already: another name may do
    Failed,     // no file can be made there (a missing folder, no permission)
};

// Paths are given as the host gave them and never hold a NUL. A file is an
// open file of the system, kNoFile for none.
class MovePrimitives {
public:
    // The identity of what path names; its kind is None when it names nothing.
    virtual FileIdentity Identify(TextView path) = 0;

    // Gives from the name to, replacing a file there, as one step.
    virtual RenameResult RenameOver(TextView from, TextView to) = 0;

    // Opens a regular file for reading its contents, and reads what a rename
    // would keep of it before reading can change its access time; kNoFile
    // when path names none or it cannot be opened. Others may go on reading
    // and writing it meanwhile.
    virtual NativeFile OpenToCopy(TextView path, FileMetadata& metadata) = 0;

    // Makes a new, empty file of that name and opens it for writing, closed to
    // others (POSIX mode 0600; no sharing on Windows); never opens a file
    // that exists already.
    virtual CreateResult CreateNew(TextView path, NativeFile& file) = 0;

    // Reads up to size bytes at the file's position: nullopt on failure, 0 at the end.
    virtual std::optional<size_t> Read(NativeFile file, char* buffer, size_t size) = 0;

    // Writes up to size bytes: how many were written, 0 on failure.
    virtual size_t Write(NativeFile file, const char* data, size_t size) = 0;

    // Puts what was written to the file on the disk; false on failure.
    virtual bool Flush(NativeFile file) = 0;

    // False when the system reports an error on closing (a delayed write that failed).
    virtual bool Close(NativeFile file) = 0;

    // Removes the name; false when it stays (a file in use on Windows).
    virtual bool Remove(TextView path) = 0;

    // Gives the open copy what can be set on an open file of the source's
    // metadata (permissions, times), as far as the system lets it.
    virtual void KeepMetadata(NativeFile copy, const FileMetadata& metadata) = 0;

    // Gives the copy, now under the target name, what can be set only once it
    // is in place (attributes that would keep a failed copy from being removed).
    virtual void KeepMetadataInPlace(TextView target, const FileMetadata& metadata) = 0;

    // Makes the renames into folder last through a crash, where a rename does
    // not on its own. folder is the text before a path's last component, with
    // its separator: "/data/archive/", or empty for the current folder.
    virtual void SyncFolder(TextView folder) = 0;

    // A number that no other process running now has: part of a temporary name.
    virtual uint64_t ProcessId() = 0;

protected:
    ~MovePrimitives() = default;
};

// The real operations of this system.
MovePrimitives& NativeMovePrimitives();

// The move of file_move.h over the given operations.
MoveResult MoveFileOver(TextView source, TextView target, MovePrimitives& primitives);

}  // namespace skarvel::os
