#include "record_output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#elif defined(__x86_64__)
#include <cpuid.h>
#endif
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <fcntl.h>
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

void FlushOutput(std::FILE* out) {
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return;
    const int error = errno;
    throw OutputError(error != 0 ? std::strerror(error) : "the stream could not be flushed");
}

void WriteThrough(std::FILE* out, std::string_view data) {
#ifdef _WIN32
    WriteAll(out, data);
    FlushOutput(out);
#else
    FlushOutput(out);
    const int fd = fileno(out);
    while (!data.empty()) {
        const ssize_t wrote = ::write(fd, data.data(), data.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw OutputError(wrote < 0 ? std::strerror(errno) : "the stream took less than was written");
        data.remove_prefix(static_cast<size_t>(wrote));
    }
#endif
}

// ---- The texts of a record in the output's form ----

namespace {

// The most bytes a field of a record takes: six a unit (a \u escape in JSON),
// its quotes, and the sixteen bytes a vector step stores past what it keeps.
constexpr size_t kFieldRoom = 6 * SKARVEL_FIELD_CHARS + 18;
// How far ahead of a record the output block is asked for to be written:
// some ten records.
constexpr size_t kWriteAhead = 1024;
// The units past a text's end that a vector step reads (and ignores).
constexpr size_t kReadPast = 16;
// The units of a record's time text, "2016/06/09 08:15:00".
constexpr size_t kTimeUnits = 19;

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
// or end, and returns its position; out moves past the copy. Sixteen units a
// step, read past end (kReadPast units must be readable there): narrowed to
// bytes with saturation (a unit from U+0100 becomes 0xFF or, from U+8000, 0),
// the first byte that is no plain one, or lies past end, found in a mask.
//   CSV,  u"Boiler 1 temperature" => all 20 units copied
//   CSV,  u"a,b"                  => "a" copied, 1 returned
//   JSON, u"F\u00FCllstand"       => "F" copied, 1 returned
template <RecordFormat F>
size_t CopyPlain(char*& out, const char16_t* text, size_t i, size_t end) {
#if defined(__SSE2__)
    const __m128i controlsUpTo = _mm_set1_epi8(0x1F);
    const __m128i stopA = _mm_set1_epi8(kStopA<F>);
    const __m128i stopB = _mm_set1_epi8(kStopB<F>);
    for (;; i += 16, out += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
        const __m128i bytes = _mm_packus_epi16(low, high);
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, controlsUpTo), controlsUpTo);
        const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(bytes, stopA), _mm_cmpeq_epi8(bytes, stopB));
        // The sign bit marks a byte from 0x80.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, stop), bytes)));
        if (end - i < 16) mask |= ~0u << (end - i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        if (mask != 0) {
            const auto plain = static_cast<size_t>(__builtin_ctz(mask));
            out += plain;
            return i + plain;
        }
    }
#else
    for (; i < end && IsPlain<F>(text[i]); ++i) *out++ = static_cast<char>(text[i]);
    return i;
#endif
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

// Writes the length units of text (at most a field's, kReadPast more readable
// after them) in the output's form: the rules of AppendCsvField,
// AppendTsvField of its UTF-8 and AppendJsonString, but without the quotes
// around a JSON string. out has kFieldRoom bytes.
//   CSV,  u"1.5"        => 1.5
//   CSV,  u"Pumpe \"B\"" => "Pumpe ""B"""  (written again in quotes at the first ")
//   TSV,  u"a\tb\\c"    => a\tb\\c
//   JSON, u"\xDCFF"     => \udcff
template <RecordFormat F>
char* WriteText(char* out, const char16_t* text, size_t length) {
    char* const start = out;
    bool quoted = false;  // CSV: the field is being written again in quotes
    for (size_t i = 0;;) {
        i = CopyPlain<F>(out, text, i, length);
        if (i == length) break;
        const char16_t unit = text[i];
        if (unit >= 0x80) {
            out = WriteWide<F>(out, text, i, length);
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
            const char escaped = unit == u'\t'   ? 't'
                                 : unit == u'\n' ? 'n'
                                 : unit == u'\r' ? 'r'
                                 : unit == u'\\' ? '\\'
                                                 : 0;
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
    if (quoted) *out++ = '"';
    return out;
}

// A text as its field: a JSON string in its quotes.
template <RecordFormat F>
char* WriteField(char* out, const char16_t* text, size_t length) {
    if constexpr (F == RecordFormat::JsonLines) *out++ = '"';
    out = WriteText<F>(out, text, length);
    if constexpr (F == RecordFormat::JsonLines) *out++ = '"';
    return out;
}

// The 19 units of a time text that parsed, "2016/06/09 08:15:00" (kReadPast
// more readable after them): all digits and separators, so that nothing is
// quoted or escaped; ISO 8601, 2016-06-09T08:15:00, differs in the separators.
char* WriteParsedTime(char* out, const char16_t* text, bool iso) {
#if defined(__SSE2__)
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(third, third));
#else
    for (size_t i = 0; i < 19; ++i) out[i] = static_cast<char>(text[i]);
#endif
    if (iso) {
        out[4] = out[7] = '-';
        out[10] = 'T';
    }
    return out + 19;
}

// A hint to bring the cache line at at into this core's cache before the
// stores into it: a store into a line of a block that the writing thread's
// core read last would otherwise wait for it, and the stores behind it with
// it. Write asks for the line owned, to be written (prefetchw, only where the
// processor has it: ChosenPrefetch); Read as for reading. Neither faults on
// any address.
template <Prefetch P>
[[gnu::always_inline]] inline void PrefetchLine(const void* at) {
    if constexpr (P == Prefetch::Write) {
#if defined(__GNUC__) && defined(__x86_64__)
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
#elif defined(_M_X64)
        _m_prefetchw(at);
#else
        (void)at;
#endif
    } else if constexpr (P == Prefetch::Read) {
#if defined(__GNUC__)
        __builtin_prefetch(at, 1);  // prefetcht0 on x86-64 without -mprfchw
#elif defined(_M_X64)
        _mm_prefetch(static_cast<const char*>(at), _MM_HINT_T0);
#else
        (void)at;
#endif
    } else {
        (void)at;
    }
}

// Whether the processor runs prefetchw: CPUID 0x80000001, ECX bit 8 (PRFCHW)
// or EDX bit 31 (3DNow!, whose processors have it too).
bool HasPrefetchW() {
#if defined(_MSC_VER) && defined(_M_X64)
    int regs[4] = {};
    __cpuid(regs, static_cast<int>(0x80000000u));
    if (static_cast<unsigned>(regs[0]) < 0x80000001u) return false;
    __cpuid(regs, static_cast<int>(0x80000001u));
    return (regs[2] & (1 << 8)) != 0 || (static_cast<unsigned>(regs[3]) & (1u << 31)) != 0;
#elif defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ecx & (1u << 8)) != 0 || (edx & (1u << 31)) != 0;
#else
    return false;
#endif
}

Prefetch FindPrefetch() {
    const Prefetch best = HasPrefetchW() ? Prefetch::Write : Prefetch::Read;
    const char* asked = std::getenv("SKARVEL_PREFETCH");
    if (asked == nullptr) return best;
    for (const Prefetch prefetch : {Prefetch::Write, Prefetch::Read, Prefetch::None}) {
        if (std::strcmp(asked, PrefetchName(prefetch)) != 0) continue;
        return prefetch == Prefetch::Write ? best : prefetch;
    }
    return best;
}

char* Put(char* out, const std::string& text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The bytes between a record's texts, kept with kPiecePadding bytes more
// after them so that they are copied sixteen at a time.
constexpr size_t kPiecePadding = 16;

char* PutPiece(char* out, const std::string& padded) {
    // Taken out first: the stores below may alias the string's own fields.
    const char* const from = padded.data();
    const size_t size = padded.size() - kPiecePadding;
#if defined(__SSE2__)
    // The usual piece in one store.
    size_t at = 0;
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
        at += 16;
    } while (at < size);
#else
    std::memcpy(out, from, size);
#endif
    return out + size;
}

std::string Padded(std::string text) {
    text.append(kPiecePadding, '\0');
    return text;
}

std::string_view Unpadded(const std::string& padded) {
    return std::string_view(padded.data(), padded.size() - kPiecePadding);
}

#if defined(__SSE2__)
// A bit for each of sixteen bytes that is a plain unit of F (see IsPlain).
template <RecordFormat F>
[[gnu::always_inline]] inline uint64_t Plain(__m128i bytes) {
    // Compared as signed bytes, so that a byte from 0x80 is below the blank too.
    const __m128i printable = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F));
    const __m128i stop =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kStopA<F>)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kStopB<F>)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(stop, printable)));
}
#endif

