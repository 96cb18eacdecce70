// skarvel._skarvel: the native half of the Python package. It loads the
// skarvel library at run time, as every host does, and reads through the
// folder logic the skarvel program uses (tools/host), so both show the same
// records and warnings. A reading fills plain C++ columns with the GIL
// released; Python objects are built only from the finished columns.
//
// The library takes calls from one thread at a time: every call into it holds
// one mutex, taken only after the GIL is released, so threads that read
// different folders wait for each other inside the library and never corrupt
// it, while other Python threads keep running.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_moves.h"
#include "folder_reader.h"
#include "host_os.h"
#include "kept_tables.h"
#include "library.h"
#include "log_folder.h"
#include "text_codec.h"
#include "base/unicode.h"
#include "time_text.h"

namespace py = pybind11;
using namespace skarvel::host;

namespace {

// ---- The library, loaded once, entered by one thread at a time ----

std::mutex g_libraryMutex;
// Loaded at import and never unloaded: a thread may still be inside it while
// the interpreter shuts down.
SkarvelLibrary* g_library = nullptr;

// Where the library is looked for: SKARVEL_LIBRARY when set, else from the
// module's own folder, as installed and in the build tree.
std::vector<std::string> LibraryPlaces() {
    if (const char* path = std::getenv("SKARVEL_LIBRARY"); path != nullptr && *path != '\0') return {path};
    const std::string folder = ModuleFolder();
    if (folder.empty()) return {};
    std::vector<std::string> places;
    for (const char* relative : {SKARVEL_MODULE_INSTALL_LIBDIR, SKARVEL_MODULE_BUILD_LIBDIR, "."}) {
        const std::filesystem::path dir = (NativePath(folder) / relative).lexically_normal();
        std::string place = Utf8Path(dir / kLibraryFileName);
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(std::move(place));
    }
    return places;
}

// Runs work in the library with the GIL released and the library's mutex held.
template <typename Work>
auto InLibrary(Work&& work) {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> lock(g_libraryMutex);
    return work(g_library->Manager());
}

// A parser registered for one call and removed after it, so that each call
// sees the folder's table as it is now.
class CallParser {
public:
    CallParser(CSkarvelMgr& manager, const std::string& folder)
        : m_manager(manager), m_parser(manager.AddFileParser(ToUtf16(folder).c_str())) {
        if (m_parser == nullptr) throw std::runtime_error("the library gave no parser for " + folder);
    }
    CallParser(const CallParser&) = delete;
    CallParser& operator=(const CallParser&) = delete;
    ~CallParser() { m_manager.RemoveFileParser(m_parser); }
    CSkarvel& operator*() const { return *m_parser; }

private:
    CSkarvelMgr& m_manager;
    CSkarvel* m_parser;
};

// ---- Texts ----

// A Python str of UTF-16 text. A lone surrogate stays the code point it is:
// an escaped byte of a name (U+DC80..U+DCFF) is then what os.fsdecode makes of
// that byte.
PyObject* NewStr(const char16_t* text, size_t length) {
    char16_t widest = 0;
    bool surrogate = false;
    for (size_t i = 0; i < length; ++i) {
        widest = std::max(widest, text[i]);
        surrogate |= skarvel::unicode::IsSurrogate(text[i]);
    }
    if (widest < 0x100) {
        PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(length), widest);
        if (str == nullptr) throw py::error_already_set();
        Py_UCS1* out = PyUnicode_1BYTE_DATA(str);
        for (size_t i = 0; i < length; ++i) out[i] = static_cast<Py_UCS1>(text[i]);
        return str;
    }
    PyObject* str = nullptr;
    if (!surrogate) {
        str = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, text, static_cast<Py_ssize_t>(length));
    } else {
        int order = std::endian::native == std::endian::little ? -1 : 1;
        str = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text), static_cast<Py_ssize_t>(length * 2),
                                    "surrogatepass", &order);
    }
    if (str == nullptr) throw py::error_already_set();
    return str;
}

py::str ToStr(const std::u16string& text) { return py::reinterpret_steal<py::str>(NewStr(text.data(), text.size())); }

// The UTF-16 text of a Python str, lone surrogates kept.
std::u16string FromStr(const py::handle& text) {
    const py::object bytes = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(text.ptr(), std::endian::native == std::endian::little ? "utf-16-le" : "utf-16-be",
                                  "surrogatepass"));
    if (!bytes) throw py::error_already_set();
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
    std::u16string out(static_cast<size_t>(size) / 2, u'\0');
    std::memcpy(out.data(), data, out.size() * 2);
    return out;
}

