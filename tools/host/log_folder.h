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

// The records of one log file, one after the other, as ReadLogFile gives
// them. The steps around the records are out of line; taking the next record
// is inline, so that a reading's loop costs little beside the library's call.
class LogFileReading {
public:
    // Opens the file and reads its first record into record, which stays the
    // one every later record is read into. A file that no longer exists is
    // not opened (the library would create it).
    LogFileReading(CSkarvel& parser, const std::u16string& path, FileContent& record);
    LogFileReading(const LogFileReading&) = delete;
    LogFileReading& operator=(const LogFileReading&) = delete;
    ~LogFileReading();

    // Whether record holds one more record, that of LineNumber(), with the
    // fields it had when IsShort(); each call after the first reads the next.
    bool Next(FileContent& record) {
        if (m_bGiven) {
            if (m_lineNumber == m_lastLine) return false;
            // The end of the file and a short line both answer SKARVEL_E_FAIL;
            // only a short line writes the record, and its time text is never empty.
            record.szTagName[0] = record.szValue[0] = record.szTime[0] = u'\0';
            m_rc = m_parser.GetNextRecord(m_handle, record);
            ++m_lineNumber;
        }
        m_bGiven = true;
        if (m_rc == SKARVEL_E_RELEASE_DATE_MISMATCH) return Stop(ReadStatus::ReleaseDateMismatch);
        m_bShort = m_rc != SKARVEL_OK;
        if (m_bShort && record.szTime[0] == u'\0') return Stop(m_summary.status);  // the end of the file
        if (m_lineNumber > m_completeLines && !TakesLastLine()) return Stop(m_summary.status);
        ++m_summary.records;
        if (m_bShort) m_summary.shortLineNumbers.push_back(m_lineNumber);
        return true;
    }
    uint64_t LineNumber() const { return m_lineNumber; }
    bool IsShort() const { return m_bShort; }
    // How the reading went, once Next has answered false.
    const ReadSummary& Summary() const { return m_summary; }

private:
    bool Stop(ReadStatus status) {
        m_summary.status = status;
        m_lastLine = m_lineNumber;
        return false;
    }
    // For a line past those that had their line end: whether it is read.
    bool TakesLastLine();

    CSkarvel& m_parser;
    SkarvelFileHandle m_handle = nullptr;
    ReadSummary m_summary;
    std::u16string m_path;
    uint64_t m_size = UINT64_MAX;  // as reading began; UINT64_MAX when not a regular file
    uint64_t m_completeLines = UINT64_MAX;
    uint64_t m_lastLine = 0;
    // Three header lines come first; each call then reads one line.
    uint64_t m_lineNumber = 4;
    int32_t m_rc = SKARVEL_OK;
    bool m_bGiven = true;  // false while the first record waits in record
    bool m_bShort = false;
};

// Opens the file, reads each of its records into sink and closes it. A file
// that no longer exists is not opened (the library would create it). What is
// read is the file as it was when reading began: the records of the lines
// that had their line end then, and the last line without one only when the
// file has not changed since (see ReadSummary); what is appended meanwhile
// is left for the next reading. Sink is any callable of RecordSink's form,
// called without the cost of a std::function.
template <typename Sink>
ReadSummary ReadLogFileTo(CSkarvel& parser, const std::u16string& path, Sink&& sink) {
    // Zeroed whole: a host may read a field as a block beyond its text.
    FileContent record{};
    LogFileReading reading(parser, path, record);
    while (reading.Next(record)) sink(static_cast<const FileContent&>(record), reading.LineNumber(), reading.IsShort());
    return reading.Summary();
}

// ReadLogFileTo, the records read into the two of records in turn (each
// zeroed whole before the first): the record a sink was given stays as it
// was until the sink's next call has returned, so that a sink may keep the
// work on a record for its next call, when the library's stores into it are
// long done (a copy right after them waits for them).
template <typename Sink>
ReadSummary ReadLogFileInTurns(CSkarvel& parser, const std::u16string& path, FileContent (&records)[2], Sink&& sink) {
    LogFileReading reading(parser, path, records[0]);
    for (size_t k = 0; reading.Next(records[k]); k ^= 1)
        sink(static_cast<const FileContent&>(records[k]), reading.LineNumber(), reading.IsShort());
    return reading.Summary();
}

inline ReadSummary ReadLogFile(CSkarvel& parser, const std::u16string& path, const RecordSink& sink) {
    return ReadLogFileTo(parser, path, sink);
}

// Line number (from 1) of a file, without its line end; empty when the file
// is shorter or cannot be read.
std::string ReadFileLine(const std::string& path, int number);

// The size of a file in bytes, 0 when unknown.
uint64_t FileSize(const std::string& path);

}  // namespace skarvel::host
