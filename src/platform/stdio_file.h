// A text file open for reading line by line, buffered in large blocks.
// The line rules, with "|" marking where the reader stops:
//   "a\nb\r\nc"      => "a", "b", "c"       (a last line without its end is a line)
//   "a\r\r\n\n"      => "a\r", ""           ("\r" alone is an ordinary byte; an empty line is a line)
//   "\xEF\xBB\xBFa\n" => "a"                 (a byte order mark at the very start is dropped)
// After the end of the file was reported, a later read sees what was appended
// meanwhile, a line at a time: a line whose line end has not arrived yet reads
// as the end of the file until it has, so that it is given whole
//   "one\ntw|" then "o\n" appended => "one", (end), "two"
// A file cut shorter than what was read of it reads as ending where it now
// ends, and what is appended after that is read from there; the cut is seen
// from the last lines before the end of what was read on (lines further back
// in the buffer may still come from before it).
//
// Two ways to read a line: ReadLine gives it whole, however long, growing the
// buffer to hold it (the tag table's loader relies on that); ReadLinePart
// keeps the buffer within kLineWindow and gives a longer line in consecutive
// parts, so that a log file's memory stays bounded whatever its lines are.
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
    // The most of a line that ReadLinePart holds at once.
    static constexpr size_t kLineWindow = size_t{1} << 20;
    // Bytes after the unread ones that may be read (never written) by a scan
    // of a fixed window: see ReadyBytes.
    static constexpr size_t kScanSlack = 64;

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

    // What a bounded read gave.
    enum class LinePart {
        None,  // the end of the file: no line
        Last,  // the line's last part (a line that fits the window is one part)
        More,  // a part of at most kLineWindow bytes; more of the same line follows
    };
    // The next part of a line, valid until the next read: the first part of
    // the next line, or, after a part of kind More, the following bytes of the
    // same line. The end of the file ends a line that has begun.
    LinePart ReadLinePart(ByteView& part);

    // The unread bytes from which the next line may be taken directly, with
    // SkipReadyBytes, when its line end is among them: empty where the next
    // line must be read by ReadLine or ReadLinePart (the file's first line,
    // the last bytes read of the file, a line that is being given in parts).
    // The kScanSlack bytes behind them may be read but mean nothing.
    ByteView ReadyBytes() const {
        if (m_atFileStart || m_inLine || (m_bufferHoldsTail && m_end - m_begin <= kTailCheckBytes)) return {};
        return ByteView(m_buffer.get() + m_begin, m_end - m_begin);
    }
    // For a reader that looks at lines ahead: how many of the first bytes of
    // a non-empty ReadyBytes() a line may begin at and still be taken from
    // them, with those before it taken first.
    size_t ReadyLineStarts() const { return m_end - m_begin - (m_bufferHoldsTail ? kTailCheckBytes : 0); }
    // Takes bytes of ReadyBytes() as read: a line and its line end.
    void SkipReadyBytes(size_t bytes) { m_begin += bytes; }

private:
    // The line found by FindLine: [m_begin, m_begin + length) with its line
    // end of endBytes bytes (0 at the end of the file), or a window's part.
    struct Found {
        LinePart kind;
        size_t length;
        size_t endBytes;
    };
    // Finds the end of the next line in the buffer, reading more of the file
    // as needed, and grows the buffer to hold at most window bytes of it.
    Found FindLine(size_t window);
    // Moves the found line's bytes out of the unread ones.
    ByteView Take(const Found& found);

    // At the first line: drops a byte order mark, waiting for its third byte
    // unless the file ends before it.
    void SkipByteOrderMark();

    // Reads more bytes behind the unread ones, first growing the buffer to
    // room for up to window unread bytes; false at the end of the file.
    bool Fill(size_t window);

    // When the file is now shorter than what was read of it, drops the unread
    // bytes past its end and moves the position to its end.
    void DropBytesPastTheEnd();

    static constexpr size_t kBlockSize = 64 * 1024;
    // Lines that begin this close to the end of what was read are read only
    // after asking the file's size, so that a cut is seen before them.
    static constexpr size_t kTailCheckBytes = 1024;

    os::NativeFile m_file = os::kNoFile;
    std::unique_ptr<char[]> m_buffer;  // m_capacity bytes and kScanSlack more
    size_t m_capacity = 0;
    size_t m_begin = 0;  // first unread byte; m_begin <= m_end <= m_capacity
    size_t m_end = 0;
    uint64_t m_filePos = 0;         // the file's position: the bytes read up to m_end
    bool m_bufferHoldsTail = false;  // the last read reached the end of the file
    bool m_atFileStart = true;       // the next line is the first of the file
    bool m_endReported = false;      // a read since opening or rewinding found the end
    bool m_inLine = false;           // a line is being given in parts
};

}  // namespace skarvel
