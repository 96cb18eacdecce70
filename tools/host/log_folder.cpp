#include "log_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "host_os.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

// The line ends among size bytes at data.
uint64_t CountLineEnds(const char* data, size_t size) {
    uint64_t count = 0;
    size_t at = 0;
#if defined(__x86_64__) || defined(_M_X64)
    // Sixteen bytes a step, each lane counting in a byte for up to 255 steps:
    // a sixth of the instructions of a search per line (memchr) on records
    // of some 20 bytes.
    const __m128i lineEnd = _mm_set1_epi8('\n');
    while (size - at >= 16) {
        __m128i counts = _mm_setzero_si128();
        const size_t steps = std::min<size_t>((size - at) / 16, 255);
        for (size_t step = 0; step < steps; ++step, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lineEnd));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    return count + static_cast<uint64_t>(std::count(data + at, data + size, '\n'));
}

// The lines of a file's first size bytes: what it held when its reading began.
struct Snapshot {
    bool taken = false;          // false: the file could not be read here
    uint64_t completeLines = 0;  // the lines that had their line end
    bool endsMidLine = false;    // a last line without a line end follows them
};

// Reads the first size bytes of the regular file at path, counting their
// line ends, and stops early once it has counted enough; not taken when the
// file cannot be read here (the library then says what it can).
Snapshot CountLines(const std::filesystem::path& path, uint64_t size, uint64_t enough = UINT64_MAX) {
    Snapshot snapshot;
    std::ifstream in(path, std::ios::binary);
    if (!in) return snapshot;
    snapshot.taken = true;
    constexpr size_t kBlock = 64 * 1024;
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    char last = '\n';
    for (uint64_t counted = 0; counted < size && snapshot.completeLines < enough;) {
        const auto wanted = static_cast<std::streamsize>(std::min<uint64_t>(kBlock, size - counted));
        in.read(block.get(), wanted);
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0) break;  // cut meanwhile: the file is what could be read
        snapshot.completeLines += CountLineEnds(block.get(), got);
        last = block[got - 1];
        counted += got;
    }
    snapshot.endsMidLine = last != '\n';
    return snapshot;
}

// The file's size now; UINT64_MAX when it cannot be told (gone, say).
uint64_t SizeNow(const std::filesystem::path& path) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    return error ? UINT64_MAX : size;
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

LogFileReading::LogFileReading(CSkarvel& parser, const std::u16string& path, FileContent& record)
    : m_parser(parser), m_path(path) {
    m_lastLine = m_lineNumber;  // nothing to give until the file is known to be read
    // Opening a missing file would create it: a file moved away since it was
    // listed is told, not made again.
    const std::filesystem::path native = NativePath(ToUtf8(path));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(native, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        m_summary.status = std::filesystem::is_symlink(std::filesystem::symlink_status(native, error))
                               ? ReadStatus::LinkLeadsNowhere
                               : ReadStatus::Missing;
        return;
    }
    // A writer may be appending while the file is read, a line in several
    // writes: the library cannot tell a line whose end has not arrived from
    // a finished file's last line without one. What is read is the file's
    // first bytes, as many as it held before the library read any: the
    // records of the lines that had their line end are read as they come;
    // the last line without one is read when the file is still that size
    // after it, and told of either way.
    m_size = std::filesystem::is_regular_file(status) ? SizeNow(native) : UINT64_MAX;
    m_handle = parser.OpenFile(path.c_str());
    if (m_handle == nullptr) {
        m_summary.status = ReadStatus::NotOpened;
        return;
    }
    m_rc = parser.GetFirstRecord(m_handle, record);
    if (m_rc == SKARVEL_E_RELEASE_DATE_MISMATCH) {
        // A second header line that was still being written is no release date.
        if (m_size == UINT64_MAX || SizeNow(native) == m_size || CountLines(native, m_size, 2).completeLines >= 2)
            m_summary.status = ReadStatus::ReleaseDateMismatch;
        return;
    }
    // The lines are counted once the file is known to be read, not skipped.
    const Snapshot snapshot = m_size != UINT64_MAX ? CountLines(native, m_size) : Snapshot{};
    m_completeLines = snapshot.taken ? snapshot.completeLines : UINT64_MAX;
    m_lastLine = snapshot.taken && snapshot.endsMidLine ? m_completeLines + 1 : m_completeLines;
    m_bGiven = false;
}

LogFileReading::~LogFileReading() {
    if (m_handle != nullptr) m_parser.CloseFile(m_handle);
}

bool LogFileReading::TakesLastLine() {
    if (m_lineNumber > m_lastLine) return false;  // appended since the start
    m_summary.lastLineWithoutEnd = m_lineNumber;
    m_summary.lastLineRead = SizeNow(NativePath(ToUtf8(m_path))) == m_size;
    return m_summary.lastLineRead;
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
