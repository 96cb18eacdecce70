// skarvel check: the health of a log folder. The report has four parts: the
// tag tables (the folder's own and the kept ones), every log file with its
// counts, the names that no window lists, and a summary of the findings.
// A problem is what can lose or hide data (the exit status is 1 then); a note
// is worth knowing but loses nothing, such as the live file's name that
// carries no range, or a gap between two files' ranges.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "command_support.h"
#include "folder_reader.h"
#include "host_os.h"
#include "kept_tables.h"
#include "log_folder.h"
#include "record_output.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

// Filled by the command line parser, which lets only "text" and "json" through as the format.
struct CheckOptions {
    std::string folder;
    std::string format = "text";
};

// One finding about a file of the folder (or the folder), with the first line it concerns.
struct Finding {
    std::string kind;  // a word for scripts: "short-lines", "gap", ...
    std::string file;  // a name in the folder; empty for the folder itself
    uint64_t line = 0;   // from 1; 0 when the finding is about the whole file
    uint64_t count = 1;  // how many lines or records it concerns
    std::string message;
};

// One tag table as the report shows it. The release date and the two sizes are filled only for a
// table in the state Loaded; reads stays empty until CheckFiles has gone through all files.
struct TableReport {
    std::string name;
    TableState state;
    std::string releaseDate;  // its first line as it stands
    uint64_t entries = 0;
    uint64_t bytes = 0;
    std::vector<std::string> reads;  // the files it read (for a kept table)
};

// What is known of one listed file. The counts mean something only when status is Read, and both
// outputs leave them out otherwise.
struct FileReport {
    std::string name;
    // Each is nullopt when that half of the name's range cannot be read; CheckRanges then passes
    // the file over.
    std::optional<CivilSeconds> begin, end;
    ReadStatus status = ReadStatus::Read;
    std::string keptTable;  // the kept table that read it; empty for the folder's
    uint64_t records = 0, shortLines = 0, unknownTags = 0, untimed = 0, blank = 0, unended = 0;
};

// Everything the check finds, collected first and printed afterwards, so that both output formats
// show the same facts. Only problems decides the exit status.
struct CheckReport {
    std::string folder;
    TableReport table;
    std::vector<TableReport> kept;
    std::vector<FileReport> files;
    std::vector<std::string> unlisted;
    std::vector<Finding> problems;
    std::vector<Finding> notes;
};

