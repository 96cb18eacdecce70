// Any bytes as a log file, read through the host's interfaces: the header
// lines, the release-date check and every record to the end of the file,
// once more from the start, once more with the file handed over a few bytes
// at a time, and against a table of another date. Then the file's lines, and
// the same bytes written in pieces to a file that is read while it grows.
//
// Every vector path reads the records and the lines, which must be the plain
// path's byte for byte; the other checks run on one path per input (on every
// path when the committed inputs are replayed).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "input_files.h"
#include "platform/stdio_file.h"
#include "base/utf8.h"
#include "skarvel.h"

namespace {

using skarvel::ByteView;
namespace files = skarvel::fuzz::files;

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

// The text of a host buffer, which must hold its NUL.
std::u16string_view TextOf(const char16_t (&buffer)[SKARVEL_FIELD_CHARS]) {
    const std::u16string_view text(buffer, SKARVEL_FIELD_CHARS);
    const size_t end = text.find(u'\0');
    FUZZ_CHECK(end != std::u16string_view::npos);
    return text.substr(0, end);
}

bool IsTimeText(std::u16string_view time) {
    if (time.size() != 19) return false;
    for (size_t i = 0; i < time.size(); ++i) {
        const char16_t expected = i == 4 || i == 7 ? u'/' : i == 10 ? u' ' : i == 13 || i == 16 ? u':' : u'0';
        if (expected == u'0' ? time[i] < u'0' || time[i] > u'9' : time[i] != expected) return false;
    }
    return true;
}

// Every record of an open file up to its end, starting over first if asked,
// into records: for each, its return code in two units and its three texts,
// each followed by a NUL (which no text holds). Returns the number of records.
// One text for all of them keeps the check from allocating for each record.
size_t ReadRecords(CSkarvel* parser, SkarvelFileHandle handle, bool fromTheStart, size_t lines,
                   std::u16string& records) {
    records.clear();
    for (size_t count = 0;; ++count) {
        FileContent content;
        // Every unit kUnwritten, whose two bytes are alike.
        std::memset(&content, 0xA5, sizeof content);
        const int32_t rc = fromTheStart ? parser->GetFirstRecord(handle, content) : parser->GetNextRecord(handle, content);
        fromTheStart = false;
        // The table carries the file's own release date.
        FUZZ_CHECK(rc == SKARVEL_OK || rc == SKARVEL_E_FAIL);
        if (content.szTime[0] == kUnwritten) {
            FUZZ_CHECK(content.szTagName[0] == kUnwritten && content.szValue[0] == kUnwritten);
            FUZZ_CHECK(rc == SKARVEL_E_FAIL);
            return count;
        }
        FUZZ_CHECK(count < lines);
        const std::u16string_view time = TextOf(content.szTime);
        FUZZ_CHECK(IsTimeText(time));
        const auto code = static_cast<uint32_t>(rc);
        records.push_back(static_cast<char16_t>(code & 0xFFFF));
        records.push_back(static_cast<char16_t>(code >> 16));
        for (const std::u16string_view text : {TextOf(content.szTagName), TextOf(content.szValue), time})
            records.append(text).push_back(u'\0');
    }
}

// The files that the reads below open: the log, its table and a table of another date.
void WriteTheFiles(std::string_view bytes) {
    const std::string& folder = files::Folder();
    files::Write(folder + "/TagNameIDTable.csv", TableDated(SecondLine(bytes)));
    files::Write(folder + "/log.csv", bytes);
    files::Write(folder + "/other.csv", TableDated(std::string(SecondLine(bytes)) + "x"));
}

// Returns the records as ReadRecords gives them; every check only if asked.
std::u16string ReadThroughTheInterfaces(std::string_view bytes, bool everyCheck) {
    const std::string& folder = files::Folder();
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;

    CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(skarvel::DecodeFileName(folder).c_str());
    SkarvelFileHandle handle = parser->OpenFile(skarvel::DecodeFileName(folder + "/log.csv").c_str());
    FUZZ_CHECK(handle != nullptr);
    std::u16string records;
    ReadRecords(parser, handle, true, lines, records);
    if (everyCheck) {
        static std::u16string again;  // kept, as its room is, from one input to the next
        ReadRecords(parser, handle, true, lines, again);
        FUZZ_CHECK(again == records);

        // The same records when the system hands the file over a few bytes at a time.
        files::LimitEachRead(
            std::max<size_t>(bytes.size() < 2 ? 1 : 1 + static_cast<uint8_t>(bytes[1]) % 29, bytes.size() / 256));
        ReadRecords(parser, handle, true, lines, again);
        files::LimitEachRead(0);
        FUZZ_CHECK(again == records);

        // A table of another date refuses the file's records and reads nothing.
        FUZZ_CHECK(parser->UpdateDeviceTagIDTableParser(skarvel::DecodeFileName(folder + "/other.csv").c_str()) == 0);
        FileContent content;
        content.szTime[0] = kUnwritten;
        FUZZ_CHECK(parser->GetFirstRecord(handle, content) == SKARVEL_E_RELEASE_DATE_MISMATCH);
        FUZZ_CHECK(content.szTime[0] == kUnwritten);
    }

    FUZZ_CHECK(parser->CloseFile(handle) == SKARVEL_OK);
    FUZZ_CHECK(parser->CloseFile(handle) == SKARVEL_E_HANDLE_NOT_OPEN);
    DestroySkarvelMgr();
    return records;
}

// The lines up to the end of the file, appended to lines, each followed by
// "\n" (which no line holds). Returns the number of lines.
size_t ReadLines(skarvel::CStdioFile& file, std::string& lines) {
    size_t count = 0;
    for (ByteView line; file.ReadLine(line); ++count) lines.append(line).push_back('\n');
    return count;
}

// Returns the lines of the whole file as ReadLines gives them. Asked for
// every check: written in pieces and read after each, the file gives the
// lines that it gives when read at once, each whole, except a last line
// without a line end, which waits for its line end; read again from its
// start, it gives them all.
std::string ReadLinesAndWhileItGrows(std::string_view bytes, bool everyCheck) {
    const std::string whole = files::Folder() + "/log.csv";
    const std::string growing = files::Folder() + "/growing.csv";
    skarvel::CStdioFile reference;
    FUZZ_CHECK(reference.Open(skarvel::DecodeFileName(whole)));
    std::string wholeLines;
    const size_t count = ReadLines(reference, wholeLines);
    if (!everyCheck) return wholeLines;

    files::Write(growing, "");
    skarvel::CStdioFile file;
    FUZZ_CHECK(file.Open(skarvel::DecodeFileName(growing)));
    static std::string lines;  // kept, as its room is, from one input to the next
    lines.clear();
    ReadLines(file, lines);
    const size_t piece = std::max<size_t>(bytes.empty() ? 1 : 1 + static_cast<uint8_t>(bytes[0]) % 61, bytes.size() / 64);
    for (size_t at = 0; at < bytes.size(); at += piece) {
        files::Append(growing, bytes.substr(at, piece));
        ReadLines(file, lines);
    }
    std::string_view expected = wholeLines;
    // Only a file that is nothing but a byte order mark ends in no line at all.
    if (!bytes.empty() && bytes.back() != '\n' && bytes != kByteOrderMark) {
        FUZZ_CHECK(count > 0);
        const size_t lastLine = count == 1 ? 0 : expected.rfind('\n', expected.size() - 2) + 1;
        expected = expected.substr(0, lastLine);
    }
    FUZZ_CHECK(lines == expected);
    file.SeekToBegin();
    lines.clear();
    ReadLines(file, lines);
    FUZZ_CHECK(lines == wholeLines);
    return wholeLines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WriteTheFiles(bytes);
    skarvel::fuzz::SameOnEveryPath([&] {
        const bool everyCheck = skarvel::fuzz::EveryCheckOn(skarvel::ActiveSimdPath(), bytes);
        return std::pair(ReadThroughTheInterfaces(bytes, everyCheck), ReadLinesAndWhileItGrows(bytes, everyCheck));
    });
    return 0;
}