// The value read as a number: the whole text a decimal number (an optional
// sign, digits with an optional point, an optional exponent); NaN otherwise.
double ParseNumber(const char16_t* text, size_t length) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    char ascii[64];
    if (length == 0 || length >= sizeof ascii) return kNone;
    size_t start = 0;
    if (text[0] == u'+') {  // from_chars takes only a minus
        if (length == 1 || text[1] == u'-') return kNone;
        start = 1;
    }
    bool digit = false;
    for (size_t i = start; i < length; ++i) {
        const char16_t unit = text[i];
        if (unit >= u'0' && unit <= u'9') {
            digit = true;
        } else if (unit != u'.' && unit != u'-' && unit != u'+' && unit != u'e' && unit != u'E') {
            return kNone;  // also keeps "inf" and "nan" out
        }
        ascii[i - start] = static_cast<char>(unit);
    }
    if (!digit) return kNone;
    const char* end = ascii + (length - start);
    double number = kNone;
    const auto [stop, error] = std::from_chars(ascii, end, number, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(number)) return kNone;
    return number;
}

// ---- A reading into columns ----

// Asks the system to back a large column with large pages where it may: a
// column of millions of records then costs a few hundred page faults instead
// of tens of thousands. Only the whole large pages inside the column are
// named; nothing changes where the system has no such pages.
void AdviseLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

template <typename T>
void AdviseLargePages(std::vector<T>& column) {
    AdviseLargePages(column.data(), column.capacity() * sizeof(T));
}

constexpr int64_t kNotATime = std::numeric_limits<int64_t>::min();  // NaT

const char* KindName(WarningKind kind) {
    switch (kind) {
        case WarningKind::NoTagTable: return "no_tag_table";
        case WarningKind::TableUnreadable: return "table_unreadable";
        case WarningKind::ReleaseDateMismatch: return "release_date_mismatch";
        case WarningKind::NotOpened: return "not_opened";
        case WarningKind::Missing: return "missing";
        case WarningKind::ShortLine: return "short_line";
        case WarningKind::LastLineWithoutEnd: return "last_line_without_end";
        case WarningKind::LastLineNotRead: return "last_line_not_read";
        case WarningKind::FileError: return "file_error";
        case WarningKind::FolderNotRead: return "folder_not_read";
    }
    return "warning";
}

// A field of a record as the table below looks it up: its length, a hash of
// its units and its first eight units (zero beyond its end), found in one
// pass over the field, four units at a time.
struct FieldKey {
    size_t length = 0;
    uint32_t hash = 0;
    uint64_t head[2] = {0, 0};
};

constexpr size_t kHeadUnits = 8;

FieldKey KeyOf(const char16_t (&field)[SKARVEL_FIELD_CHARS]) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kLowUnits = 0x0001000100010001ull;
    constexpr uint64_t kHighUnits = 0x8000800080008000ull;
    FieldKey key;
    uint64_t hash = 0;
    size_t length = 0;
    bool ended = false;
    if constexpr (std::endian::native == std::endian::little) {
        // The lowest unit of a word that is zero (the text's NUL) sets the
        // lowest bit of zero; the units beyond it are masked off.
        for (; length + 4 <= SKARVEL_FIELD_CHARS; length += 4) {
            uint64_t word;
            std::memcpy(&word, field + length, sizeof word);
            const uint64_t zero = (word - kLowUnits) & ~word & kHighUnits;
            if (zero != 0) {
                const unsigned units = static_cast<unsigned>(std::countr_zero(zero)) / 16;
                word = units == 0 ? 0 : word & (~uint64_t{0} >> (64 - 16 * units));
                if (length < kHeadUnits) key.head[length / 4] = word;
                if (units != 0) hash = std::rotl((hash ^ word) * kMultiplier, 29);
                length += units;
                ended = true;
                break;
            }
            if (length < kHeadUnits) key.head[length / 4] = word;
            hash = std::rotl((hash ^ word) * kMultiplier, 29);
        }
    }
    if (!ended) {
        // The units after the last whole word (every unit on a big-endian machine).
        uint64_t rest = 0;
        for (size_t i = length - length % 4; length < SKARVEL_FIELD_CHARS && field[length] != u'\0'; ++length) {
            rest = (rest << 16) | field[length];
            if (++i % 4 == 0) {
                hash = std::rotl((hash ^ rest) * kMultiplier, 29);
                rest = 0;
            }
        }
        if (rest != 0) hash = std::rotl((hash ^ rest) * kMultiplier, 29);
        if constexpr (std::endian::native != std::endian::little)
            std::memcpy(key.head, field, std::min(length, kHeadUnits) * sizeof(char16_t));
    }
    hash = (hash ^ length) * kMultiplier;
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    hash ^= hash >> 32;
    key.length = length;
    key.hash = static_cast<uint32_t>(hash);
    return key;
}

