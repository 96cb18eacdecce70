// Progress of long work on stderr: one line, rewritten in place at most about
// ten times a second, showing files done of files found, records and bytes.
// It is shown only when stderr is a terminal, so that logs and pipes see
// nothing of it, and stays on screen until the work ends; a message takes it
// away for its own line and the line comes back below it.
//
// The data goes to an output stream (stdout). When that shows on the same
// terminal, the line is taken away before any data is written and drawn again
// only after the data is flushed, so that no data line is ever written into
// the progress line. While data streams faster than a person reads, it is the
// data that shows progress and the line is not drawn; data that comes slowly
// has the line below it until more comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace skarvel::host {

class Progress {
public:
    // enabled: stderr is a terminal. output: where the data goes.
    explicit Progress(bool enabled, std::FILE* output = stdout);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Erase(); }

    void SetFilesFound(uint64_t count);

    // Data is about to be written to the output.
    void BeforeOutput() {
        ++m_outputsSinceDraw;
        if (m_bShown && m_bSharesScreen) Erase();
    }

    // One record done: the clock is read only every so many records.
    void RecordDone() {
        ++m_records;
        if (m_bEnabled && --m_recordsUntilClock == 0) Tick(true);
    }

    // Records done that RecordDone did not count.
    void RecordsDone(uint64_t records) {
        m_records += records;
        if (m_bEnabled) Tick(false);
    }

    // A file done; records is how many it held that RecordDone did not count.
    void FileDone(uint64_t bytes, uint64_t records = 0);

    // Takes the line away before a message on stderr; Restore draws it again after.
    void Clear();
    void Restore();

    // The line as drawn (without the escapes that place it).
    std::string Text() const;

private:
    using Clock = std::chrono::steady_clock;

    void Tick(bool fromRecord);
    void Draw();
    void Erase();

    bool m_bEnabled;
    bool m_bSharesScreen;
    std::FILE* m_pOutput;
    bool m_bShown = false;
    bool m_bCleared = false;  // taken away for a message
    uint64_t m_outputsSinceDraw = 0;
    uint64_t m_filesFound = 0;
    uint64_t m_filesDone = 0;
    uint64_t m_records = 0;
    uint64_t m_bytesRead = 0;
    uint32_t m_recordsPerClock = 1;
    uint32_t m_recordsUntilClock = 1;
    Clock::time_point m_lastClock;
    Clock::time_point m_lastDraw;
};

}  // namespace skarvel::host
