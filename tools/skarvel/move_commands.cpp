// skarvel archive and skarvel install-table: a file moved into a folder under
// the name the library gives it, the new path printed.
#include <cstdio>
#include <filesystem>

#include "command_support.h"
#include "host_os.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

struct ArchiveOptions {
    std::string file;
    std::string saveFolder;
    TimeText begin, end;
};

struct InstallTableOptions {
    std::string file;
    std::string folder;
};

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

int RunArchive(SkarvelLibrary& library, const ArchiveOptions& options) {
    const std::u16string newPath = library.Manager().CreateLogFileByTimeStamp(
        ToUtf16(options.saveFolder).c_str(), ToUtf16(options.file).c_str(),
        static_cast<uint32_t>(*options.begin.Value()), static_cast<uint32_t>(*options.end.Value()));
    return ReportMove(newPath, options.file, options.saveFolder);
}

int RunInstallTable(SkarvelLibrary& library, const InstallTableOptions& options) {
    const std::u16string newPath = library.Manager().CreateIDTableFileNamePath(ToUtf16(options.folder).c_str(),
                                                                               ToUtf16(options.file).c_str());
    return ReportMove(newPath, options.file, options.folder);
}

}  // namespace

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
    command->callback([options, &chosen] {
        CheckWindow(options->begin, options->end, "--begin", "--end");
        DropTrailingSeparators(options->saveFolder);
        chosen = [options](SkarvelLibrary& library) { return RunArchive(library, *options); };
    });
}

void SetupInstallTableCommand(CLI::App& app, CommandRun& chosen) {
    auto options = std::make_shared<InstallTableOptions>();
    CLI::App* command = app.add_subcommand(
        "install-table", "Move FILE into FOLDER as its TagNameIDTable.csv; prints the new path");
    command->add_option("FILE", options->file, "the new tag name table")->required()->type_name("");
    AddFolder(*command, options->folder, "the log folder");
    command->callback([options, &chosen] {
        DropTrailingSeparators(options->folder);
        chosen = [options](SkarvelLibrary& library) { return RunInstallTable(library, *options); };
    });
}

}  // namespace skarvel::host