// The usual text, plain and of at most Units (16 or 32) units, written at out
// as it is: narrowed to bytes Units at a time, with no branch on its length;
// out moves past it. false, with out where it was, for any other text. Units
// bytes are stored at out, and Units units are read at text (kCopyPast past
// the batch's last text are readable).
//   CSV, u"Boiler 1 temperature" => true, 20 bytes
//   CSV, u"a,b"                  => false
template <RecordFormat F, size_t Units>
[[gnu::always_inline]] inline bool PutPlainText(char*& out, const char16_t* text, size_t length) {
    static_assert(Units == 16 || Units == 32);
#if defined(__SSE2__)
    const auto* from = reinterpret_cast<const __m128i*>(text);
    // Saturated: a unit from U+0100 becomes 0xFF or, from U+8000, 0.
    const __m128i low = _mm_packus_epi16(_mm_loadu_si128(from), _mm_loadu_si128(from + 1));
    uint64_t plain = Plain<F>(low);
    __m128i high = low;
    if constexpr (Units == 32) {
        high = _mm_packus_epi16(_mm_loadu_si128(from + 2), _mm_loadu_si128(from + 3));
        plain |= Plain<F>(high) << 16;
    }
    // All of the text's units plain: the first that is not lies at or past its end.
    if (static_cast<size_t>(__builtin_ctzll(~plain)) < length) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    if constexpr (Units == 32) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    out += length;
    return true;
#else
    for (size_t i = 0; i < length; ++i) {
        if (!IsPlain<F>(text[i])) return false;
    }
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(text[i]);
    out += length;
    return true;
#endif
}