// A count of 1 gives "1 note"; 0 and 2 give "0 notes" and "2 notes".
std::string Plural(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Compares the last four bytes without regard to case, so "A.CSV" counts too. The bytes go to
// tolower as unsigned char, since a negative value would be undefined there.
bool EndsWithCsv(const std::string& name) {
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension == ".csv";
}

// Lines of a tag table after its release date that hold more than blanks and commas.
uint64_t CountEntryLines(const std::string& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    std::string line;
    uint64_t count = 0;
    // The flag drops after the first line, whatever it holds, so the release date is never counted
    // as an entry. The stream is binary and keeps "\r", which is why it is among the ignored
    // characters: ",,\r" is no entry, "12,abc\r" is one.
    for (bool first = true; std::getline(in, line); first = false) {
        if (!first && line.find_first_not_of(" \t\r,") != std::string::npos) ++count;
    }
    return count;
}

// --- the tables ------------------------------------------------------------

TableReport DescribeTable(const std::string& name, const TableState& state) {
    // A table that is not loaded keeps an empty date and zero sizes; its file is not touched here.
    TableReport table{name, state, {}, 0, 0, {}};
    if (state.kind == TableState::Loaded) {
        table.releaseDate = ReadFileLine(state.path, 1);
        table.entries = CountEntryLines(state.path);
        table.bytes = FileSize(state.path);
    }
    return table;
}

// Loads the folder's own table and records at most one problem about it. A table that is absent or
// unreadable does not end the check. The test for zero entries comes last, because those two
// states have zero entries as well and would otherwise be reported as empty.
void CheckTable(FolderTables& tables, CheckReport& report) {
    const TableState& state = tables.LoadMain();
    report.table = DescribeTable(kTagTableName, state);
    if (state.kind == TableState::Missing)
        report.problems.push_back({"table-missing", kTagTableName, 0, 1,
                                   Format("%s: missing; files are checked against an empty table", kTagTableName)});
    else if (state.kind == TableState::Unreadable)
        report.problems.push_back({"table-unreadable", kTagTableName, 0, 1,
                                   Format("%s: cannot be read (%s); files are checked against an empty table",
                                          kTagTableName, state.reason.c_str())});
    else if (report.table.entries == 0)
        report.problems.push_back(
            {"table-empty", kTagTableName, 0, 1, Format("%s: holds no entries; every tag name is empty", kTagTableName)});
}

// Describes the kept tables without loading them into the parser: each is opened once just to
// learn whether it can be read. An unreadable one is a problem, but it still gets its place in the
// list of tables.
void CheckKeptTables(const std::string& folder, CheckReport& report) {
    for (const std::string& name : KeptTableNames(folder)) {
        TableState state{TableState::Loaded, Utf8Path(NativePath(folder) / NativePath(name)), {}};
        // Opening a stream need not set errno, so an old value is cleared first; if it is still 0
        // after a failure, a general text stands in for the reason.
        errno = 0;
        if (!std::ifstream(NativePath(state.path), std::ios::binary)) {
            state.kind = TableState::Unreadable;
            state.reason = errno != 0 ? std::strerror(errno) : "it cannot be opened";
            report.problems.push_back({"table-unreadable", name, 0, 1, ShowName(name) + ": cannot be read (" + state.reason + ")"});
        }
        report.kept.push_back(DescribeTable(name, state));
    }
}

// --- the files -------------------------------------------------------------

// The lines of a file, read beside the library's records to tell what they
// do not: blank lines, a last line without its line end, and a time field
// that is no hexadecimal count.
class LineScanner {
public:
    // Binary, so that a "\r" before the line end arrives as it is and Next decides about it.
    explicit LineScanner(const std::string& path) : m_in(NativePath(path), std::ios::binary) {}

    // Reads up to line number (from 1); whether the line read last is blank.
    bool BlankAt(uint64_t number, FileReport& file) {
        while (m_number < number && Next(file)) {
        }
        return m_number == number && m_bBlank;
    }
    // Reads what follows the last record, such as blank lines at the end, which no call of BlankAt
    // reaches.
    void Finish(FileReport& file) {
        while (Next(file)) {
        }
    }

private:
    bool Next(FileReport& file) {
        // Reads one line and updates the counters of file; false at the end. A file that ends with
        // "\n" yields no extra empty line after it.
        if (!std::getline(m_in, m_line)) return false;
        ++m_number;
        // getline sets eof only when it meets the end of the file before a "\n", so this is false
        // just for a last line without its line end.
        const bool ended = !m_in.eof();
        if (ended && !m_line.empty() && m_line.back() == '\r') m_line.pop_back();
        // Returns before the counters, so header lines are never blank, untimed or unended in the
        // report.
        if (m_number <= 3) return true;  // the header lines
        if (!ended) ++file.unended;
        // A line of nothing but commas is blank too. Blank lines are not tested for a time, so
        // that one line is not counted twice.
        m_bBlank = m_line.find_first_not_of(" \t,") == std::string::npos;
        if (m_bBlank)
            ++file.blank;
        else if (!IsHexTime(TimeField(m_line)))
            ++file.untimed;
        return true;
    }

    // The time field as the library splits a line: after any leading commas,
    // up to the next comma, blanks trimmed.
    static std::string_view TimeField(std::string_view line) {
        // With ",, 574F2C00 ,12" the leading commas go first, then all from the next comma on,
        // then the blanks, which leaves "574F2C00". A line of commas alone finds no begin; its
        // size is used instead, because substr throws for a position past the end.
        const size_t begin = line.find_first_not_of(',');
        line = line.substr(begin == std::string_view::npos ? line.size() : begin);
        line = line.substr(0, line.find(','));
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) return {};
        return line.substr(first, line.find_last_not_of(" \t") - first + 1);
    }

    // 1 to 8 hexadecimal digits, after an optional 0x: a count that reads as a time.
    static bool IsHexTime(std::string_view field) {
        // The prefix goes only when something follows it, so a bare "0x" stays whole and fails on
        // its "x". Eight digits are the most a 32-bit count can need.
        if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) field.remove_prefix(2);
        return !field.empty() && field.size() <= 8 &&
               std::all_of(field.begin(), field.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
    }

    std::ifstream m_in;
    std::string m_line;
    // The number of the line read last; 0 before the first.
    uint64_t m_number = 0;
    bool m_bBlank = false;
};

