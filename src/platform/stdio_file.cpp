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
}

bool CStdioFile::Fill() {
    if (!m_buffer) {
        // Taken at the first read, not at the open: a file that is open but not read costs no block.
        m_buffer = std::make_unique_for_overwrite<char[]>(kBlockSize);
        m_capacity = kBlockSize;
    }
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        // A line longer than the buffer: grow it to hold the whole line.
        const size_t capacity = m_capacity * 2;
        auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(buffer.get(), m_buffer.get(), m_end);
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

bool CStdioFile::ReadLine(ByteView& line) {
    if (m_atFileStart) {
        while (m_end - m_begin < 3 && Fill()) {
        }
        const size_t have = std::min<size_t>(m_end - m_begin, 3);
        const bool markSoFar = std::memcmp(m_buffer.get() + m_begin, "\xEF\xBB\xBF", have) == 0;
        if (have == 3 && markSoFar) m_begin += 3;
        // The start of a mark that is still being written is judged once the
        // rest arrives, unless it is given now as the file's last line.
        m_atFileStart = have < 3 && markSoFar && (have == 0 || m_endReported);
    }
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
        const size_t unread = m_end - m_begin;
        if (const void* found = std::memchr(start + searched, '\n', unread - searched)) {
            size_t length = static_cast<const char*>(found) - start;
            m_begin += length + 1;
            if (length > 0 && start[length - 1] == '\r') --length;
            line = ByteView(start, length);
            return true;
        }
        searched = unread;
        if (!Fill()) {
            DropBytesPastTheEnd();
            // Once the end has been reported the file is being followed while
            // it grows: a line without its line end is still being written and
            // is given whole when its line end arrives.
            if (m_end == m_begin || m_endReported) {
                m_endReported = true;
                return false;
            }
            // The last line of the file, without a line end.
            line = ByteView(m_buffer.get() + m_begin, m_end - m_begin);
            m_begin = m_end;
            return true;
        }
    }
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
