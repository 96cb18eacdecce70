#include "record_output.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/unicode.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

constexpr const char* kColumnNames[] = {"folder", "file", "time", "tag", "value"};
constexpr char kHex[] = "0123456789abcdef";

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// "\u" and the four hex digits of a unit.
char* WriteUnitEscape(char* out, char32_t unit) {
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHex[(unit >> shift) & 0xF];
    return out;
}

}  // namespace

const char* ColumnName(Column column) { return kColumnNames[static_cast<int>(column)]; }

std::optional<Column> ColumnNamed(std::string_view name) {
    for (int i = 0; i < 5; ++i) {
        if (name == kColumnNames[i]) return static_cast<Column>(i);
    }
    return std::nullopt;
}

void AppendCsvField(std::string& line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(field);
        return;
    }
    line.push_back('"');
    for (const char ch : field) {
        if (ch == '"') line.push_back('"');
        line.push_back(ch);
    }
    line.push_back('"');
}

void AppendCsvField(std::string& line, std::u16string_view field) {
    if (field.find_first_of(u",\"\r\n") == std::u16string_view::npos) {
        AppendUtf8(line, field);
        return;
    }
    AppendCsvField(line, ToUtf8(field));
}

void AppendTsvField(std::string& line, std::string_view field) {
    for (const char ch : field) {
        switch (ch) {
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            case '\\': line += "\\\\"; break;
            default: line.push_back(ch);
        }
    }
}

void AppendJsonString(std::string& line, std::u16string_view text) {
    line.push_back('"');
    size_t plainFrom = 0;
    auto flushPlain = [&](size_t upTo) {
        AppendUtf8(line, text.substr(plainFrom, upTo - plainFrom));
        plainFrom = upTo + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unicode::PairAt(text, i)) {
            ++i;
            continue;
        }
        if (unit >= 0x20 && unit != u'"' && unit != u'\\' && !unicode::IsSurrogate(unit)) continue;
        flushPlain(i);
        switch (unit) {
            case u'"': line += "\\\""; break;
            case u'\\': line += "\\\\"; break;
            case u'\n': line += "\\n"; break;
            case u'\r': line += "\\r"; break;
            case u'\t': line += "\\t"; break;
            default: {
                char escape[6];
                line.append(escape, WriteUnitEscape(escape, unit));
            }
        }
    }
    flushPlain(text.size());
    line.push_back('"');
}

void WriteAll(std::FILE* out, std::string_view data) {
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), out) == data.size()) return;
    const int error = errno;
    throw OutputError(error != 0 ? std::strerror(error) : "the stream took less than was written");
}

// ---- The texts of a record, written straight into the output's block ----

namespace {

// The most bytes a field of a record takes: six a unit (a \u escape in JSON),
// its quotes, and the eight bytes a vector step stores past what it keeps.
constexpr size_t kFieldRoom = 6 * SKARVEL_FIELD_CHARS + 16;

// Besides the controls and every unit from U+0080, the units that a format
// does not write as they are: CSV quotes a field that holds a comma, a double
// quote or a line break; TSV escapes the backslash; JSON the double quote and
// the backslash.
template <RecordFormat F>
constexpr char kStopA = F == RecordFormat::Csv ? ',' : F == RecordFormat::Tsv ? '\\' : '"';
template <RecordFormat F>
constexpr char kStopB = F == RecordFormat::Csv ? '"' : '\\';

template <RecordFormat F>
constexpr bool IsPlain(char16_t unit) {
    return unit >= 0x20 && unit < 0x80 && unit != kStopA<F> && unit != kStopB<F>;
}

// Copies the plain units of text from i on to out, up to the first other one
// or end, and returns its position; out moves past the copy. Eight units a
// step: narrowed to bytes with saturation (a unit from U+0100 becomes 0xFF or,
// from U+8000, 0), the first byte that is no plain one found in a mask.
template <RecordFormat F>
size_t CopyPlain(char*& out, const char16_t* text, size_t i, size_t end) {
#if defined(__SSE2__)
    const __m128i controlsUpTo = _mm_set1_epi8(0x1F);
    const __m128i stopA = _mm_set1_epi8(kStopA<F>);
    const __m128i stopB = _mm_set1_epi8(kStopB<F>);
    for (; i + 8 <= end; i += 8, out += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i bytes = _mm_packus_epi16(units, units);
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, controlsUpTo), controlsUpTo);
        const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(bytes, stopA), _mm_cmpeq_epi8(bytes, stopB));
        // The sign bit marks a byte from 0x80.
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, stop), bytes))) & 0xFF;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        if (mask != 0) {
            const auto plain = static_cast<size_t>(__builtin_ctz(mask));
            out += plain;
            return i + plain;
        }
    }