// A finding about count lines of a file, the first of them at line first.
void AddLines(std::vector<Finding>& to, const char* kind, const std::string& name, const std::string& shown,
              uint64_t count, uint64_t first, const char* one, const char* many) {
    if (count == 0) return;
    const std::string message = count == 1 && first != 0
                                    ? Format("%s:%llu: %s", shown.c_str(), static_cast<unsigned long long>(first), one)
                                    : shown + ": " + Plural(count, one, many) +
                                          (first != 0 ? Format(", the first at line %llu",
                                                               static_cast<unsigned long long>(first))
                                                      : std::string());
    to.push_back({kind, name, first, count, message});
}

// The findings of one file that was read.
void FindInFile(const FileReport& file, const std::string& shown, uint64_t firstShort, uint64_t firstUnknown,
                CheckReport& report) {
    AddLines(report.problems, "short-lines", file.name, shown, file.shortLines, firstShort, "short line", "short lines");
    AddLines(report.problems, "unknown-tags", file.name, shown, file.unknownTags, firstUnknown,
             "record with a tag ID the table lacks", "records with a tag ID the table lacks");
    // The scanner counts these lines without keeping their numbers, so no first line is given.
    AddLines(report.problems, "untimed-records", file.name, shown, file.untimed, 0, "record with no readable time",
             "records with no readable time");
    if (file.unended != 0)
        report.problems.push_back(
            {"unended-line", file.name, 0, 1, shown + ": the last line has no line end; it may be cut short"});
    // A note, since a blank line holds no data that could be lost.
    AddLines(report.notes, "blank-lines", file.name, shown, file.blank, 0, "blank line", "blank lines");
}

// Reads a file twice side by side: the library delivers the records and a LineScanner follows on
// the same lines, adding what the records do not tell. The finished counts then become findings.
// The file is returned in each case, even when it could not be read, so that the list of files
// stays complete.
FileReport CheckFile(CSkarvel& parser, FolderTables& tables, const LogFile& listed, CheckReport& report) {
    const std::string path = ToUtf8(listed.path);
    FileReport file;
    file.name = NameOf(path);
    const std::string shown = ShowName(file.name);
    file.begin = listed.begin;
    file.end = listed.end;
    LineScanner lines(path);
    uint64_t firstShort = 0, firstUnknown = 0;
    std::string tableUsed;
    const ReadSummary summary = ReadLogFileWithItsTable(
        parser, &tables, listed.path,
        [&](const FileContent& record, uint64_t lineNumber, bool isShort) {
            // Called for each record and before any condition, because the call also moves the
            // scanner on and counts. Inside the test below it would be skipped for records that
            // have a tag name.
            const bool blank = lines.BlankAt(lineNumber, file);
            if (isShort && firstShort == 0) firstShort = lineNumber;
            // A blank line also gives a record without a tag name, but it is no unknown tag. The
            // increment is the last operand, so it counts only the real ones, and the line number
            // is kept at the first.
            if (record.szTagName[0] == u'\0' && !blank && ++file.unknownTags == 1) firstUnknown = lineNumber;
        },
        tableUsed);
    file.status = summary.status;
    file.records = summary.records;
    file.shortLines = summary.shortLineNumbers.size();
    // The rest is scanned only for a file that was read; the counts of others are not shown.
    if (summary.status == ReadStatus::Read) lines.Finish(file);
    // The bare name, since CheckFiles compares it with the names of the kept tables.
    if (!tableUsed.empty()) file.keptTable = NameOf(tableUsed);

    // The two halves are tested apart from the status: a file with half a range is still read, and
    // one with neither half gets two problems.
    if (!file.begin)
        report.problems.push_back({"half-range", file.name, 0, 1, shown + ": the name carries no readable begin"});
    if (!file.end)
        report.problems.push_back({"half-range", file.name, 0, 1, shown + ": the name carries no readable end"});
    // The failures exclude one another, and each stands in place of the line findings, which need
    // a file that was read.
    if (summary.status == ReadStatus::ReleaseDateMismatch)
        report.problems.push_back({"release-date-differs", file.name, 0, 1, shown + ": " + MismatchReason(path, tables)});
    else if (summary.status == ReadStatus::NotOpened)
        report.problems.push_back({"not-opened", file.name, 0, 1, shown + ": cannot be opened"});
    else if (summary.status == ReadStatus::Missing)
        report.problems.push_back({"missing", file.name, 0, 1, shown + ": no longer exists"});
    else if (summary.status == ReadStatus::LinkLeadsNowhere)
        report.problems.push_back(
            {"missing", file.name, 0, 1, shown + ": a symbolic link to a file that does not exist"});
    else
        FindInFile(file, shown, firstShort, firstUnknown, report);
    return file;
}

