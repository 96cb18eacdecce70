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

// Usual lines of a file read ahead of the records that give them: for each,
// what its record's copy needs, its tag name looked up in the table load the
// file's uMatchedTableLoad names. They are described only under that load
// while it is the table's last, and dropped whenever uMatchedTableLoad is set
// again, so a line that waits is of the load every call that reads a record
// has just found to be the table's last. The lines lie in the file's ready
// bytes, which stay in place while any of them waits, since the file is read
// further only when none does.
struct CDescribedLines {
    static constexpr uint32_t kBatch = 16;
    struct Line {
        TextView name;      // a view into the table of the matched load
        uint64_t key;       // the tag ID's key, while the line is described
        const char* value;  // the value's bytes, in the ready bytes
        // The time field's 8 bytes (lines with another time's size are not
        // described), so that the take compares them with the last without a
        // load from the buffer.
        uint64_t time;
        uint8_t valueBytes;
        uint8_t taken;  // the bytes of the line and its line end
    };

    bool Waiting() const { return next != count; }
    void Drop() { next = count = 0; }

    uint32_t next = 0;   // the next line to give
    uint32_t count = 0;  // lines described
    Line lines[kBatch];
};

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
    // Set through MatchTableLoad only.
    uint64_t uMatchedTableLoad = 0;
    SimdPath simdPath = ActiveSimdPath();  // the scan of this file's lines; read again at each start
    CPartedLineSplitter longLine;          // the fields of a line longer than the window
    CDescribedLines ahead;                 // lines described ahead of the next record

    // Records the load the file's release date matched (0: none yet), and
    // drops the lines described ahead, whose names are of the load before.
    void MatchTableLoad(uint64_t load) {
        uMatchedTableLoad = load;
        ahead.Drop();
    }
};

}  // namespace skarvel