// A text in the output's form (a JSON string without its quotes), the usual
// one without a call.
// A tag name (mostly 15 to 31 units) is tried 32 units wide at once, a value
// (mostly short) 16 wide first.
template <RecordFormat F, bool Short>
[[gnu::always_inline]] inline char* PutText(char* out, const char16_t* text, size_t length) {
    if (Short && length <= 16) {
        if (PutPlainText<F, 16>(out, text, length)) return out;
    } else if (length <= 32) {
        if (PutPlainText<F, 32>(out, text, length)) return out;
    }
    return WriteText<F>(out, text, length);
}

using Clock = std::chrono::steady_clock;

// A slow reading has its records written at the end of a file at least this often.
constexpr std::chrono::milliseconds kSlowHandOver{100};

}  // namespace

// A thread that does work on the items handed to it, in the order they came,
// and gives them back for reuse; at most a number of items exist, so that a
// fast producer waits for a slow thread. The first failure of the work is
// told to the producer by its next call; after it nothing more is done.
template <typename Item>
class Stage {
public:
    Stage(std::function<void(Item&)> work, size_t items) : m_work(std::move(work)), m_maxItems(items) {}
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    // What was not done yet is dropped.
    ~Stage() {
        if (!m_thread.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    bool Started() const { return m_thread.joinable(); }

    // Gives item to the thread (started with the first) and puts a free item,
    // empty or used before, in its place.
    void HandOver(Item& item) {
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        ThrowIfFailed();
        m_queue.push_back(std::move(item));
        m_changed.notify_all();
        if (m_items < m_maxItems) {
            ++m_items;
            item = Item{};
            return;
        }
        m_changed.wait(lock, [&] { return !m_free.empty() || m_failure; });
        ThrowIfFailed();
        item = std::move(m_free.back());
        m_free.pop_back();
    }

    // Waits until all that was handed over is done.
    void Sync() {
        if (!m_thread.joinable()) return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return (m_queue.empty() && !m_bBusy) || m_failure; });
        ThrowIfFailed();
    }

private:
    void ThrowIfFailed() const {
        if (m_failure) std::rethrow_exception(m_failure);
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_bStop; });
            if (m_bStop) return;
            Item item = std::move(m_queue.front());
            m_queue.pop_front();
            const bool work = !m_failure;
            m_bBusy = true;
            lock.unlock();
            std::exception_ptr failure;
            if (work) {
                try {
                    m_work(item);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            m_bBusy = false;
            if (failure) m_failure = failure;
            m_free.push_back(std::move(item));
            m_changed.notify_all();
        }
    }

    std::function<void(Item&)> m_work;
    size_t m_maxItems;
    size_t m_items = 1;  // made so far, the producer's included
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;  // handed over, not yet done
    std::vector<Item> m_free;
    bool m_bBusy = false;
    bool m_bStop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

namespace {

// A block of output bytes; all of bytes is room.
struct Block {
    std::vector<char> bytes;
    size_t used = 0;
};

}  // namespace

// ---- The blocks of the output and the thread that writes them ----

class BlockOutput {
public:
    // eachRecord: each record goes out as it is done, without a thread.
    // newFile: as for RecordWriter.
    BlockOutput(std::FILE* out, bool eachRecord, bool newFile)
        : m_pOut(out), m_bEachRecord(eachRecord), m_writer([this](Block& block) { Write(block); }, kBlocks) {
        m_writerSide.reserve = newFile && !eachRecord;
        m_current.bytes.resize(kBlockBytes + kBlockSlack);
        // Where the blocks start in the file (0 where it has no position, a pipe).
        const long at = eachRecord ? -1 : std::ftell(out);
        m_written = at > 0 ? static_cast<uint64_t>(at) : 0;
        SetCut();
    }

    // Where bytes more can be written in the current block.
    char* Room(size_t bytes) {
        if (m_current.used >= m_cut || m_current.used + bytes > m_current.bytes.size()) MakeRoom(bytes);
        return m_current.bytes.data() + m_current.used;
    }
    // What was written up to end is in the block.
    void Wrote(const char* end) { m_current.used = static_cast<size_t>(end - m_current.bytes.data()); }

    void RecordDone() {
        if (m_bEachRecord) WriteCurrent();
    }

    // What the block holds goes to the thread now.
    void HandOverPart() {
        if (m_current.used != 0) HandOver(m_current.used);
    }

    void Sync() { m_writer.Sync(); }

    void Finish() {
        // An output of less than a block is written here, without a thread.
        if (!m_writer.Started())
            WriteCurrent();
        else
            HandOverPart();
        Sync();
        GiveBackRoom();
    }

private:
    // Large enough that the cost of a write is spread over thousands of
    // records, small enough that an error shows after little output.
    static constexpr size_t kBlockBytes = 256 * 1024;
    static constexpr size_t kBlocks = 4;
    // Room past a block's cut for the record that crosses it.
    static constexpr size_t kBlockSlack = 64 * 1024;

