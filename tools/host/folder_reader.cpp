/*
 * Reads the log files of folders, or single files, and hands their records and warnings to a
 * FolderReadSink. ReadPaths sends each path to ReadFolder or ReadLogFileAlone; both load the tag
 * tables first and end in ReadOneFile, which filters the records and passes them on singly or
 * through the sink's batch. The sink sees BeginFolder, the number of files, then for each file
 * BeginFile, its records and EndFile. An error in reading one file becomes a warning and the next
 * file follows, while an exception from the sink or a lack of memory ends the whole reading.
 */
#include "folder_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "host_os.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

// Loads the main table of tables, with a warning when there is none to load.
void LoadTables(FolderTables& tables, const std::string& folder, FolderReadSink& sink) {
    const TableState& state = tables.LoadMain();
    // Neither state ends the reading. The warning is given here, once and ahead of the files, not
    // for each file.
    if (state.kind == TableState::Missing)
        sink.Warning({WarningKind::NoTagTable, folder, 0,
                      tables.Given() ? ShowName(state.path) + " does not exist: an empty tag table is used"
                                     : ShowName(folder) + " holds no " + kTagTableName + ": an empty tag table is used"});
    else if (state.kind == TableState::Unreadable)
        sink.Warning({WarningKind::TableUnreadable, state.path, 0,
                      "the tag table " + ShowName(state.path) + " cannot be read (" + state.reason +
                          "): an empty tag table is used"});
}

// The records of a file mostly share their second with the one before, and
// their minute nearly always. The time text is compared with the last one as
// a block of its first 20 units (a record time's 19 and the NUL): equal
// blocks are equal texts, or two texts too long to be a time. When only the
// seconds differ they alone are read; any other change parses the text.
class RecordTimeCache {
public:
    // After "2016/06/09 23:11:40", the text "2016/06/09 23:11:43" has the same first 17 units, so
    // its time is the last one - 40 + 43. The shortcut needs a valid m_time, which vouches for the
    // shared date, hour and minute.
    std::optional<CivilSeconds> Parse(const char16_t (&text)[SKARVEL_FIELD_CHARS]) {
        if (std::memcmp(text, m_text, sizeof m_text) == 0) return m_time;
        if (m_time && std::memcmp(text, m_text, kSecondsAt * sizeof(char16_t)) == 0 && IsDigit(text[kSecondsAt]) &&
            IsDigit(text[kSecondsAt + 1]) && text[kTimeUnits] == u'\0') {
            const int second = (text[kSecondsAt] - u'0') * 10 + (text[kSecondsAt + 1] - u'0');
            // Two digits from 60 to 99 go on to the full parse, which decides about them.
            if (second <= 59) {
                std::memcpy(m_text, text, sizeof m_text);
                m_time = *m_time - m_second + second;
                m_second = second;
                return m_time;
            }
        }
        // Stored before the parse and whatever it gives, so that a repeated text that is no time
        // is answered from the cache too.
        std::memcpy(m_text, text, sizeof m_text);
        // No NUL among the first 20 units means a text longer than 19 units, which cannot be a
        // time and is not parsed.
        const char16_t* end = std::find(text, text + kTimeUnits + 1, u'\0');
        m_time = end == text + kTimeUnits + 1 ? std::nullopt
                                              : ParseRecordTime(std::u16string_view(text, end - text));
        if (m_time) m_second = (text[kSecondsAt] - u'0') * 10 + (text[kSecondsAt + 1] - u'0');
        return m_time;
    }

private:
    static constexpr size_t kTimeUnits = 19;  // "2016/06/09 23:11:40"
    static constexpr size_t kSecondsAt = 17;
    static bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

    // Starts as an empty text, whose time is none.
    char16_t m_text[kTimeUnits + 1] = {};
    // Belongs to m_text, as m_second does: the three must change together, or the seconds shortcut
    // starts from a wrong time.
    std::optional<CivilSeconds> m_time;
    int m_second = 0;  // the seconds of m_time
};

}  // namespace

// Both bounds are inclusive. With either bound set, a record whose time cannot be read is dropped;
// with none, it is kept. An empty tag list keeps every tag.
bool RecordFilter::Keeps(const std::optional<CivilSeconds>& time, const char16_t* tagName) const {
    if (from || to) {
        if (!time) return false;
        if (from && *time < *from) return false;
        if (to && *time > *to) return false;
    }
    return tags.empty() || std::find(tags.begin(), tags.end(), tagName) != tags.end();
}

CivilSeconds EarliestStamp() { return *ParseTimeArgument("0100-01-01T00:00:00"); }
CivilSeconds LatestStamp() { return *ParseTimeArgument("9999-12-31T23:59:59"); }