#endif
    for (; i < end && IsPlain<F>(text[i]); ++i) *out++ = static_cast<char>(text[i]);
    return i;
}

// Writes the unit from U+0080 at text[i] (with the low surrogate after it for a
// pair) and moves i past it: UTF-8, but an escaped byte of a name as that byte
// in CSV and TSV, and a lone surrogate as its \u escape in JSON.
template <RecordFormat F>
char* WriteWide(char* out, const char16_t* text, size_t& i, size_t end) {
    const char32_t unit = text[i++];
    if (unicode::IsHighSurrogate(unit) && i < end && unicode::IsLowSurrogate(text[i]))
        return unicode::WriteUtf8CodePoint(out, unicode::CombineSurrogates(unit, text[i++]));
    if constexpr (F == RecordFormat::JsonLines) {
        if (unicode::IsSurrogate(unit)) return WriteUnitEscape(out, unit);
    } else if (unicode::IsEscapedByte(unit)) {
        *out++ = static_cast<char>(unit - unicode::kEscapedByteBase);
        return out;
    }
    return unicode::WriteUtf8CodePoint(out, unit);
}

// Writes the text of a record's field (up to its NUL, at most its buffer's
// units) in the output's form: the rules of AppendCsvField, AppendTsvField
// of its UTF-8 and AppendJsonString. out has kFieldRoom bytes.
template <RecordFormat F>
char* WriteField(char* out, const char16_t (&field)[SKARVEL_FIELD_CHARS]) {
    constexpr size_t end = SKARVEL_FIELD_CHARS;
    char* const start = out;
    bool quoted = false;  // CSV: the field is being written again in quotes
    if constexpr (F == RecordFormat::JsonLines) *out++ = '"';
    for (size_t i = 0;;) {
        i = CopyPlain<F>(out, field, i, end);
        if (i == end || field[i] == u'\0') break;
        const char16_t unit = field[i];
        if (unit >= 0x80) {
            out = WriteWide<F>(out, field, i, end);
            continue;
        }
        ++i;
        if constexpr (F == RecordFormat::Csv) {
            if (!quoted && (unit == u',' || unit == u'"' || unit == u'\r' || unit == u'\n')) {
                // Written unquoted so far: again from its start, in quotes.
                quoted = true;
                out = start;
                *out++ = '"';
                i = 0;
                continue;
            }
            if (unit == u'"') *out++ = '"';
            *out++ = static_cast<char>(unit);
        } else if constexpr (F == RecordFormat::Tsv) {
            const char escaped = unit == u'\t' ? 't' : unit == u'\n' ? 'n' : unit == u'\r' ? 'r' : unit == u'\\' ? '\\' : 0;
            if (escaped != 0) *out++ = '\\';
            *out++ = escaped != 0 ? escaped : static_cast<char>(unit);
        } else {
            const char escaped = unit == u'"'    ? '"'
                                 : unit == u'\\' ? '\\'
                                 : unit == u'\n' ? 'n'
                                 : unit == u'\r' ? 'r'
                                 : unit == u'\t' ? 't'
                                                 : 0;
            if (escaped != 0) {
                *out++ = '\\';
                *out++ = escaped;
            } else if (unit < 0x20) {
                out = WriteUnitEscape(out, unit);
            } else {
                *out++ = static_cast<char>(unit);
            }
        }
    }
    if (quoted || F == RecordFormat::JsonLines) *out++ = '"';
    return out;
}

// The 19 units of a time text that parsed, "2016/06/09 08:15:00": all of them
// digits and separators, so that nothing is quoted or escaped; in ISO 8601,
// 2016-06-09T08:15:00, only the separators differ.
char* WriteParsedTime(char* out, const char16_t* text, bool iso) {
#if defined(__SSE2__)
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
    for (size_t i = 16; i < 19; ++i) out[i] = static_cast<char>(text[i]);
#else
    for (size_t i = 0; i < 19; ++i) out[i] = static_cast<char>(text[i]);
#endif
    if (iso) {
        out[4] = out[7] = '-';
        out[10] = 'T';
    }
    return out + 19;
}

char* Put(char* out, const std::string& text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

using Clock = std::chrono::steady_clock;

// A slow reading has its records written at the end of a file at least this often.
constexpr std::chrono::milliseconds kSlowHandOver{100};

}  // namespace

// ---- The blocks of the output and the thread that writes them ----

