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

class CDeviceTagIDParser;
class CTimeTextWriter;
struct COpenLogFile;

// Reads the next record of an open file whose release date is still matched,
// by the scan of one SIMD path.
using RecordReader = int32_t (*)(COpenLogFile& open, CDeviceTagIDParser& table, CTimeTextWriter& timeText,
                                 FileContent& FileData);
// The reader of the given path.
RecordReader RecordReaderOf(SimdPath path);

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

    bool Waiting() const { return next != end; }
    void Drop() { next = end = lines; }
    // The first count lines have been described.
    void Described(uint32_t count) {
        next = lines;
        end = lines + count;
    }

    CDescribedLines() = default;
    CDescribedLines(const CDescribedLines&) = delete;  // next and end point into lines
    CDescribedLines& operator=(const CDescribedLines&) = delete;

    // Pointers, so that a record's take reads its line with no index arithmetic.
    const Line* next = lines;  // the next line to give
    const Line* end = lines;   // after the lines described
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
    // No table load: a value no count of loads reaches.
    static constexpr uint64_t kNoTableLoad = UINT64_MAX;
    // The tag table load whose release date was found equal to strHeaderLine2,
    // or kNoTableLoad: while that load is the table's last, the two are still
    // equal. A matched load is one that read its whole file, and a table is
    // made not ready only by a new load, which counts first: so while this
    // equals the table's LoadCount, the table is ready too.
    // Set through MatchTableLoad only.
    uint64_t uMatchedTableLoad = kNoTableLoad;
    // The reader of this file's records, for the SIMD path chosen at its start
    // (chosen again at each start), so that a record costs no choice of path.
    RecordReader readRecord = RecordReaderOf(ActiveSimdPath());
    CPartedLineSplitter longLine;          // the fields of a line longer than the window
    CDescribedLines ahead;                 // lines described ahead of the next record

    // Records the load the file's release date matched (kNoTableLoad: none yet), and
    // drops the lines described ahead, whose names are of the load before.
    void MatchTableLoad(uint64_t load) {
        uMatchedTableLoad = load;
        ahead.Drop();
    }
};

}  // namespace skarvel