    // The room on the disk a new file takes at a time ahead of its writes.
    static constexpr uint64_t kReserveBytes = 16 * 1024 * 1024;

    // Each block leaves the stream's buffer as well: the last bytes of a slow
    // reading's part block would otherwise wait there for the next block.
    void Write(const Block& block) {
        Reserve(block.used);
        WriteThrough(m_pOut, std::string_view(block.bytes.data(), block.used));
        m_writerSide.end += block.used;
    }

    // A new file's room is taken ahead, past its end: a write into room
    // taken costs the system about a quarter less than one that takes it
    // page by page. Where the file system cannot, the writes take it.
    void Reserve(size_t bytes) {
#ifdef __linux__
        WriterSide& side = m_writerSide;
        if (!side.reserve || side.end + bytes <= side.reserved) return;
        const uint64_t from = std::max(side.reserved, side.end);
        if (fallocate(fileno(m_pOut), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                      static_cast<off_t>(kReserveBytes)) != 0) {
            side.reserve = false;
            return;
        }
        side.reserved = from + kReserveBytes;
#else
        (void)bytes;
#endif
    }

    // The room taken past the file's end is given back.
    void GiveBackRoom() {
#ifdef __linux__
        WriterSide& side = m_writerSide;
        if (side.reserved <= side.end) return;
        // Its size stays as it is whether this is done or not.
        if (ftruncate(fileno(m_pOut), static_cast<off_t>(side.end)) == 0) side.reserved = side.end;
#endif
    }

    // A block ends at an odd multiple of 128 KiB in the file, so that each
    // write fills whole page-cache entries of 128 KiB: the system makes an
    // entry as large as the write's place and length allow, and a write
    // across such bounds costs it about a third more; entries of 256 KiB,
    // which a write at a multiple of 256 KiB gets, are a little cheaper
    // still, but where a virtual machine's host has taken back the free
    // memory they come from, they cost several times as much.
    void SetCut() { m_cut = kBlockBytes - static_cast<size_t>((m_written + kBlockBytes / 2) % kBlockBytes); }

    void MakeRoom(size_t bytes) {
        if (m_current.used >= m_cut) HandOver(m_cut);
        // A record larger than the slack: the block grows.
        if (m_current.used + bytes > m_current.bytes.size()) m_current.bytes.resize(m_current.used + bytes);
    }

    // Nothing is written after a write that failed: the output would have a gap.
    void WriteCurrent() {
        const size_t used = m_current.used;
        m_current.used = 0;
        if (m_bFailed) throw OutputError("an earlier write failed");
        m_bFailed = true;
        WriteAll(m_pOut, std::string_view(m_current.bytes.data(), used));
        m_bFailed = false;
    }

    // The block's first bytes go to the thread; what lies past them starts
    // the next block.
    void HandOver(size_t bytes) {
        if (m_bEachRecord) {
            WriteCurrent();
            return;
        }
        m_carry.assign(m_current.bytes.data() + bytes, m_current.used - bytes);
        m_current.used = bytes;
        m_writer.HandOver(m_current);
        m_written += bytes;
        SetCut();
        if (m_current.bytes.size() < kBlockBytes + kBlockSlack) m_current.bytes.resize(kBlockBytes + kBlockSlack);
        if (m_current.bytes.size() < m_carry.size()) m_current.bytes.resize(m_carry.size());
        std::memcpy(m_current.bytes.data(), m_carry.data(), m_carry.size());
        m_current.used = m_carry.size();
    }

    std::FILE* m_pOut;
    bool m_bEachRecord;
    bool m_bFailed = false;  // a write of this thread's failed
    Block m_current;
    size_t m_cut = 0;         // where the current block is handed over
    uint64_t m_written = 0;   // the file's bytes before the current block
    std::string m_carry;      // past a block's cut, on its way to the next
    // On lines apart from the block being filled, which the encoder writes
    // record by record: the writing thread writes here block by block.
    alignas(128) Stage<Block> m_writer;
    // The writing thread's: the file's end, and the room taken up to.
    struct WriterSide {
        bool reserve = false;
        uint64_t end = 0;
        uint64_t reserved = 0;
    } m_writerSide;
};

// ---- The records, handed from the reading to the writing in batches ----

// The records in batches of UTF-16 entries, each of a kind and lengths, then
// its texts: a record's (its time, tag and value), or the folder's and the
// file's fields of the records after it, as bytes two to a unit.
// What the encoder reads and writes record by record. It lies apart from the
// members that the reading writes record by record: a line of those that the
// encoder's core held (read, or brought in by the processor's prefetching of
// lines near those read) would have to be taken back before each store,
// which costs the reading more than its copy of the record.
struct alignas(128) EncoderSide {
    BlockOutput* output = nullptr;
    RecordFormat format = RecordFormat::Csv;
    bool iso = true;
    std::vector<Column> texts;  // the columns of the record's own texts, in order
    // The bytes before, between and after the record's own texts (with the
    // folder and the file), padded; the most bytes a record takes.
    std::vector<std::string> pieces;
    size_t recordRoom = 0;
    // The last time text of 19 units, and whether it is a time.
    char16_t lastTime[19] = {};
    bool lastTimed = false;
    // The usual record (time, tag and value in this order, the folder and the
    // file anywhere around them): everything before the tag's text, the
    // time's form among it, made again when the time text changes; what comes
    // between the tag and the value, and after the value. A JSON string's
    // quotes are in them. All padded.
    std::string prefix;
    std::string middle;
    std::string after;
    // The time text of the prefix (19 units, a unit more for the vector
    // compare), when the prefix has one.
    char16_t keptTime[24] = {};
    bool timeKept = false;
};

