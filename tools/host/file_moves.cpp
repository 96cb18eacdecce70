/*
 * Moves a log file or a tag table into a folder through CSkarvelMgr, after checks made while the
 * files there are still untouched. ArchiveLogFile looks for a file of the archive name, then lets
 * the library move. InstallTagTable judges the new file by its first lines, copies the present
 * table to its kept name, lets the library move, and removes its own copy when the library gives
 * no path. Both turn the library's answer into a MoveResult through LibraryMove.
 */
#include "file_moves.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host_os.h"
#include "kept_tables.h"
#include "log_folder.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

// The link itself is looked at, not what it leads to, so a link to nothing still counts as
// existing. So does a path whose status cannot be read.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// Two spellings of one file, or two hard links to it, are the same file. An error, such as a
// missing path, gives false.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// "2016-06-10-00-00-00", the stamp of an archive name.
std::string ArchiveStamp(CivilSeconds time) {
    std::string text = FormatTime(time);
    std::replace(text.begin(), text.end(), ' ', '-');
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

// The first lines of a file, each without its line end; at most limit bytes are read.
std::vector<std::string> FirstLines(const std::string& path, size_t count, size_t limit, bool& cut) {
    std::ifstream in(NativePath(path), std::ios::binary);
    std::string head(limit, '\0');
    in.read(head.data(), static_cast<std::streamsize>(limit));
    head.resize(static_cast<size_t>(in.gcount()));
    cut = head.size() == limit;
    std::vector<std::string> lines;
    for (size_t at = 0; at < head.size() && lines.size() < count;) {
        const size_t end = head.find('\n', at);
        if (end == std::string::npos && cut) break;  // a line longer than what was read
        std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end == std::string::npos ? head.size() : end + 1;
    }
    // A UTF-8 byte order mark would otherwise count as part of the release date.
    if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) lines.front().erase(0, 3);
    return lines;
}

// Blanks around the digits are ignored and one to eight digits pass: " 575A1B2C" is a time,
// "123456789" and an empty field are not.
bool IsHexTime(std::string_view field) {
    const size_t first = field.find_first_not_of(" \t");
    const size_t last = field.find_last_not_of(" \t");
    if (first == std::string_view::npos) return false;
    field = field.substr(first, last - first + 1);
    return field.size() <= 8 && std::all_of(field.begin(), field.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
    });
}

// Why the file at path is no tag table, or empty when it looks like one: a
// table's first line is its release date, a short line of text that holds no
// comma (an entry would); a log file has three header lines, the second
// without a comma, and then records of a hexadecimal time, a tag ID and a value.
std::string WhyNoTagTable(const std::string& path) {
    bool cut = false;
    const std::vector<std::string> lines = FirstLines(path, 5, 4096, cut);
    if (lines.empty()) return cut ? "its first line is longer than a release date" : "it is empty";
    const std::string& first = lines.front();
    if (first.find_first_not_of(" \t") == std::string::npos) return "its first line, the release date, is empty";
    if (first.size() > 100) return "its first line is longer than a release date";
    if (std::any_of(first.begin(), first.end(), [](char ch) {
            // Without the cast, where char is signed, the bytes of non-ASCII UTF-8 text are
            // negative and would count as control characters below 0x20.
            const auto byte = static_cast<unsigned char>(ch);
            return (byte < 0x20 && byte != '\t') || byte == 0x7F;
        }))
        return "its first line holds control characters: it is no text";
    if (first.find(',') != std::string::npos) return "its first line holds a comma: an entry, not a release date";
    // A first record "575A1B2C,12,71.9" has its two commas and a hexadecimal time and passes as a
    // log. A table whose second line is the entry "1,One" already drops out at the comma in
    // lines[1].
    if (lines.size() >= 4 && lines[1].find(',') == std::string::npos &&
        std::count(lines[2].begin(), lines[2].end(), ',') >= 2 &&
        std::count(lines[3].begin(), lines[3].end(), ',') >= 2 && IsHexTime(lines[3].substr(0, lines[3].find(','))))
        return "it has the shape of a log file (three header lines, then records of a hexadecimal time, a tag ID "
               "and a value)";
    return std::string();
}

// The std::equal with four iterators also compares lengths, so a file that is only the beginning
// of the other differs. One that cannot be opened counts as different, which makes InstallTagTable
// refuse.
bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