// Texts numbered in the order they first come, found again by a hash in a
// flat table whose slots hold each text's first units, so that most texts
// are told apart or found without reading the texts themselves. A table that
// may forget (the values: often repeated, but not bounded in number) starts
// its lookup over when it is half full; a text seen before that then gets a
// second number, which costs a second str and nothing else.
class TextNumbers {
public:
    TextNumbers(size_t slots, bool forgets) : m_slots(slots), m_forgets(forgets) {}

    // The number of the field's text; added says whether it is new.
    uint32_t Find(const char16_t (&field)[SKARVEL_FIELD_CHARS], bool& added) { return Find(field, KeyOf(field), added); }

    // The same with the field's key at hand.
    uint32_t Find(const char16_t* field, const FieldKey& key, bool& added) {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = key.hash & mask;; slot = (slot + 1) & mask) {
            Slot& entry = m_slots[slot];
            if (entry.numberAfter == 0) {
                added = true;
                const auto number = static_cast<uint32_t>(m_ends.size());
                if (number == std::numeric_limits<uint32_t>::max()) throw std::length_error("too many texts");
                m_text.append(field, key.length);
                m_ends.push_back(m_text.size());
                entry = {number + 1, key.hash, static_cast<uint32_t>(std::min<size_t>(key.length, UINT32_MAX)),
                         {key.head[0], key.head[1]}};
                if (++m_used * 2 > m_slots.size()) Rehash();
                return number;
            }
            if (entry.hash == key.hash && entry.length == key.length && entry.head[0] == key.head[0] &&
                entry.head[1] == key.head[1] && (key.length <= kHeadUnits || SameTail(entry.numberAfter - 1, field))) {
                added = false;
                return entry.numberAfter - 1;
            }
        }
    }

    // Asks for the slot where the lookup of key begins to be fetched into the cache.
    void Prefetch(const FieldKey& key) const {
#if defined(__GNUC__)
        __builtin_prefetch(&m_slots[key.hash & (m_slots.size() - 1)]);
#endif
    }

    std::u16string_view Text(size_t number) const {
        const size_t begin = number == 0 ? 0 : m_ends[number - 1];
        return std::u16string_view(m_text).substr(begin, m_ends[number] - begin);
    }

    size_t size() const { return m_ends.size(); }

private:
    struct Slot {
        uint32_t numberAfter = 0;  // the text's number + 1; 0: empty
        uint32_t hash = 0;
        uint32_t length = 0;
        uint64_t head[2] = {0, 0};
    };

    // Whether the units after the first eight of text number and of field are
    // the same; their lengths are.
    bool SameTail(uint32_t number, const char16_t* field) const {
        const size_t begin = number == 0 ? 0 : m_ends[number - 1];
        return std::memcmp(m_text.data() + begin + kHeadUnits, field + kHeadUnits,
                           (m_ends[number] - begin - kHeadUnits) * sizeof(char16_t)) == 0;
    }

    void Rehash() {
        if (m_forgets) {
            std::fill(m_slots.begin(), m_slots.end(), Slot{});
            m_used = 0;
            return;
        }
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot& entry : old) {
            if (entry.numberAfter == 0) continue;
            size_t slot = entry.hash & mask;
            while (m_slots[slot].numberAfter != 0) slot = (slot + 1) & mask;
            m_slots[slot] = entry;
        }
    }

    std::u16string m_text;        // every text, one after the other
    std::vector<size_t> m_ends;   // where each ends in m_text
    std::vector<Slot> m_slots;
    size_t m_used = 0;
    bool m_forgets;
};

