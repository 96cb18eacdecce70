#include "record_output.h"

#include "text_codec.h"

namespace skarvel::host {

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

RecordWriter::RecordWriter(std::FILE* out, RecordFormat format) : m_pOut(out), m_format(format) {
    if (m_format == RecordFormat::Csv) std::fputs("file,time,tag,value\n", m_pOut);
}

void RecordWriter::SetFile(std::u16string_view file) {
    m_strFileField.clear();
    if (m_format == RecordFormat::Csv) {
        AppendCsvField(m_strFileField, file);
    } else {
        m_strFileField += "{\"file\":";
        AppendJsonString(m_strFileField, file);
    }
}

void RecordWriter::Write(const FileContent& record) {
    m_strLine.assign(m_strFileField);
    if (m_format == RecordFormat::Csv) {
        for (const char16_t* field : {record.szTime, record.szTagName, record.szValue}) {
            m_strLine.push_back(',');
            AppendCsvField(m_strLine, std::u16string_view(field));
        }
    } else {
        m_strLine += ",\"time\":";
        AppendJsonString(m_strLine, record.szTime);
        m_strLine += ",\"tag\":";
        AppendJsonString(m_strLine, record.szTagName);
        m_strLine += ",\"value\":";
        AppendJsonString(m_strLine, record.szValue);
        m_strLine.push_back('}');
    }
    m_strLine.push_back('\n');
    std::fwrite(m_strLine.data(), 1, m_strLine.size(), m_pOut);
}

}  // namespace skarvel::host