void CheckFiles(CSkarvel& parser, FolderTables& tables, CheckReport& report) {
    // The widest window there is, so the list holds each file whose name the enumerator can place
    // in time.
    const std::vector<LogFile> files = ListLogFiles(parser, EarliestStamp(), LatestStamp());
    Progress progress(IsStderrTerminal());
    progress.SetFilesFound(files.size());
    report.files.reserve(files.size());
    for (const LogFile& listed : files) {
        report.files.push_back(CheckFile(parser, tables, listed, report));
        progress.FileDone(FileSize(ToUtf8(listed.path)), report.files.back().records);
    }
    // The progress line goes before the report is printed, so the two do not mix on a terminal.
    progress.Clear();
    tables.Restore();
    if (files.empty()) report.notes.push_back({"no-log-files", "", 0, 0, "the folder holds no log files"});
    // Turns the link round: each file knows its kept table, and the report wants the files of each
    // table. They keep the order of the listing.
    for (TableReport& kept : report.kept) {
        for (const FileReport& file : report.files)
            if (file.keptTable == kept.name) kept.reads.push_back(file.name);
    }
}

// Gaps and overlaps between the ranges of files one after the other: a gap
// is a second or more that no file covers, an overlap a time that two cover
// (sharing the edge instant is neither).
void CheckRanges(CheckReport& report) {
    // The name points into report.files, which must not change while the ranges are in use.
    struct Range {
        CivilSeconds begin, end;
        const std::string* name;
    };
    std::vector<Range> ranges;
    for (const FileReport& file : report.files) {
        // A name whose end lies before its begin is turned round, so that begin is never later
        // than end below.
        if (file.begin && file.end)
            ranges.push_back({std::min(*file.begin, *file.end), std::max(*file.begin, *file.end), &file.name});
    }
    // Files with the same begin keep the order of the listing.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // Each range is compared with the one that reaches furthest, not with its neighbour. With
    // 0-100, 10-20 and 50-60, the third lies beyond the second but within the first, so it is an
    // overlap and no gap.
    for (size_t i = 1, reach = 0; i < ranges.size(); ++i) {
        const Range& last = ranges[reach];  // the one that reaches furthest so far
        const Range& next = ranges[i];
        // Both ends belong to a range. After an end of 100, a begin of 100 shares the edge and 101
        // follows at once, so neither is reported; 102 leaves second 101 uncovered and is a gap.
        if (next.begin > last.end + 1)
            report.notes.push_back({"gap", *next.name, 0, 0,
                                    "gap between " + ShowName(*last.name) + " and " + ShowName(*next.name) + ": from " +
                                        FormatTime(last.end) + " to " + FormatTime(next.begin)});
        else if (next.begin < last.end)
            report.notes.push_back({"overlap", *next.name, 0, 0,
                                    ShowName(*next.name) + " overlaps " + ShowName(*last.name) + ": from " + FormatTime(next.begin) +
                                        " to " + FormatTime(std::min(last.end, next.end))});
        // Moved only after the comparison; an equal end keeps the earlier range.
        if (next.end > last.end) reach = i;
    }
}