// The records as columns, filled without the GIL. A value is kept once per
// distinct text (as far as the value table remembers), with its number, and
// each record names its value.
class ColumnSink final : public FolderReadSink {
public:
    void BeginFile(const std::u16string& path) override {
        m_fileStarts.push_back(m_times.size());
        m_files.push_back(ToUtf8(path));
        // Room for the file's records, guessed from its size, so that the
        // columns grow once per file instead of copying themselves over.
        Reserve(m_times.size() + FileSize(m_files.back()) / kBytesPerRecordGuess);
    }

    void Record(const FileContent& record, const std::optional<CivilSeconds>& time, uint64_t) override {
        // A record's time comes from a 32-bit count of seconds, 1970 to 2106:
        // datetime64[ns] holds every such time.
        m_times.push_back(time ? *time * 1'000'000'000 : kNotATime);
        m_tagCodes.push_back(TagCode(record.szTagName));
        // The value table is too large for the nearest caches: the slot of
        // this value is fetched while the library reads the next record, and
        // the value is looked up then.
        const FieldKey key = KeyOf(record.szValue);
        m_values.Prefetch(key);
        NumberPendingValue();
        m_pendingKey = key;
        std::memcpy(m_pending, record.szValue, key.length * sizeof(char16_t));
        m_pending[key.length] = u'\0';
        m_hasPending = true;
    }

    void Warning(const ReadWarning& warning) override { m_warnings.push_back(warning); }

    // The reading as Python objects; needs the GIL.
    py::dict Finish() {
        NumberPendingValue();
        py::dict out;
        const size_t records = m_times.size();
        out["time"] = MoveToArray(std::move(m_times));
        out["tag_codes"] = MoveToArray(std::move(m_tagCodes));
        out["file_codes"] = FileCodes(records);
        out["number"] = MoveToArray(std::move(m_numbers));
        out["value"] = ValueArray();
        py::list tags;
        for (size_t i = 0; i < m_tags.size(); ++i) {
            const std::u16string_view name = m_tags.Text(i);
            tags.append(py::reinterpret_steal<py::str>(NewStr(name.data(), name.size())));
        }
        out["tags"] = tags;
        py::list files;
        for (const std::string& file : m_files) files.append(py::bytes(file));
        out["files"] = files;
        py::list warnings;
        for (const ReadWarning& warning : m_warnings)
            warnings.append(py::make_tuple(KindName(warning.kind), py::bytes(warning.file), warning.line,
                                           py::bytes(warning.message)));
        out["warnings"] = warnings;
        return out;
    }

private:
    // A short record line ("5758B180,101,1.5" and its line end) is about 18 bytes.
    static constexpr uint64_t kBytesPerRecordGuess = 18;

    void Reserve(size_t records) {
        if (records <= m_times.capacity()) return;
        records = std::max(records, m_times.capacity() + m_times.capacity() / 2);
        m_times.reserve(records);
        m_tagCodes.reserve(records);
        m_numbers.reserve(records);
        m_valueCodes.reserve(records);
        AdviseLargePages(m_times);
        AdviseLargePages(m_tagCodes);
        AdviseLargePages(m_numbers);
        AdviseLargePages(m_valueCodes);
    }

    int32_t TagCode(const char16_t (&name)[SKARVEL_FIELD_CHARS]) {
        bool added = false;
        return static_cast<int32_t>(m_tags.Find(name, added));
    }

    // Looks up the value of the last record given, if it is not yet.
    void NumberPendingValue() {
        if (!m_hasPending) return;
        m_hasPending = false;
        bool added = false;
        const uint32_t value = m_values.Find(m_pending, m_pendingKey, added);
        if (added) {
            const std::u16string_view text = m_values.Text(value);
            m_valueNumbers.push_back(ParseNumber(text.data(), text.size()));
        }
        m_valueCodes.push_back(value);
        m_numbers.push_back(m_valueNumbers[value]);
    }

    template <typename T>
    static py::array_t<T> MoveToArray(std::vector<T>&& column) {
        auto* owned = new std::vector<T>(std::move(column));
        const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
        return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
    }

    // The file of each record. A file's records come together, so the column
    // is filled from where each file begins, in the narrowest type that
    // numbers the files (the type pandas keeps the codes of its categories in).
    py::array FileCodes(size_t records) const {
        if (m_files.size() < std::numeric_limits<int8_t>::max()) return FileCodesAs<int8_t>(records);
        if (m_files.size() < std::numeric_limits<int16_t>::max()) return FileCodesAs<int16_t>(records);
        return FileCodesAs<int32_t>(records);
    }

    template <typename T>
    py::array_t<T> FileCodesAs(size_t records) const {
        py::array_t<T> codes(static_cast<py::ssize_t>(records));
        T* out = codes.mutable_data();
        for (size_t file = 0; file < m_fileStarts.size(); ++file) {
            const size_t end = file + 1 < m_fileStarts.size() ? m_fileStarts[file + 1] : records;
            std::fill(out + m_fileStarts[file], out + end, static_cast<T>(file));
        }
        return codes;
    }

    // One str per distinct value, shared by the records that carry it. Each
    // record's value number is replaced in its own slot by its str, and the
    // column becomes the object array as it is: no second column of the
    // records' size is made and filled.
    py::array ValueArray() {
        std::vector<py::object> texts;
        texts.reserve(m_values.size());
        for (size_t i = 0; i < m_values.size(); ++i) {
            const std::u16string_view text = m_values.Text(i);
            texts.push_back(py::reinterpret_steal<py::object>(NewStr(text.data(), text.size())));
        }
        static_assert(sizeof(uintptr_t) == sizeof(PyObject*));
        auto* slots = new std::vector<uintptr_t>(std::move(m_valueCodes));
        for (uintptr_t& slot : *slots) {
            PyObject* str = texts[slot].ptr();
            Py_INCREF(str);
            slot = reinterpret_cast<uintptr_t>(str);
        }
        // The array does not own its slots: the owner lets go of every str
        // in them (those put there since too) when the last view is gone.
        const py::capsule owner(slots, [](void* p) {
            auto* owned = static_cast<std::vector<uintptr_t>*>(p);
            for (uintptr_t slot : *owned) Py_XDECREF(reinterpret_cast<PyObject*>(slot));
            delete owned;
        });
        return py::array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(slots->size())},
                         slots->data(), owner);
    }

    std::vector<int64_t> m_times;
    std::vector<int32_t> m_tagCodes;
    std::vector<double> m_numbers;
    std::vector<uintptr_t> m_valueCodes;  // each record's value number; its str in the end

    TextNumbers m_tags{64, false};
    TextNumbers m_values{1 << 16, true};
    std::vector<double> m_valueNumbers;  // the number of each distinct value
    // The value of the last record, not yet looked up.
    bool m_hasPending = false;
    FieldKey m_pendingKey;
    char16_t m_pending[SKARVEL_FIELD_CHARS];

    std::vector<std::string> m_files;
    std::vector<size_t> m_fileStarts;  // the first record of each file
    std::vector<ReadWarning> m_warnings;
};

