// What the commands do with a log folder through a parser: list its log files
// in time order, read a file's records, and the few facts the program reads
// from the files itself for its messages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "skarvel.h"
#include "time_text.h"

namespace skarvel::host {

inline constexpr char kTagTableName[] = "TagNameIDTable.csv";

struct LogFile {
    std::u16string path;                // as the enumerator returned it
    std::optional<CivilSeconds> begin;  // nullopt: the name carries no readable stamp
    std::optional<CivilSeconds> end;
};

// The log files of the parser's folder whose range shares an instant with the
// window, ordered by begin time (a file with only an end, by its end), then by path.
std::vector<LogFile> ListLogFiles(CSkarvel& parser, CivilSeconds from, CivilSeconds to);

// Why the folder cannot be read: empty when it can be listed and entered,
// else a sentence naming it with the system's reason ("cannot list FOLDER:
// Permission denied"). A folder that the enumerator cannot list yields no
// file, which alone would read as an empty folder.
std::string FolderProblem(const std::string& folder);


enum class ReadStatus {
    Read,
    NotOpened,
    ReleaseDateMismatch,
    Missing,           // the file no longer exists: not opened, so not created
    LinkLeadsNowhere,  // a symbolic link to a file that does not exist
};

struct ReadSummary {
    ReadStatus status = ReadStatus::Read;
    uint64_t records = 0;                  // every record given, short lines included
    std::vector<uint64_t> shortLineNumbers;
    // The number of the file's last line when it had no line end as reading
    // began, 0 when it had one. That line was given as a record only when the
    // file was the same size after it was read (finished, or a writer paused
    // mid-line: nothing tells the two apart).
    uint64_t lastLineWithoutEnd = 0;
    bool lastLineRead = false;
};

// One record with the number of its line in the file; a short line gives the
// fields it had.
using RecordSink = std::function<void(const FileContent& record, uint64_t lineNumber, bool isShort)>;

// Opens the file, reads each of its records into sink and closes it. A file
// that no longer exists is not opened (the library would create it). What is
// read is the file as it was when reading began: the records of the lines
// that had their line end then, and the last line without one only when the
// file has not changed since (see ReadSummary); what is appended meanwhile
// is left for the next reading.
ReadSummary ReadLogFile(CSkarvel& parser, const std::u16string& path, const RecordSink& sink);

// Line number (from 1) of a file, without its line end; empty when the file
// is shorter or cannot be read.
std::string ReadFileLine(const std::string& path, int number);

// The size of a file in bytes, 0 when unknown.
uint64_t FileSize(const std::string& path);

}  // namespace skarvel::host