struct RecordBatch {
    std::vector<char16_t> store;
    char16_t* units = nullptr;  // in store, at the start of a cache line
    size_t room = 0;            // the units at units, whole lines; store holds a line more
    size_t used = 0;
    bool last = false;  // of a slow reading: what is encoded goes out

    // Room for at least count units; what was there is dropped.
    void Reserve(size_t count);
};

namespace {

// Besides the records' texts, a batch holds the folder's and the file's
// fields of the records after them.
constexpr char16_t kFields = 1;
constexpr size_t kEntryHead = RecordTextBatch::kHead;
// A batch of 1 MiB: each hand-over may wake the encoder, at some 10 µs of
// the reading thread's time, so they are few (about one in 10,000 records).
constexpr size_t kBatchUnits = 512 * 1024;
constexpr size_t kBatches = 4;
static_assert(kReadPast <= RecordTextBatch::kCopyPast);

// A text of bytes in units, two to a unit: its head gives the byte count.
size_t UnitsOf(size_t bytes) { return (bytes + 1) / 2; }

// The units of a 64-byte cache line.
constexpr size_t kLineUnits = 32;
// The units a reading's entries gather in before they go into the batch:
// 8 KiB, which stays in the first-level cache.
constexpr size_t kStageUnits = 4096;
static_assert(kStageUnits >= 2 * RecordTextBatch::kRecordUnits);

size_t WholeLines(size_t units) { return (units + kLineUnits - 1) / kLineUnits * kLineUnits; }

// The start of the first cache line in store.
char16_t* FirstLine(std::vector<char16_t>& store) {
    const auto at = reinterpret_cast<uintptr_t>(store.data());
    return store.data() + ((0 - at) & 63) / sizeof(char16_t);
}

// Copies units (whole lines) from the start of a line to the start of
// another, past this core's cache (non-temporal stores): the lines go to
// memory whole without being read first, so that no store waits for a line
// of the batch that the encoder's core read last, and the batch does not
// push the library's data out of this core's cache.
void StreamLines(char16_t* to, const char16_t* from, size_t units) {
#if defined(__SSE2__) || defined(_M_X64)
    for (size_t i = 0; i < units; i += kLineUnits) {
        const auto* line = reinterpret_cast<const __m128i*>(from + i);
        auto* into = reinterpret_cast<__m128i*>(to + i);
        const __m128i a = _mm_load_si128(line);
        const __m128i b = _mm_load_si128(line + 1);
        const __m128i c = _mm_load_si128(line + 2);
        const __m128i d = _mm_load_si128(line + 3);
        _mm_stream_si128(into, a);
        _mm_stream_si128(into + 1, b);
        _mm_stream_si128(into + 2, c);
        _mm_stream_si128(into + 3, d);
    }
#else
    std::memcpy(to, from, units * sizeof(char16_t));
#endif
}

// Orders the streamed stores before what follows (the hand-over of the
// batch): they are not ordered by the usual rules.
void StoreFence() {
#if defined(__SSE2__) || defined(_M_X64)
    _mm_sfence();
#endif
}

}  // namespace

void RecordBatch::Reserve(size_t count) {
    if (room >= count) return;
    room = WholeLines(count);
    store.assign(room + kLineUnits, u'\0');
    units = FirstLine(store);
}

const char* PrefetchName(Prefetch prefetch) {
    switch (prefetch) {
        case Prefetch::Write: return "write";
        case Prefetch::Read: return "read";
        case Prefetch::None: break;
    }
    return "none";
}

Prefetch ChosenPrefetch() {
    static const Prefetch chosen = FindPrefetch();
    return chosen;
}

