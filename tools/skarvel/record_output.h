// Records written out: CSV with a header row (fields quoted as RFC 4180 says,
// lines ending in "\n"), TSV with a header row (tab, line feed, carriage return
// and backslash escaped as \t, \n, \r and \\, so that every record is one line
// of tab-separated fields) or JSON Lines, one object per record; the columns
// chosen and in the order chosen; the time as ISO 8601 or as the library's text.
#pragma once

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "skarvel.h"
#include "time_text.h"

namespace skarvel::host {

enum class RecordFormat { Csv, Tsv, JsonLines };
enum class Column { Folder, File, Time, Tag, Value };
enum class TimeForm { Iso, Library };

// The name of a column in a header row, a JSON object and --columns.
const char* ColumnName(Column column);
std::optional<Column> ColumnNamed(std::string_view name);

// A field quoted when it holds a comma, a double quote or a line break, with
// each double quote doubled.
void AppendCsvField(std::string& line, std::string_view field);
void AppendCsvField(std::string& line, std::u16string_view field);

// A TSV field: tab, line feed, carriage return and backslash as \t, \n, \r, \\.
void AppendTsvField(std::string& line, std::string_view field);

// A JSON string of a UTF-16 text; a lone surrogate (a byte of a file name that
// is not UTF-8) is written as its \u escape.
void AppendJsonString(std::string& line, std::u16string_view text);

// A write to the output that failed; what() is the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes all of data to out; throws OutputError with the system's reason when
// the stream takes less.
void WriteAll(std::FILE* out, std::string_view data);

struct RecordShape {
    RecordFormat format = RecordFormat::Csv;
    std::vector<Column> columns;
    bool header = true;  // CSV and TSV
    TimeForm time = TimeForm::Iso;
};

class RecordWriter {
public:
    // Writes the header row at once when the shape has one.
    RecordWriter(std::FILE* out, RecordShape shape);
    // The folder and the file of the records that follow.
    void SetFolder(std::string_view folder);
    void SetFile(std::u16string_view file);
    // time: the record's time when its text is one.
    void Write(const FileContent& record, const std::optional<CivilSeconds>& time);

private:
    void AppendField(Column column, const FileContent& record, const std::optional<CivilSeconds>& time);
    void AppendText(std::u16string_view text);

    std::FILE* m_pOut;
    RecordShape m_shape;
    std::string m_strFolderField;  // the folder and the file, written once per file in the output's form
    std::string m_strFileField;
    std::string m_strLine;
};

}  // namespace skarvel::host
