// skarvel archive and skarvel install-table: a file moved into a folder under
// the name the library gives it, the new path printed, with the rules of
// file_moves.h: nothing that exists is lost.
#include <cstdio>

#include "command_support.h"
#include "file_moves.h"

namespace skarvel::host {
namespace {

// The parser fills this through the references SetupArchiveCommand hands it; RunArchive reads it
// later, once the library is loaded.
struct ArchiveOptions {
    std::string file;
    std::string saveFolder;
    TimeText begin, end;
    bool replace = false;
};

struct InstallTableOptions {
    std::string file;
    std::string folder;
    bool force = false;
};

// The new path on stdout, or why nothing was moved on stderr, with the option
// that overrides a refusal.
int Report(const MoveResult& result) {
    if (result.outcome == MoveResult::Moved) {
        PrintLine(result.newPath);
        // The kept table's path goes to stderr, so that stdout holds one path, the new one, for a
        // script to take.
        if (!result.keptAs.empty())
            std::fprintf(stderr, "skarvel: the table it replaced is kept as %s\n", result.keptAs.c_str());
        return kExitSuccess;
    }
    // Only the two refusals that a flag can override get a hint; for another outcome the problem
    // text stands alone. A new outcome with a flag of its own needs a branch here.
    const char* hint = result.outcome == MoveResult::TargetExists ? " (--replace replaces it)"
                       : result.outcome == MoveResult::NotATable  ? " (--force installs it)"
                                                                  : "";
    std::fprintf(stderr, "skarvel: nothing moved: %s%s\n", result.problem.c_str(), hint);
    return kExitFailure;
}

int RunArchive(SkarvelLibrary& library, const ArchiveOptions& options) {
    // Value() is dereferenced without a test: --begin and --end are both required and pass
    // ArchiveTimeArgument before the callback that leads here runs.
    return Report(ArchiveLogFile(library.Manager(), options.file, options.saveFolder, *options.begin.Value(),
                                 *options.end.Value(), options.replace));
}

int RunInstallTable(SkarvelLibrary& library, const InstallTableOptions& options) {
    return Report(InstallTagTable(library.Manager(), options.file, options.folder, options.force));
}

}  // namespace

// The options live in a shared_ptr because the parser writes into them, and the chosen command
// reads them, after this function has returned.
void SetupArchiveCommand(CLI::App& app, CommandRun& chosen) {
    auto options = std::make_shared<ArchiveOptions>();
    CLI::App* command = app.add_subcommand(
        "archive", "Move FILE into SAVEFOLDER under a name carrying its range; prints the new path");
    command->add_option("FILE", options->file, "the finished log file")->required()->type_name("");
    command->add_option("SAVEFOLDER", options->saveFolder, "the archive folder")
        ->required()
        ->type_name("")
        ->check(ExistingFolder());
    command->add_option("--begin", options->begin.text, "the time the file begins (UTC)")
        ->required()
        ->type_name("TIME")
        ->check(ArchiveTimeArgument());
    command->add_option("--end", options->end.text, "the time the file ends (UTC)")
        ->required()
        ->type_name("TIME")
        ->check(ArchiveTimeArgument());
    command->add_flag("--replace", options->replace, "replace a file that has the new name");
    // Runs inside app.parse, before main loads the library, so it stores the work in chosen for
    // main to call. chosen is held by reference: the caller's variable has to outlive the parse.
    command->callback([options, &chosen] {
        // Each option's own check sees one time; the two can be compared only here, where both are
        // parsed.
        CheckWindow(options->begin, options->end, "--begin", "--end");
        DropTrailingSeparators(options->saveFolder);
        chosen = [options](SkarvelLibrary& library) { return RunArchive(library, *options); };
    });
}

void SetupInstallTableCommand(CLI::App& app, CommandRun& chosen) {
    auto options = std::make_shared<InstallTableOptions>();
    CLI::App* command = app.add_subcommand(
        "install-table",
        "Move FILE into FOLDER as its TagNameIDTable.csv, keeping the table it replaces; prints the new path");
    command->add_option("FILE", options->file, "the new tag name table")->required()->type_name("");
    AddFolder(*command, options->folder, "the log folder");
    command->add_flag("--force", options->force, "install FILE even when it does not look like a tag table");
    // Both lambdas share one options object, so the folder trimmed here is the one RunInstallTable
    // gets.
    command->callback([options, &chosen] {
        DropTrailingSeparators(options->folder);
        chosen = [options](SkarvelLibrary& library) { return RunInstallTable(library, *options); };
    });
}

}  // namespace skarvel::host
