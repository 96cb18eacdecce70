/*
 * Carries out the subcommands on log folders: listing files, reading records, checking a folder,
 * and moving a log file or a tag table into place. The first three take a parser for the folder
 * and walk the files that ListLogFiles returns for a window of time; reading and checking load the
 * tag table before they open a log file, because release dates are compared. The two moves leave
 * the work to the library and judge it by the path that comes back. Each return value is the exit
 * status.
 */
#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "log_folder.h"
#include "progress.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

void Warn(Progress* progress, const std::string& message) {
    if (progress != nullptr) progress->Clear();
    std::fprintf(stderr, "skarvel: warning: %s\n", message.c_str());
}

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Measures first, then writes: the first vsnprintf only returns the length, and the second fills a
// string of exactly that size. The extra byte in the second call is the terminating zero, which
// lands on the string's own terminator.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Each vsnprintf uses up the list it is given, so the measuring pass gets a copy and args
    // stays fresh for the second.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length reports a formatting error; it becomes 0 and the result an empty string.
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

CSkarvel& ParserFor(SkarvelLibrary& library, const std::string& folder) {
    return *library.Manager().AddFileParser(ToUtf16(folder).c_str());
}

// The second date is the one parser holds, so the folder's table has to be loaded before this is
// called.
std::string MismatchMessage(const std::string& path, CSkarvel& parser) {
    return "written against the tag table of " + ReadFileLine(path, 2) +
           ", the folder's table is of " + ToUtf8(parser.GetTableReleaseDate());
}

std::string NameOf(const std::string& path) {
    return Utf8Path(NativePath(path).filename());
}

// Ignores case, so "LOG.CSV" counts. A name shorter than four bytes is refused first, as size() -
// 4 would wrap around and substr would throw.
bool EndsWithCsv(const std::string& name) {
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension == ".csv";
}

// Lines of the tag table after its release date that hold more than blanks and commas.
uint64_t CountEntryLines(const std::string& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    std::string line;
    uint64_t count = 0;
    // first is true for the opening line alone, which holds the release date. A line such as ",,"
    // counts as empty even with a carriage return, which the binary mode leaves in place. A file
    // that cannot be opened gives 0.
    for (bool first = true; std::getline(in, line); first = false) {
        if (!first && line.find_first_not_of(" \t\r,") != std::string::npos) ++count;
    }
    return count;
}

}  // namespace

int RunFiles(SkarvelLibrary& library, const WindowArguments& args) {
    CSkarvel& parser = ParserFor(library, args.folder);
    for (const LogFile& file : ListLogFiles(parser, args.from, args.to)) PrintLine(ToUtf8(file.path));
    return kExitSuccess;
}

int RunRead(SkarvelLibrary& library, const ReadArguments& args) {
    CSkarvel& parser = ParserFor(library, args.folder);
    // A missing table is no error here: reading goes on after a warning, and the status stays a
    // success even when files are skipped below.
    if (!LoadTagTable(parser, args.folder))
        Warn(nullptr, args.folder + " holds no " + kTagTableName + ": an empty tag table is used");
    const std::vector<LogFile> files = ListLogFiles(parser, args.from, args.to);
    std::vector<std::u16string> tags;
    for (const std::string& tag : args.tags) tags.push_back(ToUtf16(tag));

    RecordWriter writer(stdout, args.format);
    Progress progress(IsStderrTerminal(), files.size());
    for (const LogFile& file : files) {
        const std::string path = ToUtf8(file.path);
        writer.SetFile(file.path);
        const ReadSummary summary =
            ReadLogFile(parser, file.path, [&](const FileContent& record, uint64_t lineNumber, bool isShort) {
                const auto time = ParseRecordTime(record.szTime);
                // ListLogFiles picks whole files that overlap the window, so a file can hold
                // records on either side of it. Both ends are included, and a record whose time
                // cannot be parsed is dropped.
                if (!time || *time < args.from || *time > args.to) return;
                if (!tags.empty() && std::find(tags.begin(), tags.end(), record.szTagName) == tags.end())
                    return;
                // Placed after the filters so that short lines outside the window or of other tags
                // raise no warning.
                if (isShort)
                    Warn(&progress, Format("%s:%llu: short line", path.c_str(),
                                           static_cast<unsigned long long>(lineNumber)));
                progress.Clear();
                writer.Write(record);
            });
        if (summary.status == ReadStatus::ReleaseDateMismatch)
            Warn(&progress, "skipped " + path + ": " + MismatchMessage(path, parser));
        else if (summary.status == ReadStatus::NotOpened)
            Warn(&progress, "skipped " + path + ": cannot be opened");
        progress.FileDone(FileSize(path));
    }
    return kExitSuccess;
}

