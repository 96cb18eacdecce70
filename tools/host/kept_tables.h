// The tag tables a log folder's files are read with: the folder's own
// TagNameIDTable.csv (or a table the user names instead) and the tables that
// install-table kept beside it when it replaced them, each under a name that
// carries its release date. A file written against an older table is read
// with the kept table of its release date. No table file is ever created:
// the library would create a missing one when asked to load it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log_folder.h"
#include "skarvel.h"

namespace skarvel::host {

// The name a table of releaseDate (the bytes of its first line) is kept under:
// "TagNameIDTable.2016-05-20.kept". Letters, digits and "-_.+" stand as they
// are, every other byte as %XX, so dates that differ only in a blank or in
// bytes a name cannot hold get names of their own; a date too long for a
// name is cut and followed by "~" and a hash of the whole. The name does not
// end in .csv, so no listing of log files ever takes it for one.
std::string KeptTableName(std::string_view releaseDate);

// Whether a name has the form of a kept table's name.
bool IsKeptTableName(std::string_view name);

struct TableState {
    enum Kind { Loaded, Missing, Unreadable };
    Kind kind = Missing;
    std::string path;    // UTF-8
    std::string reason;  // for Unreadable: why, in the system's words
};

// Loads the table file at path into the parser without ever creating it. A
// missing or unreadable file leaves the parser with an empty table (release
// date the empty text), so that nothing later tries to load or create one.
TableState LoadTableFile(CSkarvel& parser, const std::string& path);

// The tables kept in a folder, by name; a folder that cannot be read has none.
std::vector<std::string> KeptTableNames(const std::string& folder);

// Which table the parser holds while the files of a folder are read.
class FolderTables {
public:
    // table: the file to read the folder's files against; empty for the
    // folder's own TagNameIDTable.csv.
    FolderTables(CSkarvel& parser, std::string folder, std::string table = {});
    FolderTables(const FolderTables&) = delete;
    FolderTables& operator=(const FolderTables&) = delete;
    // Loads the main table again when a kept one is loaded.
    ~FolderTables();

    // Loads the main table (the folder's own or the one given) and tells how
    // that went.
    const TableState& LoadMain();
    const TableState& Main() const { return m_main; }
    // The path of the table the parser holds; empty for an empty table.
    const std::string& Loaded() const { return m_strLoaded; }
    // Whether the main table is one the user gave.
    bool Given() const { return m_bGiven; }
    // The first line of the main table as it stands in the file.
    const std::string& MainReleaseDate() const { return m_strMainDate; }

    // For a file that the loaded table refused: loads the table of the file's
    // release date, the main one or a kept one. Returns the loaded table's
    // path, or empty when there is none of that date (the loaded table stays).
    std::string LoadTableOf(const std::string& releaseDate);
    // The same for the log file at path, whose second line is its release
    // date; whether a table was loaded.
    bool LoadTableOfFile(const std::u16string& path);

    // Loads the main table again when another is loaded.
    void Restore();

private:
    CSkarvel& m_parser;
    std::string m_strFolder;
    TableState m_main;
    bool m_bGiven;
    std::string m_strMainDate;
    std::string m_strLoaded;  // path of the table the parser holds
};

// Why a file that no table of tables reads was refused: "written against the
// tag table of "2016-05-20", the folder's table is of "2016-06-01", and the
// folder keeps no table of that date".
std::string MismatchReason(const std::string& path, const FolderTables& tables);

// Reads a log file with read() (a reading as ReadLogFileTo does); when the
// loaded table refuses it, again with the table of its release date if
// tables has one. tableUsed is the path of the table that read it when that
// is not the main one, else empty.
template <typename Read>
ReadSummary ReadWithItsTable(FolderTables* tables, const std::u16string& path, Read&& read, std::string& tableUsed) {
    tableUsed.clear();
    ReadSummary summary = read();
    if (tables == nullptr) return summary;
    if (summary.status == ReadStatus::ReleaseDateMismatch && tables->LoadTableOfFile(path)) summary = read();
    if (summary.status == ReadStatus::Read && tables->Loaded() != tables->Main().path) tableUsed = tables->Loaded();
    return summary;
}

// Reads a log file like ReadLogFile, with the table of its release date as
// ReadWithItsTable says.
template <typename Sink>
ReadSummary ReadLogFileWithItsTable(CSkarvel& parser, FolderTables* tables, const std::u16string& path,
                                    Sink&& sink, std::string& tableUsed) {
    return ReadWithItsTable(tables, path, [&] { return ReadLogFileTo(parser, path, sink); }, tableUsed);
}

}  // namespace skarvel::host
