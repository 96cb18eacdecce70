// Reading a log folder's records the way every host shows them: the folder's
// tag table loaded without ever creating a file in the folder, the log files
// of a window in begin-time order, each record kept when its time lies in the
// window and its tag is one asked for, and what went wrong on the way told as
// a warning naming the file (and line) while the rest is still read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kept_tables.h"
#include "log_folder.h"
#include "record_batch.h"
#include "skarvel.h"
#include "time_text.h"

namespace skarvel::host {

// The records asked for. An absent bound does not limit; with no bound at
// all a record without a readable time is kept too.
struct RecordFilter {
    std::optional<CivilSeconds> from;
    std::optional<CivilSeconds> to;
    std::vector<std::u16string> tags;  // empty: every tag

    bool Keeps(const std::optional<CivilSeconds>& time, const char16_t* tagName) const;
};

enum class WarningKind {
    NoTagTable,           // the folder holds no table: an empty one is used
    TableUnreadable,      // the table cannot be read: an empty one is used
    ReleaseDateMismatch,  // a file written against another table, skipped
    NotOpened,            // a file that could not be opened, skipped
    Missing,              // a listed file that no longer exists (or a link to none), skipped
    ShortLine,            // a record from a line that lacks fields
    LastLineWithoutEnd,   // a record from a last line without a line end: it may be a part
    LastLineNotRead,      // a last line without a line end, not read: the file was changing
    FileError,            // an error of the system while the file was read, skipped from there on
    FolderNotRead,        // a folder that cannot be listed or entered: none of its files is read
};

struct ReadWarning {
    WarningKind kind;
    std::string file;  // UTF-8; the folder for NoTagTable and FolderNotRead
    uint64_t line = 0;  // from 1; 0 when the warning is about the whole file
    std::string message;  // a whole sentence naming the file (and line)
};

// What a reading hands over, in file order and then line order.
class FolderReadSink {
public:
    // The folder whose files follow, as given (a file's own folder when a file was given).
    virtual void BeginFolder(const std::string& /*folder*/) {}
    // How many log files the window lists in that folder, before the first is read.
    virtual void FilesListed(uint64_t /*count*/) {}
    // The file whose records follow.
    virtual void BeginFile(const std::u16string& /*path*/) {}
    virtual void Record(const FileContent& record, const std::optional<CivilSeconds>& time,
                        uint64_t lineNumber) = 0;
    virtual void Warning(const ReadWarning& warning) = 0;
    // A sink that takes records as their texts in batches: when the filter
    // keeps every record, each record that is no short line is put into it
    // instead of a call of Record (its time not parsed), in the same order
    // as the calls. Null: every record is a call of Record.
    virtual RecordTextBatch* TextBatch() { return nullptr; }
    // The file is done; bytes is its size (0 when unknown).
    virtual void EndFile(const std::u16string& /*path*/, uint64_t /*bytes*/) {}

protected:
    ~FolderReadSink() = default;
};

struct FolderReadSummary {
    uint64_t filesListed = 0;
    uint64_t filesRead = 0;  // not skipped
    uint64_t recordsKept = 0;
    uint64_t foldersNotRead = 0;  // could not be listed or entered

    // Whether every file the window lists, in every folder, was read.
    bool Complete() const { return filesRead == filesListed && foldersNotRead == 0; }
    void Add(const FolderReadSummary& other);
};

// Loads the parser's tag table from its folder, or from table when one is
// given (an empty table when there is none, with a NoTagTable warning), then
// reads the records of the log files that overlap the filter's window; a file
// written against another table is read with the table of its release date
// that the folder keeps. The parser must be registered for folder.
FolderReadSummary ReadFolder(CSkarvel& parser, const std::string& folder, const RecordFilter& filter,
                             FolderReadSink& sink, const std::string& table = std::string());

// Reads one log file, whatever its name, against the table the parser has
// loaded (one of tables), or else with the one of tables of the file's
// release date. Returns
// whether it was read (not skipped). An error of the system
// while it is read (a named pipe that cannot seek, a read that fails) is a
// FileError warning naming the file and the reason; the records given before
// it stand.
bool ReadOneFile(CSkarvel& parser, const std::u16string& path, const RecordFilter& filter, FolderReadSink& sink,
                 uint64_t& recordsKept, FolderTables& tables);

// Reads each path in turn: a folder with ReadFolder, a file with ReadLogFileAlone.
FolderReadSummary ReadPaths(CSkarvelMgr& manager, const std::vector<std::string>& paths, const RecordFilter& filter,
                            FolderReadSink& sink, const std::string& table = std::string());

// Reads one log file whatever its name (the live file without a range
// included), against the tag table of the folder that holds it (or table, when
// given) or one it keeps. The folder's
// parser is registered with the manager.
FolderReadSummary ReadLogFileAlone(CSkarvelMgr& manager, const std::string& file, const RecordFilter& filter,
                                   FolderReadSink& sink, const std::string& table = std::string());

// Reads one log file whatever its name against the tag table of folder (or
// table, when given) or one the folder keeps, with the warnings of a folder's
// reading. The parser must be registered for folder.
FolderReadSummary ReadFileOfFolder(CSkarvel& parser, const std::string& folder, const std::u16string& file,
                                   const RecordFilter& filter, FolderReadSink& sink,
                                   const std::string& table = std::string());

// The folder that holds a file, as the path names it: "." for a bare name.
std::string FolderOf(const std::string& file);

// The window that holds every stamp the enumerator can read.
CivilSeconds EarliestStamp();
CivilSeconds LatestStamp();

}  // namespace skarvel::host