RecordFilter FilterOf(std::optional<CivilSeconds> from, std::optional<CivilSeconds> to,
                      const std::optional<std::vector<py::str>>& tags) {
    RecordFilter filter{from, to, {}};
    if (tags)
        for (const py::str& tag : *tags) filter.tags.push_back(FromStr(tag));
    return filter;
}

// ---- The functions the package calls ----

py::dict ReadFolderColumns(const std::string& folder, std::optional<CivilSeconds> from,
                           std::optional<CivilSeconds> to, const std::optional<std::vector<py::str>>& tags) {
    const RecordFilter filter = FilterOf(from, to, tags);
    ColumnSink sink;
    InLibrary([&](CSkarvelMgr& manager) {
        const CallParser parser(manager, folder);
        ReadFolder(*parser, folder, filter, sink);
        return 0;
    });
    return sink.Finish();
}

py::dict ReadFileColumns(const std::string& folder, const std::string& path, std::optional<CivilSeconds> from,
                         std::optional<CivilSeconds> to, const std::optional<std::vector<py::str>>& tags) {
    const RecordFilter filter = FilterOf(from, to, tags);
    ColumnSink sink;
    InLibrary([&](CSkarvelMgr& manager) {
        const CallParser parser(manager, folder);
        ReadFileOfFolder(*parser, folder, ToUtf16(path), filter, sink);
        return 0;
    });
    return sink.Finish();
}

std::vector<py::bytes> ListFiles(const std::string& folder, CivilSeconds from, CivilSeconds to) {
    const std::vector<std::string> paths = InLibrary([&](CSkarvelMgr& manager) {
        const CallParser parser(manager, folder);
        std::vector<std::string> found;
        for (const LogFile& file : ListLogFiles(*parser, from, to)) found.push_back(ToUtf8(file.path));
        return found;
    });
    return {paths.begin(), paths.end()};
}

