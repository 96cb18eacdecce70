// One log file open in a parser: the file and the header lines that its own
// GetFirstRecord read, against which its records are checked.
#pragma once

#include <cstdint>

#include "platform/stdio_file.h"
#include "base/text.h"
#include "skarvel.h"

namespace skarvel {

struct COpenLogFile {
    CStdioFile file;
    SkarvelFileHandle handle = nullptr;  // the file's handle while it is open
    CString strHeaderLine1;  // kept as read; nothing reads it
    CString strHeaderLine2;  // the release date the file was written against; empty until started
    // The tag table load whose release date was found equal to strHeaderLine2,
    // or 0: while that load is the table's last, the two are still equal.
    uint64_t uMatchedTableLoad = 0;
};

}  // namespace skarvel
