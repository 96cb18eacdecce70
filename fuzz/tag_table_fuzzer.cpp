// Any bytes as a tag name table: loaded through the host's interfaces and by
// the table itself, after which every ID that a line of the file carries is
// looked up, by the table and through the records of a log file.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/stdio_file.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "skarvel.h"
#include "tagtable/device_tag_id_parser.h"

namespace {

using skarvel::ByteView;
using skarvel::CString;
using skarvel::TextView;
using skarvel::fuzz::ScratchFolder;
using skarvel::fuzz::WriteBytes;

// The UTF-8 bytes of a text read from a file: what reads back as that text.
std::string Utf8(TextView text) { return skarvel::EncodeFileName(text); }

// A host buffer's copy of a text as the host reads it: cut to its 260 units,
// one shorter where the cut would part a surrogate pair, and up to a NUL.
std::u16string AsCopied(TextView text) {
    text = text.substr(0, text.find(u'\0'));
    size_t length = std::min<size_t>(text.size(), SKARVEL_FIELD_CHARS - 1);
    if (length < text.size() && skarvel::unicode::PairAt(text, length - 1)) --length;
    return std::u16string(text.substr(0, length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& folder = ScratchFolder();
    const std::string tablePath = folder + "/table.csv";
    WriteBytes(tablePath, bytes);

    // The release date and the entries as the file's lines give them: the
    // first line of each ID with both an ID and a name wins.
    CString releaseDate;
    std::map<std::u16string, std::u16string> entries;
    std::set<std::u16string> ids;  // every ID a line carries, entered or not
    {
        skarvel::CStdioFile file;
        FUZZ_CHECK(file.Open(skarvel::DecodeFileName(tablePath)));
        file.ReadString(releaseDate);
        ByteView line;
        while (file.ReadLine(line)) {
            const std::u16string text = skarvel::DecodeText(line);
            const skarvel::TagTableLine entry = skarvel::SplitTagTableLine(text);
            FUZZ_CHECK(entry.id.find(u',') == TextView::npos && entry.id == skarvel::TrimView(entry.id));
            FUZZ_CHECK(entry.name.find(u',') == TextView::npos && entry.name == skarvel::TrimView(entry.name));
            if (!entry.id.empty()) ids.emplace(entry.id);
            if (!entry.id.empty() && !entry.name.empty()) entries.emplace(entry.id, entry.name);
        }
    }

    skarvel::CDeviceTagIDParser table{CString(skarvel::DecodeFileName(folder))};
    FUZZ_CHECK(table.UpdateIDTableMap(skarvel::DecodeFileName(tablePath)) == 0);
    FUZZ_CHECK(table.IsIDTableParserReady() == 1);
    FUZZ_CHECK(table.GetConfigReleaseDate().View() == releaseDate.View());
    for (const auto& id : ids) {
        const auto found = entries.find(id);
        FUZZ_CHECK(table.GetTagNameByID(id) == (found == entries.end() ? TextView() : TextView(found->second)));
    }

    // Through the interfaces: the same table, and a log file of its date with
    // one record for each of its first IDs.
    CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(skarvel::DecodeFileName(folder).c_str());
    FUZZ_CHECK(parser->UpdateDeviceTagIDTableParser(skarvel::DecodeFileName(tablePath).c_str()) == 0);
    FUZZ_CHECK(parser->IsDeviceIDTableReady() == 1);
    // The host reads the release date up to its first NUL.
    FUZZ_CHECK(TextView(parser->GetTableReleaseDate()) == releaseDate.View().substr(0, releaseDate.View().find(u'\0')));
    std::string log = "title\n" + Utf8(releaseDate.View()) + "\r\nTime,Tag,Value\n";
    size_t records = 0;
    for (auto it = entries.begin(); it != entries.end() && records < 64; ++it, ++records)
        log += "0," + Utf8(it->first) + ",v\n";
    WriteBytes(folder + "/log.csv", log);
    SkarvelFileHandle handle = parser->OpenFile(skarvel::DecodeFileName(folder + "/log.csv").c_str());
    FUZZ_CHECK(handle != nullptr);
    auto entry = entries.begin();
    for (size_t i = 0; i < records; ++i, ++entry) {
        FileContent record;
        const int32_t rc = i == 0 ? parser->GetFirstRecord(handle, record) : parser->GetNextRecord(handle, record);
        FUZZ_CHECK(rc == SKARVEL_OK);
        FUZZ_CHECK(TextView(record.szTagName) == AsCopied(entry->second));
    }
    FileContent record;
    FUZZ_CHECK((records == 0 ? parser->GetFirstRecord(handle, record) : parser->GetNextRecord(handle, record)) ==
               SKARVEL_E_FAIL);
    DestroySkarvelMgr();
    return 0;
}
