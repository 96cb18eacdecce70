// A text file open for reading line by line, buffered in large blocks.
// A line ends at "\n" or "\r\n"; a last line without a line end is a line; a
// UTF-8 byte order mark at the very start is dropped. After the end of the
// file was reported, a later read sees what was appended meanwhile, a line at
// a time: a line whose line end has not arrived yet reads as the end of the
// file until it has, so that it is given whole. A file cut shorter than what
// was read of it reads as ending where it now ends, and what is appended
// after that is read from there; the cut is seen from the last lines before
// the end of what was read on (lines further back in the buffer may still
// come from before it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os.h"
#include "base/text.h"
#include "base/utf8.h"

namespace skarvel {

class CStdioFile {
public:
    CStdioFile() = default;
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;
    ~CStdioFile() { Close(); }

    // Opens for reading, creating a missing file empty (never through a
    // symbolic link); false when it cannot be opened.
    bool Open(TextView path);
    void Close();
    bool IsOpen() const { return m_file != os::kNoFile; }

    // The host's handle of the open file.
    void* GetHandle() const { return os::HandleOf(m_file); }

    void SeekToBegin();

    // The file's present size in bytes; UINT64_MAX for a file without one (a pipe, a device).
    uint64_t GetLength() const { return os::FileSize(m_file); }

    // The bytes of the next line without its line end, valid until the next
    // read; false at the end of the file. Read errors throw std::system_error.
    bool ReadLine(ByteView& line);

    // The next line decoded into text; false (and line untouched) at the end.
    bool ReadString(CString& line);

private:
    // Reads more bytes behind the unread ones; false at the end of the file.
    bool Fill();

    // When the file is now shorter than what was read of it, drops the unread
    // bytes past its end and moves the position to its end.
    void DropBytesPastTheEnd();

    static constexpr size_t kBlockSize = 64 * 1024;
    // Lines that begin this close to the end of what was read are read only
    // after asking the file's size, so that a cut is seen before them.
    static constexpr size_t kTailCheckBytes = 1024;

    os::NativeFile m_file = os::kNoFile;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_begin = 0;  // first unread byte; m_begin <= m_end <= m_capacity
    size_t m_end = 0;
    uint64_t m_filePos = 0;         // the file's position: the bytes read up to m_end
    bool m_bufferHoldsTail = false;  // the last read reached the end of the file
    bool m_atFileStart = true;       // the next line is the first of the file
    bool m_endReported = false;      // a read since opening or rewinding found the end
};

}  // namespace skarvel