class BlockOutput {
public:
    // eachRecord: each record goes out as it is done, without a thread.
    BlockOutput(std::FILE* out, bool eachRecord) : m_pOut(out), m_bEachRecord(eachRecord) {
        m_current.bytes.resize(kBlockBytes);
    }
    BlockOutput(const BlockOutput&) = delete;
    BlockOutput& operator=(const BlockOutput&) = delete;

    ~BlockOutput() {
        if (!m_thread.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
            m_bDrop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Where bytes more can be written in the current block.
    char* Room(size_t bytes) {
        if (m_current.used + bytes > m_current.bytes.size()) MakeRoom(bytes);
        return m_current.bytes.data() + m_current.used;
    }
    // What was written up to end is in the block.
    void Wrote(const char* end) { m_current.used = static_cast<size_t>(end - m_current.bytes.data()); }

    void RecordDone() {
        if (m_bEachRecord) WriteCurrent();
    }

    void FileDone() {
        if (m_current.used != 0 && Clock::now() - m_lastHandOver >= kSlowHandOver) HandOver();
    }

    void Sync() {
        if (!m_thread.joinable()) return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queue.empty() && !m_bWriting; });
        ThrowIfFailed();
    }

    void Finish() {
        // An output of less than a block is written here, without a thread.
        if (!m_thread.joinable())
            WriteCurrent();
        else if (m_current.used != 0)
            HandOver();
        Sync();
    }

private:
    struct Block {
        std::vector<char> bytes;  // its whole size is room
        size_t used = 0;
    };

    // Large enough that the cost of a write is spread over thousands of
    // records, small enough that an error shows after little output.
    static constexpr size_t kBlockBytes = 256 * 1024;
    static constexpr size_t kBlocks = 4;

    void MakeRoom(size_t bytes) {
        if (m_current.used != 0) HandOver();
        if (m_current.bytes.size() < bytes) m_current.bytes.resize(bytes);
    }

    void WriteCurrent() {
        const size_t used = m_current.used;
        m_current.used = 0;
        WriteAll(m_pOut, std::string_view(m_current.bytes.data(), used));
    }

    // The current block to the thread, which is started with the first; a
    // free block becomes the current one.
    void HandOver() {
        m_lastHandOver = Clock::now();
        if (m_bEachRecord) {
            WriteCurrent();
            return;
        }
        if (!m_thread.joinable()) m_thread = std::thread([this] { WriteBlocks(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        ThrowIfFailed();
        m_queue.push_back(std::move(m_current));
        m_changed.notify_all();
        if (m_blocks < kBlocks) {
            ++m_blocks;
            lock.unlock();
            m_current = Block{};
            m_current.bytes.resize(kBlockBytes);
            return;
        }
        m_changed.wait(lock, [&] { return !m_free.empty() || !m_strFailure.empty(); });
        ThrowIfFailed();
        m_current = std::move(m_free.back());
        m_free.pop_back();
        m_current.used = 0;
    }

    // Called with the mutex held.
    void ThrowIfFailed() const {
        if (!m_strFailure.empty()) throw OutputError(m_strFailure);
    }

    // The thread: writes the blocks in the order they came; after a failure
    // it writes nothing more and only gives the blocks back.
    void WriteBlocks() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_bStop; });
            if (m_queue.empty() || m_bDrop) return;
            Block block = std::move(m_queue.front());
            m_queue.pop_front();
            const bool write = m_strFailure.empty();
            m_bWriting = true;
            lock.unlock();
            std::string failure;
            if (write) {
                try {
                    WriteAll(m_pOut, std::string_view(block.bytes.data(), block.used));
                } catch (const OutputError& error) {
                    failure = error.what();
                }
            }
            lock.lock();
            m_bWriting = false;
            if (!failure.empty()) m_strFailure = failure;
            m_free.push_back(std::move(block));
            m_changed.notify_all();
        }
    }

    std::FILE* m_pOut;
    bool m_bEachRecord;
    Block m_current;
    Clock::time_point m_lastHandOver = Clock::now();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_queue;  // filled, not yet written
    std::vector<Block> m_free;
    size_t m_blocks = 1;  // made so far, the current one included
    bool m_bWriting = false;
    bool m_bStop = false;
    bool m_bDrop = false;  // stopped before all was written: the rest is dropped
    std::string m_strFailure;  // the reason of the write that failed
    std::thread m_thread;
};

