// skarvel files: the log files of folders that overlap a window, by begin time.
#include "command_support.h"
#include "folder_reader.h"
#include "log_folder.h"
#include "record_output.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

struct FilesOptions {
    std::vector<std::string> folders;
    TimeText from, to;
};

// A folder with a problem is reported and passed over; the folders after it are still listed, and
// the status remembers the failure.
int RunFiles(SkarvelLibrary& library, const FilesOptions& options) {
    int status = kExitSuccess;
    for (const std::string& folder : options.folders) {
        // A folder the enumerator cannot list would show as one without files.
        if (const std::string problem = FolderProblem(folder); !problem.empty()) {
            // stdout may be buffered while stderr is not, so the paths of earlier folders are sent
            // out first and the message appears after them.
            FlushOutput(stdout);
            std::fprintf(stderr, "skarvel: %s\n", ShowName(problem).c_str());
            status = kExitFailure;
            continue;
        }
        CSkarvel& parser = ParserFor(library, folder);
        for (const LogFile& file : ListLogFiles(parser, options.from.Value().value_or(EarliestStamp()),
                                                options.to.Value().value_or(LatestStamp())))
            PrintLine(ToUtf8(file.path));
    }
    return status;
}

}  // namespace

void SetupFilesCommand(CLI::App& app, CommandRun& chosen) {
    // The options outlive this function: CLI11 writes into them during the parse, and the copies
    // of the pointer held by the callback and by chosen keep them alive until the run.
    auto options = std::make_shared<FilesOptions>();
    CLI::App* command = app.add_subcommand(
        "files", "List the log files of each FOLDER that overlap the window (all of them without one), by begin time");
    command->add_option("FOLDER", options->folders, "the log folders, one after the other")
        ->required()
        ->type_name("")
        ->check(ExistingFolder());
    AddWindow(*command, options->from, options->to);
    command->callback([options, &chosen] {
        // Both times are known only after the parse, so their order is checked here, before a run
        // is stored.
        CheckWindow(options->from, options->to);
        for (std::string& folder : options->folders) DropTrailingSeparators(folder);
        chosen = [options](SkarvelLibrary& library) { return RunFiles(library, *options); };
    });
}

}  // namespace skarvel::host
