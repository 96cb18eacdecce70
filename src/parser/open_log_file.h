// One log file open in a parser: the file and the header lines that its own
// GetFirstRecord read, against which its records are checked.
#pragma once

#include "platform/stdio_file.h"
#include "platform/text.h"

namespace skarvel {

struct COpenLogFile {
    CStdioFile file;
    CString strHeaderLine1;  // kept as read; nothing reads it
    CString strHeaderLine2;  // the release date the file was written against; empty until started
};

}  // namespace skarvel
