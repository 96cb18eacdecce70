#include "progress.h"

#include <algorithm>

#include "host_os.h"

namespace skarvel::host {
namespace {

constexpr std::chrono::milliseconds kDrawInterval{100};
// The clock is read about every few milliseconds however fast records come.
constexpr std::chrono::milliseconds kClockInterval{4};
constexpr uint32_t kMaxRecordsPerClock = 1u << 16;
// More lines of data than this between two draws scroll too fast to read.
constexpr uint64_t kMaxReadableOutputs = 20;

}  // namespace

Progress::Progress(bool enabled, std::FILE* output)
    : m_bEnabled(enabled), m_bSharesScreen(enabled && SharesStderrTerminal(output)), m_pOutput(output) {
    m_lastClock = Clock::now();
}

void Progress::SetFilesFound(uint64_t count) {
    m_filesFound = count;
    if (!m_bEnabled) return;
    // Drawn at once the first time, so that the line shows from the start.
    if (m_lastDraw == Clock::time_point{})
        Draw();
    else
        Tick(false);
}

void Progress::FileDone(uint64_t bytes, uint64_t records) {
    ++m_filesDone;
    m_bytesRead += bytes;
    m_records += records;
    if (m_bEnabled) Tick(false);
}

std::string Progress::Text() const {
    char text[160];
    std::snprintf(text, sizeof text, "skarvel: %llu of %llu files, %llu records, %.1f MiB",
                  static_cast<unsigned long long>(m_filesDone), static_cast<unsigned long long>(m_filesFound),
                  static_cast<unsigned long long>(m_records), static_cast<double>(m_bytesRead) / 1048576.0);
    return text;
}

void Progress::Tick(bool fromRecord) {
    const Clock::time_point now = Clock::now();
    if (fromRecord) {
        // Records that come fast are counted between readings of the clock,
        // records that come slowly are each followed by one.
        if (now - m_lastClock < kClockInterval)
            m_recordsPerClock = std::min(m_recordsPerClock * 2, kMaxRecordsPerClock);
        else
            m_recordsPerClock = std::max(m_recordsPerClock / 2, 1u);
        m_recordsUntilClock = m_recordsPerClock;
    }
    m_lastClock = now;
    if (now - m_lastDraw < kDrawInterval || m_bCleared) return;
    // On a shared screen, data that streams shows progress itself.
    if (m_bSharesScreen && m_outputsSinceDraw > kMaxReadableOutputs) {
        m_outputsSinceDraw = 0;
        m_lastDraw = now;
        return;
    }
    Draw();
}

void Progress::Draw() {
    // On a shared screen the data written so far goes before the line.
    if (m_bSharesScreen) std::fflush(m_pOutput);
    std::string line = Text();
    // A line wider than the terminal would wrap, and "\r" would go back only
    // to the start of its last row.
    const int columns = StderrTerminalColumns();
    if (columns > 1 && line.size() >= static_cast<size_t>(columns)) line.resize(static_cast<size_t>(columns) - 1);
    line = "\r" + line + "\033[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    m_bShown = true;
    m_outputsSinceDraw = 0;
    m_lastDraw = Clock::now();
}

void Progress::Erase() {
    if (!m_bShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_bShown = false;
}

void Progress::Clear() {
    if (!m_bEnabled) return;
    Erase();
    m_bCleared = true;
}

void Progress::Restore() {
    if (!m_bEnabled || !m_bCleared) return;
    m_bCleared = false;
    Draw();
}

}  // namespace skarvel::host