RecordWriter::RecordWriter(std::FILE* out, RecordShape shape, bool newFile)
    : m_pOutput(std::make_unique<BlockOutput>(out, IsTerminal(out), newFile)),
      m_bEachRecord(IsTerminal(out)),
      m_shape(std::move(shape)),
      m_pBatch(std::make_unique<RecordBatch>()),
      m_pEncoderSide(std::make_unique<EncoderSide>()) {
    m_pBatch->Reserve(kBatchUnits);
    m_vecStage.assign(kStageUnits + kLineUnits, u'\0');
    m_stage = FirstLine(m_vecStage);
    m_stageUnits = kStageUnits;
    ResetBatch();
    m_pEncoderSide->output = m_pOutput.get();
    m_pEncoderSide->format = m_shape.format;
    m_pEncoderSide->iso = m_shape.time == TimeForm::Iso;
    m_pEncoder = std::make_unique<Stage<RecordBatch>>([this](RecordBatch& batch) { Encode(batch); }, kBatches);
    const bool json = m_shape.format == RecordFormat::JsonLines;
    const char separator = m_shape.format == RecordFormat::Tsv ? '\t' : ',';
    for (const Column column : m_shape.columns) {
        std::string before;
        if (!m_vecBefore.empty() || json) before.push_back(m_vecBefore.empty() ? '{' : separator);
        if (json) before += std::string("\"") + ColumnName(column) + "\":";
        m_vecBefore.push_back(std::move(before));
        if (column != Column::Folder && column != Column::File) m_pEncoderSide->texts.push_back(column);
    }
    m_strEnd = json ? "}\n" : "\n";
    // The encoding of a batch is chosen here, once: for the format, and for
    // whether the record's texts are time, tag and value in this order.
    const bool usual = m_pEncoderSide->texts == std::vector<Column>{Column::Time, Column::Tag, Column::Value};
    // The prefetch rides on it as a template parameter, found once.
    auto choose = [usual](auto format) {
        constexpr RecordFormat F = decltype(format)::value;
        switch (ChosenPrefetch()) {
            case Prefetch::Write: return EncodingFor<F, Prefetch::Write>(usual);
            case Prefetch::Read: return EncodingFor<F, Prefetch::Read>(usual);
            case Prefetch::None: break;
        }
        return EncodingFor<F, Prefetch::None>(usual);
    };
    switch (m_shape.format) {
        case RecordFormat::Csv: m_encode = choose(std::integral_constant<RecordFormat, RecordFormat::Csv>{}); break;
        case RecordFormat::Tsv: m_encode = choose(std::integral_constant<RecordFormat, RecordFormat::Tsv>{}); break;
        case RecordFormat::JsonLines:
            m_encode = choose(std::integral_constant<RecordFormat, RecordFormat::JsonLines>{});
            break;
    }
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

RecordWriter::~RecordWriter() {
    // A reading that stopped on an error of its own still gives what it read,
    // as a stream's buffer is written at exit; after a failed write nothing more is.
    try {
        Finish();
    } catch (...) {
    }
    // The encoder goes first: it writes into the output.
    m_pEncoder.reset();
}

namespace {

// A text given as UTF-8, in the output's form.
void AppendFixed(std::string& out, RecordFormat format, std::string_view text) {
    switch (format) {
        case RecordFormat::Csv: AppendCsvField(out, text); break;
        case RecordFormat::Tsv: AppendTsvField(out, text); break;
        case RecordFormat::JsonLines: AppendJsonString(out, ToUtf16(text)); break;
    }
}

struct RecordTexts {
    const char16_t* time;
    const char16_t* tag;
    const char16_t* value;
    size_t timeLength, tagLength, valueLength;
    bool timed;  // the time text is one
};

// One record in the form F: the pieces between its texts, and the texts.
template <RecordFormat F>
char* WriteRecord(char* out, const RecordTexts& record, const std::vector<Column>& texts,
                  const std::vector<std::string>& pieces, bool iso) {
    out = PutPiece(out, pieces[0]);
    for (size_t k = 0; k < texts.size(); ++k) {
        switch (texts[k]) {
            case Column::Time:
                if (record.timed) {
                    if constexpr (F == RecordFormat::JsonLines) *out++ = '"';
                    out = WriteParsedTime(out, record.time, iso);
                    if constexpr (F == RecordFormat::JsonLines) *out++ = '"';
                } else {
                    // A text that is no time, written as the library gave it.
                    out = WriteField<F>(out, record.time, record.timeLength);
                }
                break;
            case Column::Tag: out = WriteField<F>(out, record.tag, record.tagLength); break;
            default: out = WriteField<F>(out, record.value, record.valueLength); break;
        }
        out = PutPiece(out, pieces[k + 1]);
    }
    return out;
}

}  // namespace

void RecordWriter::SetFolder(std::string_view folder) {
    m_strFolderField.clear();
    AppendFixed(m_strFolderField, m_shape.format, folder);
}

void RecordWriter::SetFile(std::u16string_view file) {
    m_strFileField.clear();
    if (m_shape.format == RecordFormat::JsonLines)
        AppendJsonString(m_strFileField, file);
    else
        AppendFixed(m_strFileField, m_shape.format, ToUtf8(file));
    PutFields();
}

size_t RecordWriter::Pending() const { return m_flushed + static_cast<size_t>(m_at - m_stage); }

void RecordWriter::SetEnd() { m_end = m_stage + std::min(m_stageUnits, m_pBatch->room - m_flushed); }

void RecordWriter::ResetBatch() {
    m_pBatch->used = 0;
    m_flushed = 0;
    m_at = m_stage;
    SetEnd();
}

void RecordWriter::FlushLines() {
    const auto staged = static_cast<size_t>(m_at - m_stage);
    const size_t lines = staged / kLineUnits * kLineUnits;
    if (lines == 0) return;
    StreamLines(m_pBatch->units + m_flushed, m_stage, lines);
    m_flushed += lines;
    // What is left of a line goes on in the stage's first line.
    std::memcpy(m_stage, m_stage + lines, (staged - lines) * sizeof(char16_t));
    m_at = m_stage + (staged - lines);
}

void RecordWriter::FlushAll() {
    FlushLines();
    // The last part of a line goes too, and stays in the stage to be added to
    // (the batch's room is whole lines).
    if (m_at != m_stage) StreamLines(m_pBatch->units + m_flushed, m_stage, kLineUnits);
    StoreFence();
    m_pBatch->used = Pending();
}

char16_t* RecordWriter::Room(size_t units) {
    if (static_cast<size_t>(m_end - m_at) < units) MakeRoom(units);
    return m_at;
}

void RecordWriter::MakeRoom(size_t units) {
    FlushLines();
    if (m_pBatch->room - m_flushed < static_cast<size_t>(m_at - m_stage) + units) {
        if (Pending() != 0) HandOverBatch(false);
        m_pBatch->Reserve(units);
        SetEnd();
    }
    if (m_stageUnits < kLineUnits + units) {
        // A long folder or file field: a stage that holds it.
        const size_t stageUnits = WholeLines(kLineUnits + units);
        std::vector<char16_t> stage(stageUnits + kLineUnits, u'\0');
        char16_t* const first = FirstLine(stage);
        const auto staged = static_cast<size_t>(m_at - m_stage);
        std::memcpy(first, m_stage, staged * sizeof(char16_t));
        m_vecStage.swap(stage);
        m_stage = first;
        m_stageUnits = stageUnits;
        m_at = m_stage + staged;
    }
    SetEnd();
}

void RecordWriter::PutFields() {
    // Both fields' bytes, two to a unit, after a head of their byte counts.
    const size_t folderUnits = UnitsOf(m_strFolderField.size());
    const size_t units = kEntryHead + 2 + folderUnits + UnitsOf(m_strFileField.size()) + kReadPast;
    char16_t* at = Room(units);
    at[0] = kFields;
    at[1] = 0;
    const auto folderBytes = static_cast<uint32_t>(m_strFolderField.size());
    const auto fileBytes = static_cast<uint32_t>(m_strFileField.size());
    std::memcpy(at + 2, &folderBytes, sizeof folderBytes);
    std::memcpy(at + 4, &fileBytes, sizeof fileBytes);
    std::memcpy(at + 6, m_strFolderField.data(), m_strFolderField.size());
    std::memcpy(at + 6 + folderUnits, m_strFileField.data(), m_strFileField.size());
    m_at = at + 6 + folderUnits + UnitsOf(m_strFileField.size());
}

void RecordWriter::Write(const FileContent& record) {
    AddTexts(record);
    if (m_bEachRecord) {
        // A terminal shows each record as it comes.
        FlushAll();
        Encode(*m_pBatch);
        ResetBatch();
    }
}

void RecordWriter::HandOverBatch(bool last) {
    FlushAll();
    m_lastHandOver = Clock::now();
    m_pBatch->last = last;
    m_pEncoder->HandOver(*m_pBatch);
    m_pBatch->Reserve(kBatchUnits);
    ResetBatch();
    if (m_batchDone) m_batchDone();
}

void RecordWriter::Encode(RecordBatch& batch) { (this->*m_encode)(batch); }

template <RecordFormat F, Prefetch P>
RecordWriter::Encoding RecordWriter::EncodingFor(bool usual) {
    return usual ? &RecordWriter::EncodeAs<F, true, P> : &RecordWriter::EncodeAs<F, false, P>;
}

template <RecordFormat F, bool Usual, Prefetch P>
void RecordWriter::EncodeAs(RecordBatch& batch) {
    EncoderSide& side = *m_pEncoderSide;
    BlockOutput& output = *side.output;
    const char16_t* at = batch.units;
    const char16_t* const end = at + batch.used;
    while (at < end) {
        if (at[0] == kFields) {
            uint32_t folderBytes, fileBytes;
            std::memcpy(&folderBytes, at + 2, sizeof folderBytes);
            std::memcpy(&fileBytes, at + 4, sizeof fileBytes);
            const auto* bytes = reinterpret_cast<const char*>(at + 6);
            SetPieces(std::string_view(bytes, folderBytes), std::string_view(bytes + 2 * UnitsOf(folderBytes), fileBytes));
            at += 6 + UnitsOf(folderBytes) + UnitsOf(fileBytes);
            continue;
        }
        const size_t timeLength = at[1];
        const size_t tagLength = at[2];
        const size_t valueLength = at[3];
        const char16_t* const time = at + kEntryHead;
        const char16_t* const tag = time + timeLength;
        const char16_t* const value = tag + tagLength;
        at = value + valueLength;
        char* out = output.Room(side.recordRoom);
        for (size_t ahead = kWriteAhead; ahead < kWriteAhead + 192; ahead += 64) PrefetchLine<P>(out + ahead);
        if constexpr (Usual) {
            if (!SameTime(side, time, timeLength)) NewTime<F>(side, time, timeLength);
            out = PutPiece(out, side.prefix);
            out = PutText<F, false>(out, tag, tagLength);
            out = PutPiece(out, side.middle);
            out = PutText<F, true>(out, value, valueLength);
            out = PutPiece(out, side.after);
        } else {
            const RecordTexts texts{time, tag, value, timeLength, tagLength, valueLength,
                                    IsTime(side, time, timeLength)};
            out = WriteRecord<F>(out, texts, side.texts, side.pieces, side.iso);
        }
        output.Wrote(out);
        output.RecordDone();
    }
    if (batch.last) output.HandOverPart();
}

bool RecordWriter::SameTime(const EncoderSide& side, const char16_t* text, size_t length) {
    if (!side.timeKept || length != kTimeUnits) return false;
#if defined(__SSE2__)
    const auto* a = reinterpret_cast<const __m128i*>(text);
    const auto* b = reinterpret_cast<const __m128i*>(side.keptTime);
    const __m128i first = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(a), _mm_loadu_si128(b)),
                                        _mm_cmpeq_epi16(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1)));
    // Of the third eight units, the first three (up to the 19th).
    const __m128i last = _mm_cmpeq_epi16(_mm_loadu_si128(a + 2), _mm_loadu_si128(b + 2));
    return _mm_movemask_epi8(first) == 0xFFFF && (_mm_movemask_epi8(last) & 0x3F) == 0x3F;
