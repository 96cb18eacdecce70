#include "record_output.h"

#include <cerrno>
#include <cstring>

#include "text_codec.h"

namespace skarvel::host {
namespace {

constexpr const char* kColumnNames[] = {"folder", "file", "time", "tag", "value"};

}  // namespace

const char* ColumnName(Column column) { return kColumnNames[static_cast<int>(column)]; }

std::optional<Column> ColumnNamed(std::string_view name) {
    for (int i = 0; i < 5; ++i) {
        if (name == kColumnNames[i]) return static_cast<Column>(i);
    }
    return std::nullopt;
}

void AppendCsvField(std::string& line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(field);
        return;
    }
    line.push_back('"');
    for (const char ch : field) {
        if (ch == '"') line.push_back('"');
        line.push_back(ch);
    }
    line.push_back('"');
}

void AppendCsvField(std::string& line, std::u16string_view field) {
    if (field.find_first_of(u",\"\r\n") == std::u16string_view::npos) {
        AppendUtf8(line, field);
        return;
    }
    AppendCsvField(line, ToUtf8(field));
}

void AppendTsvField(std::string& line, std::string_view field) {
    for (const char ch : field) {
        switch (ch) {
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            case '\\': line += "\\\\"; break;
            default: line.push_back(ch);
        }
    }
}

void AppendJsonString(std::string& line, std::u16string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto escape = [&](char16_t unit) {
        line += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) line.push_back(kHex[(unit >> shift) & 0xF]);
    };
    line.push_back('"');
    size_t plainFrom = 0;
    auto flushPlain = [&](size_t upTo) {
        AppendUtf8(line, text.substr(plainFrom, upTo - plainFrom));
        plainFrom = upTo + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool highWithLow = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                                 text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (highWithLow) {
            ++i;
            continue;
        }
        const bool lone = unit >= 0xD800 && unit <= 0xDFFF;
        if (unit >= 0x20 && unit != u'"' && unit != u'\\' && !lone) continue;
        flushPlain(i);
        switch (unit) {
            case u'"': line += "\\\""; break;
            case u'\\': line += "\\\\"; break;
            case u'\n': line += "\\n"; break;
            case u'\r': line += "\\r"; break;
            case u'\t': line += "\\t"; break;
            default: escape(unit);
        }
    }
    flushPlain(text.size());
    line.push_back('"');
}

void WriteAll(std::FILE* out, std::string_view data) {
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), out) == data.size()) return;
    const int error = errno;
    throw OutputError(error != 0 ? std::strerror(error) : "the stream took less than was written");
}

RecordWriter::RecordWriter(std::FILE* out, RecordShape shape) : m_pOut(out), m_shape(std::move(shape)) {
    if (m_shape.format == RecordFormat::JsonLines || !m_shape.header) return;
    std::string header;
    for (const Column column : m_shape.columns) {
        if (!header.empty()) header.push_back(m_shape.format == RecordFormat::Csv ? ',' : '\t');
        header += ColumnName(column);
    }
    header.push_back('\n');
    WriteAll(m_pOut, header);
}

namespace {

// A text given as UTF-8, in the output's form.
void AppendFixed(std::string& out, RecordFormat format, std::string_view text) {
    switch (format) {
        case RecordFormat::Csv: AppendCsvField(out, text); break;
        case RecordFormat::Tsv: AppendTsvField(out, text); break;
        case RecordFormat::JsonLines: AppendJsonString(out, ToUtf16(text)); break;
    }
}

}  // namespace

void RecordWriter::SetFolder(std::string_view folder) {
    m_strFolderField.clear();
    AppendFixed(m_strFolderField, m_shape.format, folder);
}

void RecordWriter::SetFile(std::u16string_view file) {
    m_strFileField.clear();
    if (m_shape.format == RecordFormat::JsonLines)
        AppendJsonString(m_strFileField, file);
    else
        AppendFixed(m_strFileField, m_shape.format, ToUtf8(file));
}

void RecordWriter::AppendText(std::u16string_view text) {
    switch (m_shape.format) {
        case RecordFormat::Csv: AppendCsvField(m_strLine, text); break;
        case RecordFormat::Tsv:
            if (text.find_first_of(u"\t\n\r\\") == std::u16string_view::npos)
                AppendUtf8(m_strLine, text);
            else
                AppendTsvField(m_strLine, ToUtf8(text));
            break;
        case RecordFormat::JsonLines: AppendJsonString(m_strLine, text); break;
    }
}

void RecordWriter::AppendField(Column column, const FileContent& record, const std::optional<CivilSeconds>& time) {
    switch (column) {
        case Column::Folder: m_strLine += m_strFolderField; break;
        case Column::File: m_strLine += m_strFileField; break;
        case Column::Time:
            if (time && m_shape.time == TimeForm::Iso) {
                // A time that parsed is of the form 2016/06/09 08:15:00: only its
                // separators differ from ISO 8601, 2016-06-09T08:15:00.
                const bool quoted = m_shape.format == RecordFormat::JsonLines;
                if (quoted) m_strLine.push_back('"');
                const size_t at = m_strLine.size();
                AppendUtf8(m_strLine, record.szTime);
                m_strLine[at + 4] = m_strLine[at + 7] = '-';
                m_strLine[at + 10] = 'T';
                if (quoted) m_strLine.push_back('"');
            } else {
                AppendText(record.szTime);
            }
            break;
        case Column::Tag: AppendText(record.szTagName); break;
        case Column::Value: AppendText(record.szValue); break;
    }
}

void RecordWriter::Write(const FileContent& record, const std::optional<CivilSeconds>& time) {
    m_strLine.clear();
    const bool json = m_shape.format == RecordFormat::JsonLines;
    const char separator = m_shape.format == RecordFormat::Csv ? ',' : json ? ',' : '\t';
    if (json) m_strLine.push_back('{');
    bool first = true;
    for (const Column column : m_shape.columns) {
        if (!first) m_strLine.push_back(separator);
        first = false;
        if (json) {
            m_strLine.push_back('"');
            m_strLine += ColumnName(column);
            m_strLine += "\":";
        }
        AppendField(column, record, time);
    }
    if (json) m_strLine.push_back('}');
    m_strLine.push_back('\n');
    WriteAll(m_pOut, m_strLine);
}

}  // namespace skarvel::host