// The names ending in .csv that the enumerator did not list: they carry no
// readable range, so no window ever lists them (the live file among them).
void CheckUnlisted(const std::string& folder, CheckReport& report) {
    // Compares names exactly as CheckFile stored them, so both sides must be made by the same path
    // conversion.
    std::unordered_set<std::string> listed;
    listed.reserve(report.files.size());
    for (const FileReport& file : report.files) listed.insert(file.name);
    std::error_code error;
    // The error form of increment is used so that a folder that fails midway does not throw. The
    // loop then ends, and the names found up to there are still reported.
    for (std::filesystem::directory_iterator it(NativePath(folder), error), end; !error && it != end;
         it.increment(error)) {
        std::string name = Utf8Path(it->path().filename());
        if (EndsWithCsv(name) && name != kTagTableName && listed.count(name) == 0)
            report.unlisted.push_back(std::move(name));
    }
    if (error)
        report.problems.push_back({"folder-unlisted", "", 0, 1,
                                   "the folder could not be listed to its end: " + error.message()});
    // A folder is listed in no fixed order; sorting gives the same report on each run. It comes
    // before the notes are made, so they are in order too.
    std::sort(report.unlisted.begin(), report.unlisted.end());
    for (const std::string& name : report.unlisted)
        report.notes.push_back({"no-range", name, 0, 1, ShowName(name) + ": the name carries no readable range; no window lists it"});
}

// --- the output ------------------------------------------------------------

std::string TableLine(const char* label, const TableReport& table) {
    // The label is padded to nine characters, the width of "folder" and its blanks in PrintText,
    // so the names stand below each other.
    std::string line = Format("%-9s%s: ", label, ShowName(table.name).c_str());
    if (table.state.kind == TableState::Missing) return line + "missing";
    if (table.state.kind == TableState::Unreadable) return line + "cannot be read (" + table.state.reason + ")";
    line += "release date " + QuoteText(table.releaseDate) + ", " + Plural(table.entries, "entry line", "entry lines") +
            ", " + Plural(table.bytes, "byte", "bytes");
    if (std::string(label) == "kept") {
        // The text names three files at most: five files give "reads 5 files: a.csv, b.csv, c.csv
        // and 2 more". The JSON output lists all of them.
        constexpr size_t kNamed = 3;
        line += ", reads " + Plural(table.reads.size(), "file", "files");
        for (size_t i = 0; i < table.reads.size() && i < kNamed; ++i) line += (i ? ", " : ": ") + ShowName(table.reads[i]);
        if (table.reads.size() > kNamed) line += " and " + std::to_string(table.reads.size() - kNamed) + " more";
    }
    return line;
}

// The word for the release date. A mismatch is tested first, since such a file was not read either
// and would otherwise show "-".
const char* ReleaseColumn(const FileReport& file) {
    if (file.status == ReadStatus::ReleaseDateMismatch) return "differs";
    if (file.status != ReadStatus::Read) return "-";
    return file.keptTable.empty() ? "matches" : "kept";
}

void PrintFindings(const char* title, const std::vector<Finding>& findings) {
    // No title without findings; the last line of the report still gives both counts.
    if (findings.empty()) return;
    PrintLine("");
    PrintLine(title);
    for (const Finding& finding : findings) PrintLine("  " + finding.message);
}