#else
    return std::memcmp(text, side.keptTime, kTimeUnits * sizeof(char16_t)) == 0;
#endif
}

template <RecordFormat F>
void RecordWriter::NewTime(EncoderSide& side, const char16_t* text, size_t length) {
    // The time's form: the time of a text that is one, else the text.
    char form[kFieldRoom + 2];
    char* end = form;
    if (IsTime(side, text, length)) {
        if constexpr (F == RecordFormat::JsonLines) *end++ = '"';
        end = WriteParsedTime(end, text, side.iso);
        if constexpr (F == RecordFormat::JsonLines) *end++ = '"';
    } else {
        end = WriteField<F>(end, text, length);
    }
    const char quote[] = "\"";
    const std::string_view jsonQuote(quote, F == RecordFormat::JsonLines ? 1 : 0);
    side.prefix = Unpadded(side.pieces[0]);
    side.prefix.append(form, end);
    side.prefix += Unpadded(side.pieces[1]);
    side.prefix += jsonQuote;
    side.prefix = Padded(std::move(side.prefix));
    side.timeKept = length == kTimeUnits;
    if (side.timeKept) std::memcpy(side.keptTime, text, kTimeUnits * sizeof(char16_t));
}

bool RecordWriter::IsTime(EncoderSide& side, const char16_t* text, size_t length) {
    // Records mostly share their second with the one before.
    constexpr size_t kUnits = sizeof side.lastTime / sizeof side.lastTime[0];
    if (length != kUnits) return false;
    if (std::memcmp(text, side.lastTime, sizeof side.lastTime) == 0) return side.lastTimed;
    std::memcpy(side.lastTime, text, sizeof side.lastTime);
    side.lastTimed = ParseRecordTime(std::u16string_view(text, length)).has_value();
    return side.lastTimed;
}