py::tuple TimeRange(const std::string& folder, const std::string& path) {
    const TimeInterval range = InLibrary([&](CSkarvelMgr& manager) {
        const CallParser parser(manager, folder);
        return (*parser).GetFileTimeInterval(ToUtf16(path).c_str());
    });
    return py::make_tuple(FromSystemTime(range.stBegin), FromSystemTime(range.stEnd));
}

// The release date of the folder's table; None when the folder holds none.
// A table that cannot be read is an OSError with the reason.
std::optional<py::str> ReleaseDate(const std::string& folder) {
    std::string problem;
    const auto date = InLibrary([&](CSkarvelMgr& manager) -> std::optional<std::u16string> {
        const CallParser parser(manager, folder);
        FolderTables tables(*parser, folder);
        const TableState& state = tables.LoadMain();
        if (state.kind == TableState::Unreadable)
            problem = "the tag table " + state.path + " cannot be read: " + state.reason;
        if (state.kind != TableState::Loaded) return std::nullopt;
        return std::u16string((*parser).GetTableReleaseDate());
    });
    if (!problem.empty()) {
        PyErr_SetString(PyExc_OSError, problem.c_str());
        throw py::error_already_set();
    }
    if (!date) return std::nullopt;
    return ToStr(*date);
}

const char* OutcomeName(MoveResult::Outcome outcome) {
    switch (outcome) {
        case MoveResult::Moved: return "moved";
        case MoveResult::SourceMissing: return "source_missing";
        case MoveResult::TargetExists: return "target_exists";
        case MoveResult::NotATable: return "not_a_table";
        case MoveResult::Failed: return "failed";
    }
    return "failed";
}

// (outcome, new path, why nothing was moved, where the replaced table is kept)
py::tuple MoveTuple(const MoveResult& result) {
    return py::make_tuple(OutcomeName(result.outcome), py::bytes(result.newPath), py::bytes(result.problem),
                          py::bytes(result.keptAs));
}

py::tuple Archive(const std::string& file, const std::string& saveFolder, CivilSeconds begin, CivilSeconds end,
                  bool replace) {
    return MoveTuple(InLibrary(
        [&](CSkarvelMgr& manager) { return ArchiveLogFile(manager, file, saveFolder, begin, end, replace); }));
}

py::tuple InstallTable(const std::string& file, const std::string& folder, bool force) {
    return MoveTuple(InLibrary([&](CSkarvelMgr& manager) { return InstallTagTable(manager, file, folder, force); }));
}

}  // namespace

PYBIND11_MODULE(_skarvel, module) {
    module.doc() = "The native half of skarvel: the library's folder reading, into numpy columns.";
    try {
        g_library = new SkarvelLibrary(LibraryPlaces(), "give its path in SKARVEL_LIBRARY");
    } catch (const std::exception& error) {
        throw py::import_error(error.what());
    }

    module.attr("EARLIEST") = EarliestStamp();
    module.attr("LATEST") = LatestStamp();
    module.attr("ARCHIVE_LAST") = kLastCount;

    module.def(
        "parse_time", [](const std::string& text) { return ParseTimeArgument(text); }, py::arg("text"),
        "Seconds from 1970-01-01 of a time text the program accepts; None when it is none.");
    module.def("read_folder", &ReadFolderColumns, py::arg("folder"), py::arg("start"), py::arg("end"),
               py::arg("tags"), "The records of a folder's window as columns, and the warnings.");
    module.def("read_file", &ReadFileColumns, py::arg("folder"), py::arg("path"), py::arg("start"),
               py::arg("end"), py::arg("tags"), "The records of one file against the folder's table.");
    module.def("list_files", &ListFiles, py::arg("folder"), py::arg("start"), py::arg("end"),
               "The paths of the log files that overlap the window, by begin time.");
    module.def("time_range", &TimeRange, py::arg("folder"), py::arg("path"),
               "The begin and end seconds a log file's name carries; None for a half it lacks.");
    module.def("release_date", &ReleaseDate, py::arg("folder"),
               "The release date of the folder's tag table; None when it holds none.");
    module.def("archive", &Archive, py::arg("file"), py::arg("save_folder"), py::arg("begin"), py::arg("end"),
               py::arg("replace"), "Moves a log file into save_folder with the program's rules.");
    module.def("install_table", &InstallTable, py::arg("file"), py::arg("folder"), py::arg("force"),
               "Moves a tag table into folder with the program's rules, keeping the table it replaces.");
}