void PrintText(const CheckReport& report) {
    PrintLine("folder   " + ShowName(report.folder));
    PrintLine(TableLine("table", report.table));
    for (const TableReport& kept : report.kept) PrintLine(TableLine("kept", kept));
    PrintLine("");
    PrintLine("begin                end                  records  short  unknown  untimed  blank  release  file");
    for (const FileReport& file : report.files) {
        const bool read = file.status == ReadStatus::Read;
        // A dash, not 0, for a file that was not read: a zero would say that its lines were
        // counted.
        auto count = [read](uint64_t value) { return read ? std::to_string(value) : std::string("-"); };
        // The widths repeat those of the heading above; change both together. The temporary
        // strings behind the c_str calls live until the whole statement ends, so the pointers hold
        // while Format uses them.
        PrintLine(Format("%-19s  %-19s  %7s  %5s  %7s  %7s  %5s  %-7s  %s",
                         file.begin ? FormatTime(*file.begin).c_str() : "-",
                         file.end ? FormatTime(*file.end).c_str() : "-", count(file.records).c_str(),
                         count(file.shortLines).c_str(), count(file.unknownTags).c_str(), count(file.untimed).c_str(),
                         count(file.blank).c_str(), ReleaseColumn(file), ShowName(file.name).c_str()));
    }
    PrintFindings("problems", report.problems);
    PrintFindings("notes", report.notes);
    PrintLine("");
    PrintLine((report.problems.empty() ? std::string("no problems") : Plural(report.problems.size(), "problem", "problems")) +
              ", " + Plural(report.notes.size(), "note", "notes"));
}

// The result carries its own quotes, so callers put it straight after a colon or comma.
std::string Json(std::string_view utf8) {
    std::string out;
    AppendJsonString(out, ToUtf16(utf8));
    return out;
}

// A missing half becomes a bare null, without quotes, so a script can tell it from a text.
std::string JsonTime(const std::optional<CivilSeconds>& time) {
    return time ? "\"" + FormatIsoTime(*time) + "\"" : "null";
}

std::string JsonTable(const TableReport& table, bool kept) {
    // Indexed by the state's value, so the order must follow that of the enumerators in
    // TableState.
    static const char* const kStates[] = {"loaded", "missing", "unreadable"};
    std::string out = "{\"name\":" + Json(table.name) + ",\"state\":\"" + kStates[table.state.kind] + "\"";
    if (table.state.kind == TableState::Unreadable) out += ",\"reason\":" + Json(table.state.reason);
    if (table.state.kind == TableState::Loaded)
        out += ",\"release_date\":" + Json(table.releaseDate) + Format(",\"entries\":%llu,\"bytes\":%llu",
                                                                         static_cast<unsigned long long>(table.entries),
                                                                         static_cast<unsigned long long>(table.bytes));
    // Only kept tables have this key; for one that read nothing it is an empty array, not absent.
    if (kept) {
        out += ",\"reads\":[";
        for (size_t i = 0; i < table.reads.size(); ++i) out += (i ? "," : "") + Json(table.reads[i]);
        out += "]";
    }
    return out + "}";
}

std::string JsonFindings(const std::vector<Finding>& findings) {
    std::string out = "[";
    for (size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        // The kind is written without escaping, so a new kind must be a plain word free of quotes
        // and backslashes. The separator goes before each element but the first, which leaves no
        // comma at the end.
        out += (i ? ",\n  {" : "\n  {") + std::string("\"kind\":\"") + f.kind + "\",\"file\":" + Json(f.file) +
               Format(",\"line\":%llu,\"count\":%llu,", static_cast<unsigned long long>(f.line),
                      static_cast<unsigned long long>(f.count)) +
               "\"message\":" + Json(f.message) + "}";
    }
    return out + (findings.empty() ? "]" : "\n ]");
}

