#include "log_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host_os.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

// Closes an open log file however the reading ends.
class OpenLogFile {
public:
    OpenLogFile(CSkarvel& parser, const std::u16string& path)
        : m_parser(parser), m_handle(parser.OpenFile(path.c_str())) {}
    OpenLogFile(const OpenLogFile&) = delete;
    OpenLogFile& operator=(const OpenLogFile&) = delete;
    ~OpenLogFile() {
        if (m_handle != nullptr) m_parser.CloseFile(m_handle);
    }
    SkarvelFileHandle Handle() const { return m_handle; }

private:
    CSkarvel& m_parser;
    SkarvelFileHandle m_handle;
};

// The end of the file and a short line both answer SKARVEL_E_FAIL; only a
// short line writes the record, and its time text is never empty.
void Clear(FileContent& record) {
    record.szTagName[0] = record.szValue[0] = record.szTime[0] = u'\0';
}

}  // namespace

std::vector<LogFile> ListLogFiles(CSkarvel& parser, CivilSeconds from, CivilSeconds to) {
    std::vector<LogFile> files;
    CEnumLogFile* enumerator = parser.CreateEnumLogFile({ToSystemTime(from), ToSystemTime(to)});
    if (enumerator == nullptr) return files;
    for (const char16_t* path = enumerator->GetFirstFilePath(); path != nullptr;
         path = enumerator->GetNextFilePath()) {
        files.push_back({path, std::nullopt, std::nullopt});
    }
    parser.DestroyEnumLogFile(enumerator);
    for (LogFile& file : files) {
        const TimeInterval range = parser.GetFileTimeInterval(file.path.c_str());
        file.begin = FromSystemTime(range.stBegin);
        file.end = FromSystemTime(range.stEnd);
    }
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        const auto keyA = a.begin ? a.begin : a.end;
        const auto keyB = b.begin ? b.begin : b.end;
        if (keyA != keyB) return keyA < keyB;
        return a.path < b.path;
    });
    return files;
}

std::string FolderProblem(const std::string& folder) {
    const std::filesystem::path path = NativePath(folder);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) return "cannot reach " + folder + ": " + error.message();
    if (!std::filesystem::is_directory(status)) return folder + " is not a folder";
    // Listing needs the right to read the folder, opening its files the right to enter it.
    const std::filesystem::directory_iterator listing(path, error);
    if (error) return "cannot list " + folder + ": " + error.message();
    if (!std::filesystem::exists(path / ".", error) && !error) return "cannot enter " + folder;
    if (error) return "cannot enter " + folder + ": " + error.message();
    return std::string();
}

bool LoadTagTable(CSkarvel& parser, const std::string& folder) {
    std::error_code error;
    if (std::filesystem::exists(NativePath(folder) / kTagTableName, error)) {
        parser.GetTableReleaseDate();
        return true;
    }
    const std::u16string empty = ToUtf16(kEmptyFilePath);
    parser.UpdateDeviceTagIDTableParser(empty.c_str());
    return false;
}

ReadSummary ReadLogFile(CSkarvel& parser, const std::u16string& path, const RecordSink& sink) {
    ReadSummary summary;
    const OpenLogFile file(parser, path);
    if (file.Handle() == nullptr) {
        summary.status = ReadStatus::NotOpened;
        return summary;
    }
    FileContent record;
    Clear(record);
    // Three header lines come first; each call then reads one line.
    uint64_t lineNumber = 4;
    for (int32_t rc = parser.GetFirstRecord(file.Handle(), record);;
         rc = parser.GetNextRecord(file.Handle(), record), ++lineNumber) {
        if (rc == SKARVEL_E_RELEASE_DATE_MISMATCH) {
            summary.status = ReadStatus::ReleaseDateMismatch;
            break;
        }
        const bool isShort = rc != SKARVEL_OK;
        if (isShort && record.szTime[0] == u'\0') break;  // the end of the file
        ++summary.records;
        if (isShort) summary.shortLineNumbers.push_back(lineNumber);
        sink(record, lineNumber, isShort);
        Clear(record);
    }
    return summary;
}

std::string ReadFileLine(const std::string& path, int number) {
    std::ifstream in(NativePath(path), std::ios::binary);
    std::string line;
    for (int i = 0; i < number; ++i) {
        if (!std::getline(in, line)) return std::string();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    return line;
}

uint64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(NativePath(path), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

}  // namespace skarvel::host