int RunCheck(SkarvelLibrary& library, const std::string& folder) {
    CSkarvel& parser = ParserFor(library, folder);
    // Problems are collected while the file list is printed and shown after it; a single entry is
    // enough to make the command fail.
    std::vector<std::string> problems;

    PrintLine("folder   " + folder);
    const std::string tablePath = Utf8Path(NativePath(folder) / kTagTableName);
    if (LoadTagTable(parser, folder)) {
        PrintLine(Format("table    %s: release date %s, %llu entry lines, %llu bytes", kTagTableName,
                         ToUtf8(parser.GetTableReleaseDate()).c_str(),
                         static_cast<unsigned long long>(CountEntryLines(tablePath)),
                         static_cast<unsigned long long>(FileSize(tablePath))));
    } else {
        PrintLine(Format("table    %s: missing", kTagTableName));
        problems.push_back(Format("%s: missing; files are checked against an empty table", kTagTableName));
    }

    // Every stamp the enumerator can read lies in this window.
    const CivilSeconds earliest = *ParseTimeArgument("0100-01-01T00:00:00");
    const CivilSeconds latest = *ParseTimeArgument("9999-12-31T23:59:59");
    const std::vector<LogFile> files = ListLogFiles(parser, earliest, latest);
    PrintLine("");
    PrintLine("begin                end                  records  short  release  file");
    Progress progress(IsStderrTerminal(), files.size());
    std::vector<std::string> listedNames;
    for (const LogFile& file : files) {
        const std::string path = ToUtf8(file.path);
        const std::string name = NameOf(path);
        listedNames.push_back(name);
        const ReadSummary summary = ReadLogFile(parser, file.path, [](const FileContent&, uint64_t, bool) {});
        progress.FileDone(FileSize(path));

        if (!file.begin) problems.push_back(name + ": the name carries no readable begin");
        if (!file.end) problems.push_back(name + ": the name carries no readable end");
        for (const uint64_t lineNumber : summary.shortLineNumbers)
            problems.push_back(Format("%s:%llu: short line", name.c_str(),
                                      static_cast<unsigned long long>(lineNumber)));
        const char* release = "matches";
        if (summary.status == ReadStatus::ReleaseDateMismatch) {
            release = "differs";
            problems.push_back(name + ": " + MismatchMessage(path, parser));
        } else if (summary.status == ReadStatus::NotOpened) {
            release = "-";
            problems.push_back(name + ": cannot be opened");
        }
        const bool read = summary.status == ReadStatus::Read;
        progress.Clear();
        // The temporary strings behind these c_str() calls live until the whole statement ends, so
        // the pointers hold while Format runs; taken in statements of their own they would dangle.
        PrintLine(Format("%-19s  %-19s  %7s  %5s  %-7s  %s", file.begin ? FormatTime(*file.begin).c_str() : "-",
                         file.end ? FormatTime(*file.end).c_str() : "-",
                         read ? std::to_string(summary.records).c_str() : "-",
                         read ? std::to_string(summary.shortLineNumbers.size()).c_str() : "-", release,
                         name.c_str()));
    }

    // The enumerator lists only names with a readable stamp; the rest are found here.
    std::vector<std::string> unlisted;
    std::error_code error;
    // Given an error code, a folder that cannot be opened yields an empty loop here instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), error)) {
        const std::string name = Utf8Path(entry.path().filename());
        if (EndsWithCsv(name) && name != kTagTableName &&
            std::find(listedNames.begin(), listedNames.end(), name) == listedNames.end())
            unlisted.push_back(name);
    }
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(unlisted.begin(), unlisted.end());
    for (const std::string& name : unlisted) problems.push_back(name + ": the name carries no readable range");

    PrintLine("");
    if (problems.empty()) {
        PrintLine("no problems");
        return kExitSuccess;
    }
    PrintLine("problems");
    for (const std::string& problem : problems) PrintLine("  " + problem);
    PrintLine(Format("%zu problem%s", problems.size(), problems.size() == 1 ? "" : "s"));
    return kExitFailure;
}

namespace {

// An empty newPath is the library's sign that nothing was moved. The source is looked up only
// then, to tell a missing file from a move that failed.
int ReportMove(const std::u16string& newPath, const std::string& source, const std::string& folder) {
    if (!newPath.empty()) {
        PrintLine(ToUtf8(newPath));
        return kExitSuccess;
    }
    std::error_code error;
    if (!std::filesystem::exists(NativePath(source), error))
        std::fprintf(stderr, "skarvel: nothing moved: %s does not exist\n", source.c_str());
    else
        std::fprintf(stderr, "skarvel: nothing moved: %s could not be moved into %s\n", source.c_str(),
                     folder.c_str());
    return kExitFailure;
}

}  // namespace

int RunArchive(SkarvelLibrary& library, const ArchiveArguments& args) {
    // The casts keep the low 32 bits, so 4294967296 would arrive as 0: begin and end have to be
    // within range before this is called.
    const std::u16string newPath = library.Manager().CreateLogFileByTimeStamp(
        ToUtf16(args.saveFolder).c_str(), ToUtf16(args.file).c_str(), static_cast<uint32_t>(args.begin),
        static_cast<uint32_t>(args.end));
    return ReportMove(newPath, args.file, args.saveFolder);
}

int RunInstallTable(SkarvelLibrary& library, const std::string& file, const std::string& folder) {
    const std::u16string newPath =
        library.Manager().CreateIDTableFileNamePath(ToUtf16(folder).c_str(), ToUtf16(file).c_str());
    return ReportMove(newPath, file, folder);
}

}  // namespace skarvel::host
