// Any bytes as a log file, read through the host's interfaces: the header
// lines, the release-date check and every record to the end of the file,
// once more from the start, once more with the file handed over a few bytes
// at a time, and against a table of another date. Then the same bytes written
// in pieces to a file that is read while it grows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix/syscalls.h"
#include "platform/stdio_file.h"
#include "base/utf8.h"
#include "skarvel.h"

namespace {

using skarvel::ByteView;
using skarvel::fuzz::AppendBytes;
using skarvel::fuzz::ScratchFolder;
using skarvel::fuzz::WriteBytes;

constexpr char16_t kUnwritten = 0xA5A5;
const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The second line of a file as the reader sees it: after a byte order mark at
// the start, up to "\n" or "\r\n"; empty when the file has no second line.
std::string_view SecondLine(std::string_view bytes) {
    if (bytes.substr(0, 3) == kByteOrderMark) bytes.remove_prefix(3);
    const size_t first = bytes.find('\n');
    if (first == std::string_view::npos) return {};
    std::string_view line = bytes.substr(first + 1);
    const size_t end = line.find('\n');
    if (end == std::string_view::npos) return line;
    line = line.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// A table whose release date is that line. Its byte order mark keeps a mark
// at the start of the date itself, and "\r\n" keeps a "\r" at its end.
std::string TableDated(std::string_view releaseDate) {
    std::string table(kByteOrderMark);
    table.append(releaseDate).append("\r\n1,One\r\n101,Boiler temperature\r\nA,Alpha\r\n");
    return table;
}

struct Record {
    int32_t rc;
    std::u16string tagName, value, time;
    bool operator==(const Record&) const = default;
};

// The text of a host buffer, which must hold its NUL.
std::u16string TextOf(const char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    const char16_t* end = std::find(buffer, buffer + SKARVEL_FIELD_CHARS, u'\0');
    FUZZ_CHECK(end != buffer + SKARVEL_FIELD_CHARS);
    return std::u16string(buffer, end);
}

bool IsTimeText(const std::u16string& time) {
    if (time.size() != 19) return false;
    for (size_t i = 0; i < time.size(); ++i) {
        const char16_t expected = i == 4 || i == 7 ? u'/' : i == 10 ? u' ' : i == 13 || i == 16 ? u':' : u'0';
        if (expected == u'0' ? time[i] < u'0' || time[i] > u'9' : time[i] != expected) return false;
    }
    return true;
}

// Every record of an open file up to its end, starting over first if asked.
std::vector<Record> ReadRecords(CSkarvel* parser, SkarvelFileHandle handle, bool fromTheStart, size_t lines) {
    std::vector<Record> records;
    for (;;) {
        FileContent content;
        std::fill_n(&content.szTagName[0], sizeof content / sizeof(char16_t), kUnwritten);
        const int32_t rc = fromTheStart ? parser->GetFirstRecord(handle, content) : parser->GetNextRecord(handle, content);
        fromTheStart = false;
        // The table carries the file's own release date.
        FUZZ_CHECK(rc == SKARVEL_OK || rc == SKARVEL_E_FAIL);
        if (content.szTime[0] == kUnwritten) {
            FUZZ_CHECK(content.szTagName[0] == kUnwritten && content.szValue[0] == kUnwritten);
            FUZZ_CHECK(rc == SKARVEL_E_FAIL);
            return records;
        }
        Record record{rc, TextOf(content.szTagName), TextOf(content.szValue), TextOf(content.szTime)};
        FUZZ_CHECK(IsTimeText(record.time));
        records.push_back(std::move(record));
        FUZZ_CHECK(records.size() <= lines);
    }
}

size_t g_bytesPerRead = 1;

ssize_t ReadAFewBytes(int fd, void* buffer, size_t size) {
    return skarvel::os::sys::Real().read(fd, buffer, std::min(size, g_bytesPerRead));
}

void ReadThroughTheInterfaces(std::string_view bytes) {
    const std::string& folder = ScratchFolder();
    WriteBytes(folder + "/TagNameIDTable.csv", TableDated(SecondLine(bytes)));
    WriteBytes(folder + "/log.csv", bytes);
    WriteBytes(folder + "/other.csv", TableDated(std::string(SecondLine(bytes)) + "x"));
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;

    CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(skarvel::DecodeFileName(folder).c_str());
    SkarvelFileHandle handle = parser->OpenFile(skarvel::DecodeFileName(folder + "/log.csv").c_str());
    FUZZ_CHECK(handle != nullptr);
    const std::vector<Record> records = ReadRecords(parser, handle, true, lines);
    FUZZ_CHECK(ReadRecords(parser, handle, true, lines) == records);

    // The same records when the system hands the file over a few bytes at a time.
    g_bytesPerRead = std::max<size_t>(bytes.size() < 2 ? 1 : 1 + static_cast<uint8_t>(bytes[1]) % 29, bytes.size() / 256);
    skarvel::os::sys::Table().read = ReadAFewBytes;
    const std::vector<Record> readInPieces = ReadRecords(parser, handle, true, lines);
    skarvel::os::sys::Table() = skarvel::os::sys::Real();
    FUZZ_CHECK(readInPieces == records);

    // A table of another date refuses the file's records and reads nothing.
    FUZZ_CHECK(parser->UpdateDeviceTagIDTableParser(skarvel::DecodeFileName(folder + "/other.csv").c_str()) == 0);
    FileContent content;
    content.szTime[0] = kUnwritten;
    FUZZ_CHECK(parser->GetFirstRecord(handle, content) == SKARVEL_E_RELEASE_DATE_MISMATCH);
    FUZZ_CHECK(content.szTime[0] == kUnwritten);

    FUZZ_CHECK(parser->CloseFile(handle) == SKARVEL_OK);
    FUZZ_CHECK(parser->CloseFile(handle) == SKARVEL_E_HANDLE_NOT_OPEN);
    DestroySkarvelMgr();
}

std::vector<std::string> ReadLines(skarvel::CStdioFile& file) {
    std::vector<std::string> lines;
    ByteView line;
    while (file.ReadLine(line)) lines.emplace_back(line);
    return lines;
}

// Written in pieces and read after each, the file gives the lines that it
// gives when read at once, each whole, except a last line without a line end,
// which waits for its line end; read again from its start, it gives them all.
void ReadWhileItGrows(std::string_view bytes) {
    const std::string whole = ScratchFolder() + "/log.csv";
    const std::string growing = ScratchFolder() + "/growing.csv";
    skarvel::CStdioFile reference;
    FUZZ_CHECK(reference.Open(skarvel::DecodeFileName(whole)));
    std::vector<std::string> expected = ReadLines(reference);

    WriteBytes(growing, "");
    skarvel::CStdioFile file;
    FUZZ_CHECK(file.Open(skarvel::DecodeFileName(growing)));
    std::vector<std::string> lines = ReadLines(file);
    const size_t piece = std::max<size_t>(bytes.empty() ? 1 : 1 + static_cast<uint8_t>(bytes[0]) % 61, bytes.size() / 64);
    for (size_t at = 0; at < bytes.size(); at += piece) {
        AppendBytes(growing, bytes.substr(at, piece));
        const std::vector<std::string> more = ReadLines(file);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    file.SeekToBegin();
    FUZZ_CHECK(ReadLines(file) == expected);
    // Only a file that is nothing but a byte order mark ends in no line at all.
    if (!bytes.empty() && bytes.back() != '\n' && bytes != kByteOrderMark) {
        FUZZ_CHECK(!expected.empty());
        expected.pop_back();
    }
    FUZZ_CHECK(lines == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadThroughTheInterfaces(bytes);
    ReadWhileItGrows(bytes);
    return 0;
}
