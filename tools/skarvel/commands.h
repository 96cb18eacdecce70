// The program's subcommands, each given its checked arguments and the loaded
// library; each returns the program's exit status.
#pragma once

#include <string>
#include <vector>

#include "library.h"
#include "record_output.h"
#include "time_text.h"

namespace skarvel::host {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // nothing was moved, the folder has problems, the work could not be done
    kExitUsage = 2,
};

struct WindowArguments {
    std::string folder;
    CivilSeconds from = 0;
    CivilSeconds to = 0;
};

struct ReadArguments : WindowArguments {
    RecordFormat format = RecordFormat::Csv;
    std::vector<std::string> tags;  // empty: every tag
};

struct ArchiveArguments {
    std::string file;
    std::string saveFolder;
    CivilSeconds begin = 0;
    CivilSeconds end = 0;
};

int RunFiles(SkarvelLibrary& library, const WindowArguments& args);
int RunRead(SkarvelLibrary& library, const ReadArguments& args);
int RunCheck(SkarvelLibrary& library, const std::string& folder);
int RunArchive(SkarvelLibrary& library, const ArchiveArguments& args);
int RunInstallTable(SkarvelLibrary& library, const std::string& file, const std::string& folder);

}  // namespace skarvel::host
