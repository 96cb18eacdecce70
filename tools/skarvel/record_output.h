// Records written to stdout: CSV with a header row (fields quoted as RFC 4180
// says, lines ending in "\n") or JSON Lines, one object per record.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "skarvel.h"

namespace skarvel::host {

enum class RecordFormat { Csv, JsonLines };

// A field quoted when it holds a comma, a double quote or a line break, with
// each double quote doubled.
void AppendCsvField(std::string& line, std::string_view field);
void AppendCsvField(std::string& line, std::u16string_view field);

// A JSON string of a UTF-16 text; a lone surrogate (a byte of a file name that
// is not UTF-8) is written as its \u escape.
void AppendJsonString(std::string& line, std::u16string_view text);

class RecordWriter {
public:
    RecordWriter(std::FILE* out, RecordFormat format);
    // The file of the records that follow.
    void SetFile(std::u16string_view file);
    void Write(const FileContent& record);

private:
    std::FILE* m_pOut;
    RecordFormat m_format;
    std::string m_strFileField;  // the file, written once per file in the output's form
    std::string m_strLine;
};

}  // namespace skarvel::host
