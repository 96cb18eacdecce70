// skarvel check: the health of a log folder, its table and every log file,
// with the problems found listed at the end.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "command_support.h"
#include "folder_reader.h"
#include "host_os.h"
#include "log_folder.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

struct CheckOptions {
    std::string folder;
};

std::string MismatchMessage(const std::string& path, CSkarvel& parser) {
    return "written against the tag table of " + ReadFileLine(path, 2) +
           ", the folder's table is of " + ToUtf8(parser.GetTableReleaseDate());
}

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
    for (bool first = true; std::getline(in, line); first = false) {
        if (!first && line.find_first_not_of(" \t\r,") != std::string::npos) ++count;
    }
    return count;
}

int RunCheck(SkarvelLibrary& library, const CheckOptions& options) {
    const std::string& folder = options.folder;
    CSkarvel& parser = ParserFor(library, folder);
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

    const std::vector<LogFile> files = ListLogFiles(parser, EarliestStamp(), LatestStamp());
    PrintLine("");
    PrintLine("begin                end                  records  short  release  file");
    Progress progress(IsStderrTerminal());
    progress.SetFilesFound(files.size());
    std::vector<std::string> listedNames;
    for (const LogFile& file : files) {
        const std::string path = ToUtf8(file.path);
        const std::string name = NameOf(path);
        listedNames.push_back(name);
        const ReadSummary summary = ReadLogFile(parser, file.path, [](const FileContent&, uint64_t, bool) {});
        progress.FileDone(FileSize(path), summary.records);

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
        } else if (summary.status == ReadStatus::Missing || summary.status == ReadStatus::LinkLeadsNowhere) {
            release = "-";
            problems.push_back(name + (summary.status == ReadStatus::Missing
                                           ? ": no longer exists"
                                           : ": a symbolic link to a file that does not exist"));
        }
        const bool read = summary.status == ReadStatus::Read;
        progress.BeforeOutput();
        PrintLine(Format("%-19s  %-19s  %7s  %5s  %-7s  %s", file.begin ? FormatTime(*file.begin).c_str() : "-",
                         file.end ? FormatTime(*file.end).c_str() : "-",
                         read ? std::to_string(summary.records).c_str() : "-",
                         read ? std::to_string(summary.shortLineNumbers.size()).c_str() : "-", release,
                         name.c_str()));
    }

    // The enumerator lists only names with a readable stamp; the rest are found here.
    std::vector<std::string> unlisted;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), error)) {
        const std::string name = Utf8Path(entry.path().filename());
        if (EndsWithCsv(name) && name != kTagTableName &&
            std::find(listedNames.begin(), listedNames.end(), name) == listedNames.end())
            unlisted.push_back(name);
    }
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

}  // namespace

void SetupCheckCommand(CLI::App& app, CommandRun& chosen) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand("check", "Report the health of FOLDER; exit status 1 on any problem");
    AddFolder(*command, options->folder, "the log folder");
    command->callback([options, &chosen] {
        DropTrailingSeparators(options->folder);
        chosen = [options](SkarvelLibrary& library) { return RunCheck(library, *options); };
    });
}

}  // namespace skarvel::host