// The same report as one JSON object, for scripts.
void PrintJson(const CheckReport& report) {
    // The object is built whole and printed in one call.
    std::string out = "{\"folder\":" + Json(report.folder) + ",\n \"table\":" + JsonTable(report.table, false) +
                      ",\n \"kept_tables\":[";
    for (size_t i = 0; i < report.kept.size(); ++i) out += (i ? ",\n  " : "\n  ") + JsonTable(report.kept[i], true);
    out += report.kept.empty() ? "]" : "\n ]";
    out += ",\n \"files\":[";
    // Scripts read these words, so changing one changes the output format.
    auto status = [](ReadStatus value) {
        switch (value) {
            case ReadStatus::Read: return "read";
            case ReadStatus::NotOpened: return "not-opened";
            case ReadStatus::ReleaseDateMismatch: return "release-date-differs";
            case ReadStatus::Missing: return "missing";
            case ReadStatus::LinkLeadsNowhere: return "link-leads-nowhere";
        }
        return "unknown";
    };
    for (size_t i = 0; i < report.files.size(); ++i) {
        const FileReport& f = report.files[i];
        out += (i ? ",\n  {" : "\n  {") + std::string("\"name\":") + Json(f.name) + ",\"begin\":" + JsonTime(f.begin) +
               ",\"end\":" + JsonTime(f.end) + ",\"status\":\"" + status(f.status) +
               "\",\"kept_table\":" + (f.keptTable.empty() ? std::string("null") : Json(f.keptTable));
        // The counts are left out for a file that was not read, so a script can tell "not counted"
        // from zero.
        if (f.status == ReadStatus::Read)
            out += Format(",\"records\":%llu,\"short_lines\":%llu,\"unknown_tags\":%llu,\"untimed\":%llu,"
                          "\"blank_lines\":%llu,\"unended_lines\":%llu",
                          static_cast<unsigned long long>(f.records), static_cast<unsigned long long>(f.shortLines),
                          static_cast<unsigned long long>(f.unknownTags), static_cast<unsigned long long>(f.untimed),
                          static_cast<unsigned long long>(f.blank), static_cast<unsigned long long>(f.unended));
        out += "}";
    }
    out += report.files.empty() ? "]" : "\n ]";
    out += ",\n \"unlisted\":[";
    for (size_t i = 0; i < report.unlisted.size(); ++i) out += (i ? "," : "") + Json(report.unlisted[i]);
    out += "],\n \"problems\":" + JsonFindings(report.problems) + ",\n \"notes\":" + JsonFindings(report.notes) + "}";
    PrintLine(out);
}

// The order of the steps matters: the main table is loaded before files are read against it, the
// kept tables are listed before CheckFiles assigns files to them, and the last two checks work on
// the files it collected.
int RunCheck(SkarvelLibrary& library, const CheckOptions& options) {
    if (const std::string error = FolderProblem(options.folder); !error.empty()) {
        std::fprintf(stderr, "skarvel: %s\n", ShowName(error).c_str());
        return kExitFailure;
    }
    CSkarvel& parser = ParserFor(library, options.folder);
    CheckReport report;
    report.folder = options.folder;
    FolderTables tables(parser, options.folder);
    CheckTable(tables, report);
    CheckKeptTables(options.folder, report);
    CheckFiles(parser, tables, report);
    CheckRanges(report);
    CheckUnlisted(options.folder, report);
    if (options.format == "json")
        PrintJson(report);
    else
        PrintText(report);
    // Notes alone leave the exit status at success.
    return report.problems.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace

void SetupCheckCommand(CLI::App& app, CommandRun& chosen) {
    // Shared, because the parser writes into these fields through references and the command runs
    // after this function has returned; each lambda holds a copy of the pointer.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command =
        app.add_subcommand("check", "Report the health of FOLDER; exit status 1 when it finds a problem");
    AddFolder(*command, options->folder, "the log folder");
    command->add_option("--format", options->format, "text (for people) or json (one object, for scripts)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    // Parsing only chooses the command. The check itself runs later, when the caller invokes
    // chosen with the library.
    command->callback([options, &chosen] {
        DropTrailingSeparators(options->folder);
        chosen = [options](SkarvelLibrary& library) { return RunCheck(library, *options); };
    });
}

}  // namespace skarvel::host
