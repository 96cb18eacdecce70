// Moving a file into a folder under the name the library gives it, with the
// rules every host keeps: the library replaces a file of that name, so the
// host looks first and nothing is lost. An archive name that exists is
// replaced only when asked; a table is installed only when it looks like one,
// and the table it replaces is kept beside it under a name of its release date.
#pragma once

#include <string>

#include "skarvel.h"
#include "time_text.h"

namespace skarvel::host {

struct MoveResult {
    enum Outcome {
        Moved,
        SourceMissing,  // nothing at the source path
        TargetExists,   // an archive name that exists, not to be replaced
        NotATable,      // the file does not look like a tag table
        Failed,         // the table could not be kept, or the library moved nothing
    };
    Outcome outcome = Failed;
    std::string newPath;  // UTF-8, when moved
    std::string problem;  // when not moved: why, a sentence naming the paths ("X does not exist")
    std::string keptAs;   // the path the replaced table is kept under, when one was replaced
};

// Moves file into saveFolder as <begin>_<end>.csv. An existing file of that
// name (other than file itself) is replaced only when replace is set.
MoveResult ArchiveLogFile(CSkarvelMgr& manager, const std::string& file, const std::string& saveFolder,
                          CivilSeconds begin, CivilSeconds end, bool replace);

// Moves file into folder as its TagNameIDTable.csv, refusing a file that does
// not look like a table unless force is set; the table it replaces is first
// copied to its kept name.
MoveResult InstallTagTable(CSkarvelMgr& manager, const std::string& file, const std::string& folder, bool force);

}  // namespace skarvel::host