bool ReadOneFile(CSkarvel& parser, const std::u16string& path, const RecordFilter& filter, FolderReadSink& sink,
                 uint64_t& recordsKept, FolderTables& tables) {
    const std::string utf8Path = ToUtf8(path);
    sink.BeginFile(path);
    ReadSummary summary;
    RecordTimeCache times;
    // What the sink throws (its output failed, say) ends the reading; only the
    // reading's own errors are this file's.
    std::exception_ptr sinkError;
    // lastGiven counts lines the filter drops as well, and tells how far a failed reading came.
    // lastKeptLine moves only with kept records, and decides whether a last line without an end is
    // worth a warning.
    uint64_t lastGiven = 0;
    uint64_t lastKeptLine = 0;
    std::string tableUsed;
    // The batch takes records without a look at the filter, so it may be used only when the filter
    // keeps everything. A null batch means one Record call for each record.
    const bool keepsAll = !filter.from && !filter.to && filter.tags.empty();
    RecordTextBatch* const batch = keepsAll ? sink.TextBatch() : nullptr;
    // Zeroed whole: a host may read a field as a block beyond its text.
    FileContent records[2]{};
    // Into a batch, a record is added at the next call, a library call after
    // the library wrote it, and before anything else goes to the sink: a copy
    // right after the library's stores waits for them.
    const FileContent* waiting = nullptr;
    const auto addWaiting = [&] {
        if (waiting == nullptr) return;
        const FileContent* const record = waiting;
        // Cleared before Add, so that a record whose Add throws is not added a second time.
        waiting = nullptr;
        try {
            batch->Add(*record);
        } catch (...) {
            sinkError = std::current_exception();
            throw;
        }
    };
    const auto take = [&](const FileContent& record, uint64_t lineNumber, bool isShort) {
        lastGiven = lineNumber;
        if (batch != nullptr && !isShort) {
            ++recordsKept;
            lastKeptLine = lineNumber;
            addWaiting();
            waiting = &record;
            return;
        }
        const auto time = times.Parse(record.szTime);
        if (!keepsAll && !filter.Keeps(time, record.szTagName)) return;
        ++recordsKept;
        lastKeptLine = lineNumber;
        addWaiting();
        try {
            if (isShort)
                sink.Warning({WarningKind::ShortLine, utf8Path, lineNumber,
                              ShowName(utf8Path) + ":" + std::to_string(lineNumber) + ": short line"});
            sink.Record(record, time, lineNumber);
        } catch (...) {
            sinkError = std::current_exception();
            throw;
        }
    };
#ifdef SKARVEL_HOST_WIDE_COPY
    // take, with the batch's copy 32 bytes a step: a short line's record goes to take.
    const auto takeWide = [&](const FileContent& record, uint64_t lineNumber, bool isShort)
                              __attribute__((target("avx2"))) {
        if (isShort) {
            take(record, lineNumber, isShort);
            return;
        }
        // batch is used without a null check from here on: this function is chosen only when there
        // is a batch and CopiesWide() allows the wide copy.
        lastGiven = lineNumber;
        ++recordsKept;
        lastKeptLine = lineNumber;
        if (waiting != nullptr) {
            const FileContent* const previous = waiting;
            waiting = nullptr;
            try {
                batch->AddWide(*previous);
            } catch (...) {
                sinkError = std::current_exception();
                throw;
            }
        }
        waiting = &record;
    };
#endif
    try {
        summary = ReadWithItsTable(&tables, path, [&] {
#ifdef SKARVEL_HOST_WIDE_COPY
            const ReadSummary read = batch != nullptr && RecordTextBatch::CopiesWide()
                                         ? ReadLogFileInTurns(parser, path, records, takeWide)
                                         : ReadLogFileInTurns(parser, path, records, take);
#else
            const ReadSummary read = ReadLogFileInTurns(parser, path, records, take);
#endif
            // The last record has no next call to add it. Without this line a file's last full
            // record would never reach the batch.
            addWaiting();
            return read;
        }, tableUsed);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that it is not taken for an error of
        // this one file.
        throw;
    } catch (const std::exception& error) {
        if (sinkError) throw;
        // The waiting record was read whole before the error, so it still counts and goes ahead of
        // the warning.
        addWaiting();
        // The library reports an error of the system as an exception: this file
        // stops here, the others are still read.
        sink.Warning({WarningKind::FileError, utf8Path, 0,
                      lastGiven == 0 ? "skipped " + ShowName(utf8Path) + ": " + error.what()
                                     : ShowName(utf8Path) + ": read up to line " + std::to_string(lastGiven) +
                                          ", the rest skipped: " + error.what()});
        sink.EndFile(path, FileSize(utf8Path));
        return false;
    }
    // Zero when there is no such line. The chain below gives at most one warning, and a reading
    // that failed as a whole comes before remarks on its last line. A last line that the filter
    // dropped gets no warning about its missing end.
    const uint64_t lastLine = summary.lastLineWithoutEnd;
    const std::string at = ShowName(utf8Path) + ":" + std::to_string(lastLine);
    if (summary.status == ReadStatus::ReleaseDateMismatch)
        sink.Warning({WarningKind::ReleaseDateMismatch, utf8Path, 0, "skipped " + ShowName(utf8Path) + ": " + MismatchReason(utf8Path, tables)});
    else if (summary.status == ReadStatus::NotOpened)
        sink.Warning({WarningKind::NotOpened, utf8Path, 0, "skipped " + ShowName(utf8Path) + ": cannot be opened"});
    else if (summary.status == ReadStatus::Missing)
        sink.Warning({WarningKind::Missing, utf8Path, 0, "skipped " + ShowName(utf8Path) + ": no longer exists"});
    else if (summary.status == ReadStatus::LinkLeadsNowhere)
        sink.Warning({WarningKind::Missing, utf8Path, 0,
                      "skipped " + ShowName(utf8Path) + ": a symbolic link to a file that does not exist"});
    else if (lastLine != 0 && !summary.lastLineRead)
        sink.Warning({WarningKind::LastLineNotRead, utf8Path, lastLine,
                      at + ": last line not read: it had no line end yet and the file was still changing"});
    else if (lastLine != 0 && lastKeptLine == lastLine)
        sink.Warning({WarningKind::LastLineWithoutEnd, utf8Path, lastLine,
                      at + ": the last line has no line end; it is read as it stands, which is part of a "
                           "line if the file is still being written"});
    sink.EndFile(path, FileSize(utf8Path));
    return summary.status == ReadStatus::Read;
}

