// Progress of long work on stderr, on one line that is rewritten: only when
// stderr is a terminal, so that logs and pipes see nothing of it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace skarvel::host {

class Progress {
public:
    explicit Progress(bool enabled) : m_bEnabled(enabled) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Clear(); }

    void SetFilesFound(uint64_t count) { m_filesFound = count; }

    void FileDone(uint64_t bytes) {
        ++m_filesDone;
        m_bytesRead += bytes;
        if (!m_bEnabled) return;
        std::fprintf(stderr, "\rskarvel: %llu of %llu files, %.1f MiB read\033[K",
                     static_cast<unsigned long long>(m_filesDone),
                     static_cast<unsigned long long>(m_filesFound), static_cast<double>(m_bytesRead) / 1048576.0);
        std::fflush(stderr);
        m_bShown = true;
    }

    // Takes the line away before a warning, or at the end.
    void Clear() {
        if (!m_bShown) return;
        std::fputs("\r\033[K", stderr);
        m_bShown = false;
    }

private:
    bool m_bEnabled;
    bool m_bShown = false;
    uint64_t m_filesFound = 0;
    uint64_t m_filesDone = 0;
    uint64_t m_bytesRead = 0;
};

}  // namespace skarvel::host