MoveResult NotMoved(MoveResult::Outcome outcome, std::string problem) {
    MoveResult result;
    result.outcome = outcome;
    result.problem = std::move(problem);
    return result;
}

// What the library's move gave: the new path, or why nothing was moved.
MoveResult LibraryMove(const std::u16string& newPath, const std::string& source, const std::string& folder) {
    if (!newPath.empty()) {
        MoveResult result;
        result.outcome = MoveResult::Moved;
        result.newPath = ToUtf8(newPath);
        return result;
    }
    std::error_code error;
    // The source is looked for only after the library gave no path, to tell a missing file from a
    // failed move.
    if (!std::filesystem::exists(NativePath(source), error))
        return NotMoved(MoveResult::SourceMissing, source + " does not exist");
    return NotMoved(MoveResult::Failed, source + " could not be moved into " + folder);
}

}  // namespace

MoveResult ArchiveLogFile(CSkarvelMgr& manager, const std::string& file, const std::string& saveFolder,
                          CivilSeconds begin, CivilSeconds end, bool replace) {
    // 05:00:00 and 06:00:00 on 2016-06-09 give "2016-06-09-05-00-00_2016-06-09-06-00-00.csv". The
    // path serves only the check: the library gets the folder and the times, not this name.
    const std::filesystem::path target =
        NativePath(saveFolder) / NativePath(ArchiveStamp(begin) + "_" + ArchiveStamp(end) + ".csv");
    // A missing source passes this check, so that LibraryMove can report it as missing even when
    // the target exists. A file that already bears its archive name is no conflict with itself.
    if (!replace && Exists(target) && Exists(NativePath(file)) && !SameFile(target, NativePath(file)))
        return NotMoved(MoveResult::TargetExists, Utf8Path(target) + " exists");
    const std::u16string newPath = manager.CreateLogFileByTimeStamp(
        ToUtf16(saveFolder).c_str(), ToUtf16(file).c_str(), static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
    return LibraryMove(newPath, file, saveFolder);
}

MoveResult InstallTagTable(CSkarvelMgr& manager, const std::string& file, const std::string& folder, bool force) {
    const std::filesystem::path source = NativePath(file);
    if (!Exists(source)) return NotMoved(MoveResult::SourceMissing, file + " does not exist");
    if (!force) {
        const std::string why = WhyNoTagTable(file);
        if (!why.empty()) return NotMoved(MoveResult::NotATable, file + " is no tag table: " + why);
    }
    // The table it replaces is copied to its kept name first, so that the
    // folder holds a table at every moment; the copy goes when the move fails.
    const std::filesystem::path table = NativePath(folder) / kTagTableName;
    // kept stays empty when no table is replaced. copied tells that this call made the copy, so a
    // kept file from an earlier install is never removed below.
    std::filesystem::path kept;
    bool copied = false;
    if (Exists(table) && !SameFile(table, source)) {
        kept = NativePath(folder) / NativePath(KeptTableName(ReadFileLine(Utf8Path(table), 1)));
        if (!Exists(kept)) {
            std::error_code error;
            std::filesystem::copy_file(table, kept, std::filesystem::copy_options::none, error);
            if (error) {
                std::filesystem::remove(kept, error);
                return NotMoved(MoveResult::Failed, "the table it would replace cannot be kept as " +
                                                        Utf8Path(kept) + ": " + error.message());
            }
            copied = true;
        } else if (!SameContent(table, kept)) {
            // Overwriting the kept file would lose the older table, and going on without a copy
            // would lose the present one. When the contents agree, the earlier copy serves and
            // copied stays false.
            return NotMoved(MoveResult::Failed,
                            "the table it would replace and " + Utf8Path(kept) +
                                " differ but carry the same release date; keep one of them elsewhere first");
        }
    }
    const std::u16string newPath =
        manager.CreateIDTableFileNamePath(ToUtf16(folder).c_str(), ToUtf16(file).c_str());
    if (newPath.empty() && copied) {
        std::error_code error;
        std::filesystem::remove(kept, error);
    }
    MoveResult result = LibraryMove(newPath, file, folder);
    // Set also when the kept file was already there with the same content.
    if (result.outcome == MoveResult::Moved && !kept.empty()) result.keptAs = Utf8Path(kept);
    return result;
}

}  // namespace skarvel::host