void FolderReadSummary::Add(const FolderReadSummary& other) {
    filesListed += other.filesListed;
    filesRead += other.filesRead;
    recordsKept += other.recordsKept;
    foldersNotRead += other.foldersNotRead;
}

FolderReadSummary ReadFolder(CSkarvel& parser, const std::string& folder, const RecordFilter& filter,
                             FolderReadSink& sink, const std::string& table) {
    FolderReadSummary summary;
    sink.BeginFolder(folder);
    // Checked before the tables and the listing. The sink then gets one warning and no FilesListed
    // call, and the folder counts as not read.
    if (const std::string problem = FolderProblem(folder); !problem.empty()) {
        sink.Warning({WarningKind::FolderNotRead, folder, 0, ShowName(problem)});
        summary.foldersNotRead = 1;
        return summary;
    }
    FolderTables tables(parser, folder, table);
    LoadTables(tables, folder, sink);
    // An absent bound is filled in for the listing only. Filled into the filter itself, it would
    // make ReadOneFile give up the batch and drop records without a readable time.
    const std::vector<LogFile> files =
        ListLogFiles(parser, filter.from.value_or(EarliestStamp()), filter.to.value_or(LatestStamp()));
    summary.filesListed = files.size();
    sink.FilesListed(files.size());
    for (const LogFile& file : files) {
        if (ReadOneFile(parser, file.path, filter, sink, summary.recordsKept, tables)) ++summary.filesRead;
    }
    return summary;
}

// "logs/a.csv" gives "logs". A bare "a.csv" has no parent path and gives ".", the current folder.
std::string FolderOf(const std::string& file) {
    const std::filesystem::path parent = NativePath(file).parent_path();
    return parent.empty() ? std::string(".") : Utf8Path(parent);
}

// The folder is neither checked nor listed: the one file counts as listed even if it turns out to
// be missing, which ReadOneFile then reports. parser has to be the one made for folder, as in
// ReadLogFileAlone.
FolderReadSummary ReadFileOfFolder(CSkarvel& parser, const std::string& folder, const std::u16string& file,
                                   const RecordFilter& filter, FolderReadSink& sink, const std::string& table) {
    FolderReadSummary summary;
    sink.BeginFolder(folder);
    summary.filesListed = 1;
    sink.FilesListed(1);
    FolderTables tables(parser, folder, table);
    LoadTables(tables, folder, sink);
    if (ReadOneFile(parser, file, filter, sink, summary.recordsKept, tables)) ++summary.filesRead;
    return summary;
}

FolderReadSummary ReadLogFileAlone(CSkarvelMgr& manager, const std::string& file, const RecordFilter& filter,
                                   FolderReadSink& sink, const std::string& table) {
    const std::string folder = FolderOf(file);
    return ReadFileOfFolder(*manager.AddFileParser(ToUtf16(folder).c_str()), folder, ToUtf16(file), filter, sink,
                            table);
}

FolderReadSummary ReadPaths(CSkarvelMgr& manager, const std::vector<std::string>& paths, const RecordFilter& filter,
                            FolderReadSink& sink, const std::string& table) {
    FolderReadSummary summary;
    for (const std::string& path : paths) {
        std::error_code error;
        // A path whose kind cannot be determined is treated as a folder, since ReadFolder checks
        // it with FolderProblem before reading. A path given twice is read and counted twice.
        if (std::filesystem::is_directory(NativePath(path), error) || error)
            summary.Add(ReadFolder(*manager.AddFileParser(ToUtf16(path).c_str()), path, filter, sink, table));
        else
            summary.Add(ReadLogFileAlone(manager, path, filter, sink, table));
    }
    return summary;
}

}  // namespace skarvel::host