RecordWriter::RecordWriter(std::FILE* out, RecordShape shape)
    : m_pOutput(std::make_unique<BlockOutput>(out, IsTerminal(out))), m_shape(std::move(shape)) {
    const bool json = m_shape.format == RecordFormat::JsonLines;
    const char separator = m_shape.format == RecordFormat::Tsv ? '\t' : ',';
    for (const Column column : m_shape.columns) {
        std::string before;
        if (!m_vecBefore.empty() || json) before.push_back(m_vecBefore.empty() ? '{' : separator);
        if (json) before += std::string("\"") + ColumnName(column) + "\":";
        m_fixedBytes += before.size();
        m_vecBefore.push_back(std::move(before));
    }
    m_strEnd = json ? "}\n" : "\n";
    m_fixedBytes += m_strEnd.size();
    if (json || !m_shape.header) return;
    std::string header;
    for (const Column column : m_shape.columns) {
        if (!header.empty()) header.push_back(separator);
        header += ColumnName(column);
    }
    header.push_back('\n');
    m_pOutput->Wrote(Put(m_pOutput->Room(header.size()), header));
    m_pOutput->RecordDone();
}

RecordWriter::~RecordWriter() = default;

namespace {

// A text given as UTF-8, in the output's form.
void AppendFixed(std::string& out, RecordFormat format, std::string_view text) {
    switch (format) {
        case RecordFormat::Csv: AppendCsvField(out, text); break;
        case RecordFormat::Tsv: AppendTsvField(out, text); break;
        case RecordFormat::JsonLines: AppendJsonString(out, ToUtf16(text)); break;
    }
}

// One record in the form F.
template <RecordFormat F>
char* WriteRecord(char* out, const FileContent& record, const std::optional<CivilSeconds>& time,
                  const RecordShape& shape, const std::vector<std::string>& before, const std::string& end,
                  const std::string& folderField, const std::string& fileField) {
    for (size_t k = 0; k < shape.columns.size(); ++k) {
        out = Put(out, before[k]);
        switch (shape.columns[k]) {
            case Column::Folder: out = Put(out, folderField); break;
            case Column::File: out = Put(out, fileField); break;
            case Column::Time:
                if (time) {
                    if constexpr (F == RecordFormat::JsonLines) *out++ = '"';
                    out = WriteParsedTime(out, record.szTime, shape.time == TimeForm::Iso);
                    if constexpr (F == RecordFormat::JsonLines) *out++ = '"';
                } else {
                    // A text that is no time, written as the library gave it.
                    out = WriteField<F>(out, record.szTime);
                }
                break;
            case Column::Tag: out = WriteField<F>(out, record.szTagName); break;
            case Column::Value: out = WriteField<F>(out, record.szValue); break;
        }
    }
    return Put(out, end);
}

}  // namespace

void RecordWriter::SetFolder(std::string_view folder) {
    m_fixedBytes -= m_strFolderField.size();
    m_strFolderField.clear();
    AppendFixed(m_strFolderField, m_shape.format, folder);
    m_fixedBytes += m_strFolderField.size();
}

void RecordWriter::SetFile(std::u16string_view file) {
    m_fixedBytes -= m_strFileField.size();
    m_strFileField.clear();
    if (m_shape.format == RecordFormat::JsonLines)
        AppendJsonString(m_strFileField, file);
    else
        AppendFixed(m_strFileField, m_shape.format, ToUtf8(file));
    m_fixedBytes += m_strFileField.size();
}

void RecordWriter::Write(const FileContent& record, const std::optional<CivilSeconds>& time) {
    // Each of time, tag and value at most once.
    char* out = m_pOutput->Room(m_fixedBytes + 3 * kFieldRoom);
    switch (m_shape.format) {
        case RecordFormat::Csv:
            out = WriteRecord<RecordFormat::Csv>(out, record, time, m_shape, m_vecBefore, m_strEnd, m_strFolderField,
                                                 m_strFileField);
            break;
        case RecordFormat::Tsv:
            out = WriteRecord<RecordFormat::Tsv>(out, record, time, m_shape, m_vecBefore, m_strEnd, m_strFolderField,
                                                 m_strFileField);
            break;
        case RecordFormat::JsonLines:
            out = WriteRecord<RecordFormat::JsonLines>(out, record, time, m_shape, m_vecBefore, m_strEnd,
                                                       m_strFolderField, m_strFileField);
            break;
    }
    m_pOutput->Wrote(out);
    m_pOutput->RecordDone();
}

void RecordWriter::FileDone() { m_pOutput->FileDone(); }
void RecordWriter::Sync() { m_pOutput->Sync(); }
void RecordWriter::Finish() { m_pOutput->Finish(); }

}  // namespace skarvel::host
