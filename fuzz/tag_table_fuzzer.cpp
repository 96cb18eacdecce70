// Any bytes as a tag name table: loaded through the host's interfaces and by
// the table itself, after which every ID that a line of the file carries is
// looked up, by the table and through the records of a log file.
//
// Every vector path loads the table and looks every ID up, and must give the
// release date and entries of the lines as the plain path splits them, byte
// for byte; so it does for the same bytes followed by a line end and a line
// of blanks, which add nothing but put the input's lines among the bytes that
// the load's vector scans split straight from the read buffer (the last
// kilobyte read of a file is read line by line). The lines split on the other paths, the load through the
// interfaces and the log's records run on one path per input (on every path
// when the committed inputs are replayed).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "input_files.h"
#include "platform/stdio_file.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "skarvel.h"
#include "tagtable/device_tag_id_parser.h"

namespace {

using skarvel::ByteView;
using skarvel::CString;
using skarvel::TextView;
namespace files = skarvel::fuzz::files;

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

// The release date, the entries and every ID a line carries, entered or not,
// as the table file's lines give them.
struct Lines {
    std::u16string releaseDate;
    std::map<std::u16string, std::u16string> entries;
    std::set<std::u16string> ids;
    bool operator==(const Lines&) const = default;
};

// The lines as the path in use reads and splits them: the first line of each
// ID with both an ID and a name wins.
Lines SplitTheLines(const std::string& tablePath) {
    Lines lines;
    skarvel::CStdioFile file;
    FUZZ_CHECK(file.Open(skarvel::DecodeFileName(tablePath)));
    CString releaseDate;
    file.ReadString(releaseDate);
    lines.releaseDate = releaseDate.View();
    ByteView line;
    while (file.ReadLine(line)) {
        const std::u16string text = skarvel::DecodeText(line);
        const skarvel::TagTableLine entry = skarvel::SplitTagTableLine(text);
        FUZZ_CHECK(entry.id.find(u',') == TextView::npos && entry.id == skarvel::TrimView(entry.id));
        FUZZ_CHECK(entry.name.find(u',') == TextView::npos && entry.name == skarvel::TrimView(entry.name));
        if (!entry.id.empty()) lines.ids.emplace(entry.id);
        if (!entry.id.empty() && !entry.name.empty()) lines.entries.emplace(entry.id, entry.name);
    }
    return lines;
}

// The table loaded on the path in use holds what the lines hold.
void LoadAndLookUp(const std::string& tablePath, const Lines& lines) {
    skarvel::CDeviceTagIDParser table{CString(skarvel::DecodeFileName(files::Folder()))};
    FUZZ_CHECK(table.UpdateIDTableMap(skarvel::DecodeFileName(tablePath)) == 0);
    FUZZ_CHECK(table.IsIDTableParserReady() == 1);
    FUZZ_CHECK(table.GetConfigReleaseDate().View() == lines.releaseDate);
    for (const auto& id : lines.ids) {
        const auto found = lines.entries.find(id);
        FUZZ_CHECK(table.GetTagNameByID(id) == (found == lines.entries.end() ? TextView() : TextView(found->second)));
    }
}

// Through the interfaces: the same table, and a log file of its date with
// one record for each of its first IDs.
void ReadThroughTheInterfaces(const std::string& tablePath, const Lines& lines) {
    const std::string& folder = files::Folder();
    const TextView releaseDate = lines.releaseDate;
    const auto& entries = lines.entries;

    CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(skarvel::DecodeFileName(folder).c_str());
    FUZZ_CHECK(parser->UpdateDeviceTagIDTableParser(skarvel::DecodeFileName(tablePath).c_str()) == 0);
    FUZZ_CHECK(parser->IsDeviceIDTableReady() == 1);
    // The host reads the release date up to its first NUL.
    FUZZ_CHECK(TextView(parser->GetTableReleaseDate()) == releaseDate.substr(0, releaseDate.find(u'\0')));
    std::string log = "title\n" + Utf8(releaseDate) + "\r\nTime,Tag,Value\n";
    size_t records = 0;
    for (auto it = entries.begin(); it != entries.end() && records < 64; ++it, ++records)
        log += "0," + Utf8(it->first) + ",v\n";
    files::Write(folder + "/log.csv", log);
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string tablePath = files::Folder() + "/table.csv";
    files::Write(tablePath, bytes);
    const std::string paddedPath = files::Folder() + "/padded.csv";
    files::Write(paddedPath, std::string(bytes) + "\n" + std::string(1100, ' ') + "\n");
    skarvel::UseSimdPath(skarvel::SimdPath::Plain);
    const Lines lines = SplitTheLines(tablePath);
    const Lines paddedLines = SplitTheLines(paddedPath);
    skarvel::fuzz::OnEveryPath([&](skarvel::SimdPath path) {
        LoadAndLookUp(tablePath, lines);
        LoadAndLookUp(paddedPath, paddedLines);
        if (!skarvel::fuzz::EveryCheckOn(path, bytes)) return;
        if (path != skarvel::SimdPath::Plain) FUZZ_CHECK(SplitTheLines(tablePath) == lines);
        ReadThroughTheInterfaces(tablePath, lines);
    });
    return 0;
}
