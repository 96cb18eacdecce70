// skarvel: the command-line host of the skarvel library. Parses the command
// line, loads the library and runs one subcommand. stdout carries data only;
// warnings, errors and progress go to stderr.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "host_os.h"
#include "time_text.h"

namespace {

using namespace skarvel::host;

std::string NotATime(const std::string& text) {
    return "not a time: " + text + " (write 2016-06-02T09:30:00 or 2016-06-02 09:30, no zone)";
}

// A TIME argument; a usage error when it is none.
CLI::Validator TimeArgument() {
    return CLI::Validator(
        [](std::string& text) { return ParseTimeArgument(text) ? std::string() : NotATime(text); }, "");
}

// A TIME that an archive name can carry: a 32-bit count of seconds.
CLI::Validator ArchiveTimeArgument() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto time = ParseTimeArgument(text);
            if (!time) return NotATime(text);
            if (*time < 0 || *time > kLastCount)
                return "out of range: " + text + " (from 1970-01-01T00:00:00 to 2106-02-07T06:28:15)";
            return std::string();
        },
        "");
}

// A folder that exists.
CLI::Validator ExistingFolder() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::error_code error;
            return std::filesystem::is_directory(NativePath(path), error) ? std::string() : "no such folder: " + path;
        },
        "");
}

// The library joins a folder and a name with one separator; a folder given
// with a trailing one would show doubled separators in every path.
void DropTrailingSeparators(std::string& folder) {
    const size_t last = folder.find_last_not_of(kPathSeparators);
    folder.erase(last == std::string::npos ? std::min<size_t>(folder.size(), 1) : last + 1);
}

struct TimeText {
    std::string text;
    CivilSeconds Value() const { return *ParseTimeArgument(text); }
};

void AddWindow(CLI::App& command, TimeText& from, TimeText& to) {
    command.add_option("--from", from.text, "begin of the time window, included")
        ->required()
        ->type_name("TIME")
        ->check(TimeArgument());
    command.add_option("--to", to.text, "end of the time window, included")
        ->required()
        ->type_name("TIME")
        ->check(TimeArgument());
}

void AddFolder(CLI::App& command, std::string& folder, const char* what) {
    command.add_option("FOLDER", folder, what)->required()->type_name("")->check(ExistingFolder());
}

// One line on stderr, naming the subcommand whose help tells more.
int ReportUsageError(const CLI::App& app, std::string message) {
    std::string command = "skarvel";
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    if (!chosen.empty()) {
        command += " " + chosen.front()->get_name();
    } else if (const std::vector<std::string> left = app.remaining(); !left.empty() && left.front()[0] != '-') {
        message = "unknown subcommand: " + left.front();
    }
    std::fprintf(stderr, "%s: %s; see %s --help\n", command.c_str(), message.c_str(), command.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareStandardStreams();
    CLI::App app("Reads the log folders of a data-logging application.", "skarvel");
    app.set_version_flag("--version", "skarvel " SKARVEL_VERSION);
    app.require_subcommand(1);
    // Options are written alike everywhere: on Windows too, "/x" is a path, not an option.
    app.allow_windows_style_options(false);
    app.fallthrough();
    app.footer("TIME is a date and time without a zone, as the file names carry it: 2016-06-02T09:30:00,\n"
               "2016-06-02 09:30 or 2016-06-02-09-30-00.\n"
               "Exit status: 0 done; 1 nothing moved, problems found or the work could not be done;\n"
               "2 usage error.");
    std::string libraryPath;
    app.add_option("--library", libraryPath, "the libskarvel shared library to load (default: beside the program)")
        ->envname("SKARVEL_LIBRARY");

    std::string folder;
    TimeText from, to;

    CLI::App* files = app.add_subcommand("files", "List the log files of FOLDER that overlap the window, by begin time");
    AddFolder(*files, folder, "the log folder");
    AddWindow(*files, from, to);

    CLI::App* read = app.add_subcommand("read", "Print the records of FOLDER whose time lies in the window");
    AddFolder(*read, folder, "the log folder");
    AddWindow(*read, from, to);
    ReadArguments readArgs;
    std::string format = "csv";
    read->add_option("--format", format, "csv (a header row, RFC 4180 quoting) or jsonl (an object per record)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->capture_default_str();
    read->add_option("--tag", readArgs.tags, "only records of this tag name; may be repeated")->type_name("NAME");

    CLI::App* check = app.add_subcommand("check", "Report the health of FOLDER; exit status 1 on any problem");
    AddFolder(*check, folder, "the log folder");

    CLI::App* archive = app.add_subcommand(
        "archive", "Move FILE into SAVEFOLDER under a name carrying its range; prints the new path");
    ArchiveArguments archiveArgs;
    TimeText begin, end;
    archive->add_option("FILE", archiveArgs.file, "the finished log file")->required()->type_name("");
    archive->add_option("SAVEFOLDER", archiveArgs.saveFolder, "the archive folder")
        ->required()
        ->type_name("")
        ->check(ExistingFolder());
    archive->add_option("--begin", begin.text, "the time the file begins (UTC)")
        ->required()
        ->type_name("TIME")
        ->check(ArchiveTimeArgument());
    archive->add_option("--end", end.text, "the time the file ends (UTC)")
        ->required()
        ->type_name("TIME")
        ->check(ArchiveTimeArgument());

    CLI::App* installTable = app.add_subcommand(
        "install-table", "Move FILE into FOLDER as its TagNameIDTable.csv; prints the new path");
    std::string tableFile;
    installTable->add_option("FILE", tableFile, "the new tag name table")->required()->type_name("");
    AddFolder(*installTable, folder, "the log folder");

    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> argumentTexts;
    for (std::string& argument : arguments) argumentTexts.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argumentTexts.size()), argumentTexts.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(app, e.what());
    }
    if (read->parsed() || files->parsed()) {
        if (from.Value() > to.Value())
            return ReportUsageError(app, "--from " + from.text + " is later than --to " + to.text);
    }

    DropTrailingSeparators(folder);
    DropTrailingSeparators(archiveArgs.saveFolder);

    int status = kExitFailure;
    try {
        SkarvelLibrary library(libraryPath);
        if (files->parsed()) {
            status = RunFiles(library, {folder, from.Value(), to.Value()});
        } else if (read->parsed()) {
            static_cast<WindowArguments&>(readArgs) = {folder, from.Value(), to.Value()};
            readArgs.format = format == "jsonl" ? RecordFormat::JsonLines : RecordFormat::Csv;
            status = RunRead(library, readArgs);
        } else if (check->parsed()) {
            status = RunCheck(library, folder);
        } else if (archive->parsed()) {
            archiveArgs.begin = begin.Value();
            archiveArgs.end = end.Value();
            status = RunArchive(library, archiveArgs);
        } else {
            status = RunInstallTable(library, tableFile, folder);
        }
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "skarvel: %s\n", e.what());
        return kExitFailure;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "skarvel: the output could not be written\n");
        return kExitFailure;
    }
    return status;
}
