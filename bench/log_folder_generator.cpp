/*
 * Produces tag tables, logs and filler files by appending text to a BufferedWriter's string, which
 * goes to the file in blocks of about a mebibyte. WriteLogFile draws each record's tag and value
 * from one seeded Random, so an added or dropped draw changes every record after it. A TagState
 * per tag carries the last value over to the tag's next record. Writing loops call FlushIfFull
 * after each append and must end with Close, since the destructor drops text that is still
 * buffered.
 */
#include "log_folder_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/civil_time.h"

namespace skarvel::bench {
namespace {

// Appends to a file through one large buffer.
class BufferedWriter {
public:
    explicit BufferedWriter(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {
        if (m_file == nullptr) throw std::runtime_error("cannot write " + path);
        // Room for the threshold and for the entry that crosses it, so that appending seldom
        // regrows the string.
        m_buffer.reserve(kFlushAt + 4096);
    }
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;
    // Finds an open file only when something threw before Close was done; the file then stays
    // incomplete.
    ~BufferedWriter() {
        if (m_file != nullptr) std::fclose(m_file);
    }

    // The reference may be kept across flushes, as Flush empties the string and does not replace
    // it.
    std::string& Buffer() { return m_buffer; }
    // Buffered text counts too, so a size can be checked between flushes.
    uint64_t BytesWritten() const { return m_written + m_buffer.size(); }

    void FlushIfFull() {
        if (m_buffer.size() >= kFlushAt) Flush();
    }
    void Close() {
        Flush();
        const bool failed = std::fclose(m_file) != 0;
        // Cleared before the throw, or the destructor would close the file a second time.
        m_file = nullptr;
        if (failed) throw std::runtime_error("cannot finish a generated file");
    }

private:
    static constexpr size_t kFlushAt = size_t{1} << 20;

    void Flush() {
        if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
            throw std::runtime_error("cannot write a generated file (disk full?)");
        m_written += m_buffer.size();
        m_buffer.clear();
    }

    std::FILE* m_file;
    std::string m_buffer;
    uint64_t m_written = 0;
};

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // [0, bound)
    uint64_t Below(uint64_t bound) { return Next() % bound; }

private:
    uint64_t m_state;
};

void AppendDecimal(std::string& out, int64_t value) {
    char digits[24];
    // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
    // room.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void AppendHex(std::string& out, uint32_t value) {
    char digits[8];
    // Filled from the last digit backwards, which keeps the leading zeros: 0x1F gives 0000001F.
    for (int i = 7; i >= 0; --i) {
        digits[i] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    out.append(digits, 8);
}

// A value in hundredths, written with the given number of decimals (1 or 2).
void AppendFixed(std::string& out, int64_t hundredths, int decimals) {
    // The sign goes out first, since -5 / 100 is 0 and would lose it: -5 gives -0.05. With one
    // decimal the last digit is cut and not rounded, so 1999 gives 19.9.
    if (hundredths < 0) {
        out.push_back('-');
        hundredths = -hundredths;
    }
    AppendDecimal(out, hundredths / 100);
    out.push_back('.');
    const int64_t fraction = hundredths % 100;
    out.push_back(static_cast<char>('0' + fraction / 10));
    if (decimals == 2) out.push_back(static_cast<char>('0' + fraction % 10));
}

void AppendStamp(std::string& out, uint32_t seconds) {
    const CivilTime t = CivilFromSeconds(seconds);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04lld-%02u-%02u-%02u-%02u-%02u", static_cast<long long>(t.year), t.month,
                  t.day, t.hour, t.minute, t.second);
    out += stamp;
}

enum class ValueKind { Analog, Counter, Switch, State, WideAnalog };

// The last digit of the index decides: of ten tags in a row six are Analog and each other kind has
// one. WriteLogFile and AppendValue both ask here, so nothing needs storing.
ValueKind KindOf(int index) {
    switch (index % 10) {
        case 6: return ValueKind::Counter;
        case 7: return ValueKind::Switch;
        case 8: return ValueKind::State;
        case 9: return ValueKind::WideAnalog;
        default: return ValueKind::Analog;
    }
}

// What one tag last logged, so that values drift as measurements do.
struct TagState {
    int64_t value;  // hundredths for the analog kinds, the count or the state otherwise
};

void AppendValue(std::string& out, int index, TagState& state, Random& random) {
    static const char* const kStates[] = {"Running", "Stopped", "Fault", "Standby"};
    switch (KindOf(index)) {
        case ValueKind::Analog:
            // A draw of 0 to 40 less 20 moves the value by -0.20 to +0.20. The cast comes before
            // the subtraction, which would wrap in unsigned arithmetic.
            state.value += static_cast<int64_t>(random.Below(41)) - 20;
            AppendFixed(out, state.value, index % 3 == 0 ? 1 : 2);
            break;
        case ValueKind::WideAnalog:
            state.value += static_cast<int64_t>(random.Below(2001)) - 1000;
            AppendFixed(out, state.value, 2);
            break;
        case ValueKind::Counter:
            // Steps of 0 to 49, so a counter never falls.
            state.value += static_cast<int64_t>(random.Below(50));
            AppendDecimal(out, state.value);
            break;
        case ValueKind::Switch:
            if (random.Below(8) == 0) state.value ^= 1;
            out.push_back(state.value ? '1' : '0');
            break;
        case ValueKind::State:
            // About one record in sixteen draws a state, perhaps the same one again. The value
            // indexes kStates and must stay within 0 to 3.
            if (random.Below(16) == 0) state.value = static_cast<int64_t>(random.Below(4));
            out += kStates[state.value];
            break;
    }
}

}  // namespace

std::string TagSet::IDOf(int index) const { return std::to_string(firstID + 3u * static_cast<uint32_t>(index)); }

std::string TagSet::NameOf(int index) const {
    static const char* const kUnits[] = {"Boiler", "Feed pump", "Turbine", "Condenser", "Cooling tower",
                                         "Compressor", "Heat exchanger", "Tank"};
    static const char* const kQuantities[] = {"temperature", "pressure", "flow", "level", "speed",
                                              "current", "voltage", "power", "valve position", "humidity"};
    // Each unit name covers ten indexes and the eight names repeat after 80, when the number goes
    // up: index 163 gives "Boiler 3 level".
    const std::string number = std::to_string(index / 80 + 1);
    // The literal is split because the hex escape would otherwise take the d as one more digit.
    if (index % 20 == 7) return "Kesselhaus S\xC3\xBC" "d " + number + " Druck " + std::to_string(index);
    return std::string(kUnits[index / 10 % 8]) + " " + number + " " + kQuantities[index % 10];
}

uint64_t WriteTagTable(const std::string& path, const TagSet& tags, uint64_t extraLines) {
    BufferedWriter out(path);
    std::string& text = out.Buffer();
    text += kReleaseDate;
    text += "\r\n";
    // The filler entries go on with the tags' indexes, so their IDs continue the sequence without
    // repeating one.
    const uint64_t entries = static_cast<uint64_t>(tags.tags) + extraLines;
    for (uint64_t i = 0; i < entries; ++i) {
        const int index = static_cast<int>(i);
        text += tags.IDOf(index);
        text += ',';
        text += tags.NameOf(index);
        text += "\r\n";
        out.FlushIfFull();
    }
    out.Close();
    return entries + 1;
}

uint64_t WriteLogFile(const std::string& path, const TagSet& tags, const LogFileShape& shape) {
    BufferedWriter out(path);
    std::string& text = out.Buffer();
    text += "Skarvel benchmark log\r\n";
    text += kReleaseDate;
    text += "\r\nTime,Tag,Value\r\n";

    Random random(shape.seed);
    std::vector<std::string> ids;
    std::vector<TagState> states;
    for (int i = 0; i < tags.tags; ++i) {
        ids.push_back(tags.IDOf(i));
        // State tags start at 0, a valid index of kStates; the analog kinds start between 20.00
        // and 109.00, depending on the index.
        const int64_t base = KindOf(i) == ValueKind::State ? 0 : static_cast<int64_t>(2000 + 100 * (i % 90));
        states.push_back({base});
    }
    // A scan logs about half of the tags (those that changed); one scan a second.
    const uint64_t recordsPerSecond = std::max(1, tags.tags / 2);
    uint64_t record = 0;
    // Both bounds have to be reached. The header lines count towards minBytes, and the last record
    // is written whole, so the file may end a little above it.
    for (; record < shape.records || out.BytesWritten() < shape.minBytes; ++record) {
        // The set needs at least one tag here, as Below takes a remainder by their number.
        const auto tag = static_cast<int>(random.Below(static_cast<uint64_t>(tags.tags)));
        AppendHex(text, shape.startTime + static_cast<uint32_t>(record / recordsPerSecond));
        text += ',';
        text += ids[tag];
        text += ',';
        AppendValue(text, tag, states[tag], random);
        text += "\r\n";
        out.FlushIfFull();
    }
    out.Close();
    return record + 3;
}

std::string LogFileName(uint32_t begin, uint32_t end) {
    std::string name;
    AppendStamp(name, begin);
    name += '_';
    AppendStamp(name, end);
    name += ".csv";
    return name;
}

void WriteFileOfSize(const std::string& path, uint64_t size) {
    BufferedWriter out(path);
    while (out.BytesWritten() < size) {
        // The letter follows from the position in the file, a to z over and over, whatever has
        // been flushed.
        out.Buffer().push_back(static_cast<char>('a' + out.BytesWritten() % 26));
        out.FlushIfFull();
    }
    out.Close();
}

void WriteHourlyLogFileNames(const std::string& folder, uint32_t start, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const auto begin = static_cast<uint32_t>(start + 3600 * i);
        const std::string path = folder + "/" + LogFileName(begin, begin + 3600);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
        ::close(fd);
    }
}

}  // namespace skarvel::bench
