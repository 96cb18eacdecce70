// Moving a file into place under a new name. The target name shows either the
// whole of the source or what it held before, never a part; the source goes
// only once its copy is complete.
#pragma once

#include "base/text.h"

namespace skarvel::os {

enum class MoveResult {
    Moved,           // the file is at the target; an existing target was replaced
    AlreadyInPlace,  // source and target name one file: nothing was done
    NotMoved,        // source and any existing target are as they were
};

// Moves the regular file source to target, replacing a file there. A missing
// source, a folder or other non-regular file, a missing or unwritable target
// folder, a folder at the target and a failed copy all leave things as they
// were and give NotMoved. When the source's name cannot be removed after a
// copy between file systems, both files remain and the result is Moved.
MoveResult MoveFileOver(TextView source, TextView target);

}  // namespace skarvel::os
