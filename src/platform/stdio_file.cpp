#include "platform/stdio_file.h"

#include <algorithm>
#include <cstring>

namespace skarvel {

bool CStdioFile::Open(TextView path) {
    Close();
    const os::NativeFile file = os::OpenForRead(path);
    if (file == os::kNoFile) return false;
    m_file = file;
    m_begin = m_end = 0;
    m_filePos = 0;
    m_bufferHoldsTail = false;
    m_atFileStart = true;
    m_endReported = false;
    m_inLine = false;
    return true;
}

void CStdioFile::Close() {
    if (m_file == os::kNoFile) return;
    os::Close(m_file);
    m_file = os::kNoFile;
}

void CStdioFile::SeekToBegin() {
    os::SeekToStart(m_file);
    m_begin = m_end = 0;
    m_filePos = 0;
    m_bufferHoldsTail = false;
    m_atFileStart = true;
    m_endReported = false;
    m_inLine = false;
}

bool CStdioFile::Fill(size_t window) {
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        // Taken at the first read, not at the open: a file that is open but
        // not read costs no block. Later, a line longer than the buffer grows
        // it, up to the window. Zeroed once, so that the slack behind the
        // bytes read holds no indeterminate value.
        const size_t capacity = m_capacity == 0 ? kBlockSize : std::min(m_capacity * 2, std::max(window, m_capacity + 1));
        auto buffer = std::make_unique<char[]>(capacity + kScanSlack);
        if (m_end > 0) std::memcpy(buffer.get(), m_buffer.get(), m_end);
        m_buffer = std::move(buffer);
        m_capacity = capacity;
    }
    const size_t wanted = m_capacity - m_end;
    const size_t got = os::Read(m_file, m_buffer.get() + m_end, wanted);
    m_end += got;
    m_filePos += got;
    m_bufferHoldsTail = got < wanted;
    return got > 0;
}

void CStdioFile::DropBytesPastTheEnd() {
    const uint64_t size = os::FileSize(m_file);
    if (size >= m_filePos) return;
    const uint64_t unreadFrom = m_filePos - (m_end - m_begin);  // file offset of m_begin
    m_end = size > unreadFrom ? m_begin + static_cast<size_t>(size - unreadFrom) : m_begin;
    os::SeekTo(m_file, size);
    m_filePos = size;
}

void CStdioFile::SkipByteOrderMark() {
    while (m_end - m_begin < 3 && Fill(kBlockSize)) {
    }
    const size_t have = std::min<size_t>(m_end - m_begin, 3);
    const bool markSoFar = std::memcmp(m_buffer.get() + m_begin, "\xEF\xBB\xBF", have) == 0;
    if (have == 3 && markSoFar) m_begin += 3;
    // The start of a mark that is still being written is judged once the
    // rest arrives, unless it is given now as the file's last line.
    m_atFileStart = have < 3 && markSoFar && (have == 0 || m_endReported);
}

CStdioFile::Found CStdioFile::FindLine(size_t window) {
    if (m_atFileStart) SkipByteOrderMark();
    size_t searched = 0;  // bytes after m_begin already known to hold no line end
    for (;;) {
        // Only bytes from the end of the file can have been cut away meanwhile;
        // asking the size for the last few lines read alone keeps the other
        // lines free of a system call each.
        if (m_bufferHoldsTail && m_end - m_begin <= kTailCheckBytes) {
            DropBytesPastTheEnd();
            searched = std::min(searched, m_end - m_begin);
        }
        const char* start = m_buffer.get() + m_begin;
        const size_t within = std::min(m_end - m_begin, window);
        if (const void* found = std::memchr(start + searched, '\n', within - searched)) {
            const size_t newline = static_cast<size_t>(static_cast<const char*>(found) - start);
            const bool crlf = newline > 0 && start[newline - 1] == '\r';
            return {LinePart::Last, newline - crlf, 1u + crlf};
        }
        if (within == window) {
            // A "\r" at the window's edge may begin the line end: it is
            // judged with the byte after it, in the next part.
            return {LinePart::More, window - (start[window - 1] == '\r'), 0};
        }
        searched = within;
        if (Fill(window)) continue;
        DropBytesPastTheEnd();
        // A line without its line end is the file's last line, except when
        // the end has been reported before: the file is then being followed
        // while it grows, and such a line is still being written; it is given
        // whole when its line end arrives. A line begun in parts is ended.
        if (!m_inLine && (m_end == m_begin || m_endReported)) {
            m_endReported = true;
            return {LinePart::None, 0, 0};
        }
        return {LinePart::Last, m_end - m_begin, 0};
    }
}

ByteView CStdioFile::Take(const Found& found) {
    const ByteView line(m_buffer.get() + m_begin, found.length);
    m_begin += found.length + found.endBytes;
    m_inLine = found.kind == LinePart::More;
    return line;
}

bool CStdioFile::ReadLine(ByteView& line) {
    const Found found = FindLine(SIZE_MAX);
    if (found.kind == LinePart::None) return false;
    line = Take(found);
    return true;
}

CStdioFile::LinePart CStdioFile::ReadLinePart(ByteView& part) {
    const Found found = FindLine(kLineWindow);
    if (found.kind != LinePart::None) part = Take(found);
    return found.kind;
}

bool CStdioFile::ReadString(CString& line) {
    ByteView bytes;
    if (!ReadLine(bytes)) return false;
    std::u16string text;
    AppendUtf16(bytes, text);
    line = CString(std::move(text));
    return true;
}

}  // namespace skarvel
