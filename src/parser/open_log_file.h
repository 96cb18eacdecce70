// One log file open in a parser: the file and the header lines that its own
// GetFirstRecord read, against which its records are checked.
#pragma once

#include <cstdint>

#include "base/simd_path.h"
#include "parser/record_line.h"
#include "platform/stdio_file.h"
#include "base/text.h"
#include "skarvel.h"

namespace skarvel {

struct COpenLogFile {
    CStdioFile file;
    SkarvelFileHandle handle = nullptr;  // the file's handle while it is open
    CString strHeaderLine1;  // kept as read; nothing reads it
    CString strHeaderLine2;  // the release date the file was written against; empty until started
    // False when the second header line was longer than the file's window:
    // only its first part is held, and it matches no release date.
    bool bHeaderLine2Whole = true;
    // The tag table load whose release date was found equal to strHeaderLine2,
    // or 0: while that load is the table's last, the two are still equal.
    uint64_t uMatchedTableLoad = 0;
    SimdPath simdPath = ActiveSimdPath();  // the scan of this file's lines; read again at each start
    CPartedLineSplitter longLine;          // the fields of a line longer than the window
};

}  // namespace skarvel