void RecordWriter::SetPieces(std::string_view folderField, std::string_view fileField) {
    // The folder and the file join the constant texts around them.
    EncoderSide& side = *m_pEncoderSide;
    side.pieces.clear();
    side.recordRoom = 0;
    std::string piece;
    auto endPiece = [&] {
        side.recordRoom += piece.size() + kPiecePadding;
        piece.append(kPiecePadding, '\0');
        side.pieces.push_back(std::move(piece));
        piece.clear();
    };
    for (size_t k = 0; k < m_shape.columns.size(); ++k) {
        piece += m_vecBefore[k];
        const Column column = m_shape.columns[k];
        if (column == Column::Folder)
            piece += folderField;
        else if (column == Column::File)
            piece += fileField;
        else
            endPiece();
    }
    piece += m_strEnd;
    endPiece();
    // Each of time, tag and value at most once, and their quotes.
    side.recordRoom += 3 * kFieldRoom + 8 + kPiecePadding;
    if (side.pieces.size() == 4) {
        const std::string_view quote = m_shape.format == RecordFormat::JsonLines ? "\"" : "";
        side.middle = Padded(std::string(quote) + std::string(Unpadded(side.pieces[2])) + std::string(quote));
        side.after = Padded(std::string(quote) + std::string(Unpadded(side.pieces[3])));
    }
    // The prefix holds the pieces: it is made again with the next record.
    side.timeKept = false;
}

void RecordWriter::FileDone() {
    if (m_bEachRecord || Pending() == 0 || Clock::now() - m_lastHandOver < kSlowHandOver) return;
    HandOverBatch(true);
}

void RecordWriter::Sync() {
    m_pEncoder->Sync();
    m_pOutput->Sync();
}

void RecordWriter::Finish() {
    // With the encoder done, this thread alone writes into the output.
    if (m_pEncoder->Started()) {
        if (Pending() != 0) HandOverBatch(false);
        m_pEncoder->Sync();
    } else {
        FlushAll();
        Encode(*m_pBatch);
        ResetBatch();
    }
    m_pOutput->Finish();
}

}  // namespace skarvel::host
