// skarvel files: the log files of a folder that overlap a window, by begin time.
#include "command_support.h"
#include "log_folder.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

struct FilesOptions {
    std::string folder;
    TimeText from, to;
};

int RunFiles(SkarvelLibrary& library, const FilesOptions& options) {
    CSkarvel& parser = ParserFor(library, options.folder);
    for (const LogFile& file : ListLogFiles(parser, options.from.Value(), options.to.Value()))
        PrintLine(ToUtf8(file.path));
    return kExitSuccess;
}

}  // namespace

void SetupFilesCommand(CLI::App& app, CommandRun& chosen) {
    auto options = std::make_shared<FilesOptions>();
    CLI::App* command =
        app.add_subcommand("files", "List the log files of FOLDER that overlap the window, by begin time");
    AddFolder(*command, options->folder, "the log folder");
    AddWindow(*command, options->from, options->to);
    command->callback([options, &chosen] {
        CheckWindow(options->from, options->to);
        DropTrailingSeparators(options->folder);
        chosen = [options](SkarvelLibrary& library) { return RunFiles(library, *options); };
    });
}

}  // namespace skarvel::host
