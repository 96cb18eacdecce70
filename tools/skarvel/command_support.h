// What the subcommands share: the exit statuses, the form of their output and
// warnings, and the checks of their arguments. Each subcommand lives in its
// own file with a setup function that adds it to the program, binds its own
// options and, once the command line is parsed, runs it.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "library.h"
#include "progress.h"
#include "time_text.h"

namespace skarvel::host {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // nothing was moved, the folder has problems, the work could not be done
    kExitUsage = 2,
};

// What a parsed subcommand does once the library is loaded.
using CommandRun = std::function<int(SkarvelLibrary&)>;

// Adds a subcommand to app; once it is parsed its run is stored in chosen.
using CommandSetup = void (*)(CLI::App& app, CommandRun& chosen);

void SetupFilesCommand(CLI::App& app, CommandRun& chosen);
void SetupReadCommand(CLI::App& app, CommandRun& chosen);
void SetupCheckCommand(CLI::App& app, CommandRun& chosen);
void SetupArchiveCommand(CLI::App& app, CommandRun& chosen);
void SetupInstallTableCommand(CLI::App& app, CommandRun& chosen);

// A warning on stderr, with the progress line taken away first.
void Warn(Progress* progress, const std::string& message);
// A line of data on stdout; throws OutputError when it cannot be written.
void PrintLine(const std::string& line);

// The stream the data goes to: stdout, or for a target named with -o a new
// temporary file beside it, renamed over the target by Commit. When Commit is
// not reached (an error, a signal) the temporary file is removed and the
// target is left as it was.
class OutputFile {
public:
    explicit OutputFile(const std::string& target);  // empty or "-": stdout
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
    std::FILE* Stream() const { return m_pStream; }
    // Whether the stream is a new empty file of its own (the temporary file).
    bool IsNewFile() const { return !m_strTemporary.empty(); }
    // Flushes, and renames the temporary file over the target.
    void Commit();

private:
    std::string m_strTarget;
    std::string m_strTemporary;  // empty for stdout, and once renamed
    std::FILE* m_pStream = nullptr;
    bool m_bOwnsStream = false;  // a target that is no regular file, written into
};
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The registered parser of a folder.
CSkarvel& ParserFor(SkarvelLibrary& library, const std::string& folder);

// The file name of a path.
std::string NameOf(const std::string& path);

// A TIME argument as given and as read; empty when not given.
struct TimeText {
    std::string text;
    bool Given() const { return !text.empty(); }
    std::optional<CivilSeconds> Value() const {
        return Given() ? ParseTimeArgument(text) : std::nullopt;
    }
};

// A TIME argument; a usage error when it is none.
CLI::Validator TimeArgument();
// A TIME that an archive name can carry: a 32-bit count of seconds.
CLI::Validator ArchiveTimeArgument();

// A folder that exists.
CLI::Validator ExistingFolder();
// A file that exists and is no folder (a tag table named by the user: never created).
CLI::Validator ExistingTableFile();
// A file or folder that exists.
CLI::Validator ExistingPath();
// The FOLDER argument: a folder that exists, without trailing separators.
void AddFolder(CLI::App& command, std::string& folder, const char* what);
// --from and --to, each optional; a usage error when --from is later than --to.
void AddWindow(CLI::App& command, TimeText& from, TimeText& to);
void CheckWindow(const TimeText& from, const TimeText& to, const char* fromName = "--from",
                 const char* toName = "--to");

// The library joins a folder and a name with one separator; a folder given
// with a trailing one would show doubled separators in every path.
void DropTrailingSeparators(std::string& folder);

}  // namespace skarvel::host
