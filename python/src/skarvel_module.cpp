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
#include <unordered_map>
#include <vector>

#include "folder_reader.h"
#include "host_os.h"
#include "library.h"
#include "log_folder.h"
#include "text_codec.h"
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
        surrogate |= text[i] >= 0xD800 && text[i] <= 0xDFFF;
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

constexpr int64_t kNotATime = std::numeric_limits<int64_t>::min();  // NaT
constexpr uint32_t kNewValue = std::numeric_limits<uint32_t>::max();

const char* KindName(WarningKind kind) {
    switch (kind) {
        case WarningKind::NoTagTable: return "no_tag_table";
        case WarningKind::ReleaseDateMismatch: return "release_date_mismatch";
        case WarningKind::NotOpened: return "not_opened";
        case WarningKind::ShortLine: return "short_line";
    }
    return "warning";
}

// The records as columns, filled without the GIL.
class ColumnSink final : public FolderReadSink {
public:
    void BeginFile(const std::u16string& path) override {
        m_fileCode = static_cast<int32_t>(m_files.size());
        m_files.push_back(ToUtf8(path));
    }

    void Record(const FileContent& record, const std::optional<CivilSeconds>& time, uint64_t) override {
        const size_t index = m_tagCodes.size();
        m_times.push_back(NanosecondsOf(time));
        const int32_t tag = TagCode(record.szTagName);
        m_tagCodes.push_back(tag);
        m_fileCodes.push_back(m_fileCode);

        const std::u16string_view value(record.szValue);
        // A tag often repeats its value: the repeat shares the number and,
        // later, the Python str of the first.
        uint32_t& last = m_lastValueOfTag[static_cast<size_t>(tag)];
        if (last != kNewValue && ValueOf(last) == value) {
            m_sameAs.push_back(last);
            m_numbers.push_back(m_numbers[last]);
        } else {
            m_sameAs.push_back(kNewValue);
            m_numbers.push_back(ParseNumber(value.data(), value.size()));
            if (index < kNewValue) last = static_cast<uint32_t>(index);
        }
        m_values.append(value);
        m_valueEnds.push_back(m_values.size());
    }

    void Warning(const ReadWarning& warning) override { m_warnings.push_back(warning); }

    // The reading as Python objects; needs the GIL.
    py::dict Finish() {
        py::dict out;
        out["time"] = MoveToArray(std::move(m_times));
        out["tag_codes"] = MoveToArray(std::move(m_tagCodes));
        out["file_codes"] = MoveToArray(std::move(m_fileCodes));
        out["number"] = MoveToArray(std::move(m_numbers));
        out["value"] = ValueArray();
        py::list tags;
        for (const std::u16string& name : m_tagNames) tags.append(ToStr(name));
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
    // A record's time comes from a 32-bit count of seconds, 1970 to 2106:
    // datetime64[ns] holds every such time.
    static int64_t NanosecondsOf(const std::optional<CivilSeconds>& time) {
        return time ? *time * 1'000'000'000 : kNotATime;
    }

    int32_t TagCode(const char16_t* name) {
        if (m_lastTag >= 0 && m_tagNames[static_cast<size_t>(m_lastTag)] == name) return m_lastTag;
        m_key.assign(name);
        const auto [where, added] = m_tagIndex.try_emplace(m_key, static_cast<int32_t>(m_tagNames.size()));
        if (added) {
            m_tagNames.push_back(m_key);
            m_lastValueOfTag.push_back(kNewValue);
        }
        return m_lastTag = where->second;
    }

    std::u16string_view ValueOf(size_t index) const {
        const size_t begin = index == 0 ? 0 : m_valueEnds[index - 1];
        return std::u16string_view(m_values).substr(begin, m_valueEnds[index] - begin);
    }

    template <typename T>
    static py::array_t<T> MoveToArray(std::vector<T>&& column) {
        auto* owned = new std::vector<T>(std::move(column));
        const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
        return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
    }

    py::array ValueArray() {
        const size_t count = m_valueEnds.size();
        py::array values(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)});
        auto** slots = static_cast<PyObject**>(values.mutable_data());
        for (size_t i = 0; i < count; ++i) {
            PyObject* str = nullptr;
            if (m_sameAs[i] != kNewValue) {
                str = slots[m_sameAs[i]];
                Py_INCREF(str);
            } else {
                const std::u16string_view value = ValueOf(i);
                str = NewStr(value.data(), value.size());
            }
            Py_XDECREF(slots[i]);
            slots[i] = str;
        }
        return values;
    }

    std::vector<int64_t> m_times;
    std::vector<int32_t> m_tagCodes;
    std::vector<int32_t> m_fileCodes;
    std::vector<double> m_numbers;
    std::u16string m_values;          // every value, one after the other
    std::vector<size_t> m_valueEnds;  // where each ends in m_values
    std::vector<uint32_t> m_sameAs;   // an earlier record of the same value, or kNewValue

    std::vector<std::u16string> m_tagNames;
    std::unordered_map<std::u16string, int32_t> m_tagIndex;
    std::u16string m_key;
    int32_t m_lastTag = -1;
    std::vector<uint32_t> m_lastValueOfTag;  // the record that last gave each tag a new value

    std::vector<std::string> m_files;
    int32_t m_fileCode = -1;
    std::vector<ReadWarning> m_warnings;
};

RecordFilter FilterOf(std::optional<CivilSeconds> from, std::optional<CivilSeconds> to,
                      const std::optional<std::vector<py::str>>& tags) {
    RecordFilter filter{from, to, {}};
    if (tags)
        for (const py::str& tag : *tags) filter.tags.push_back(FromStr(tag));
    return filter;
}

void AddNoTableWarning(const std::string& folder, FolderReadSink& sink) {
    sink.Warning({WarningKind::NoTagTable, folder, 0,
                  folder + " holds no " + kTagTableName + ": an empty tag table is used"});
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
        if (!LoadTagTable(*parser, folder)) AddNoTableWarning(folder, sink);
        uint64_t kept = 0;
        ReadOneFile(*parser, ToUtf16(path), filter, sink, kept);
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
std::optional<py::str> ReleaseDate(const std::string& folder) {
    const auto date = InLibrary([&](CSkarvelMgr& manager) -> std::optional<std::u16string> {
        const CallParser parser(manager, folder);
        if (!LoadTagTable(*parser, folder)) return std::nullopt;
        return std::u16string((*parser).GetTableReleaseDate());
    });
    if (!date) return std::nullopt;
    return ToStr(*date);
}

py::bytes Archive(const std::string& file, const std::string& saveFolder, CivilSeconds begin, CivilSeconds end) {
    const std::string moved = InLibrary([&](CSkarvelMgr& manager) {
        return ToUtf8(manager.CreateLogFileByTimeStamp(ToUtf16(saveFolder).c_str(), ToUtf16(file).c_str(),
                                                       static_cast<uint32_t>(begin), static_cast<uint32_t>(end)));
    });
    return py::bytes(moved);
}

py::bytes InstallTable(const std::string& file, const std::string& folder) {
    const std::string moved = InLibrary([&](CSkarvelMgr& manager) {
        return ToUtf8(manager.CreateIDTableFileNamePath(ToUtf16(folder).c_str(), ToUtf16(file).c_str()));
    });
    return py::bytes(moved);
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
               "Moves a log file into save_folder; the new path, empty when nothing was moved.");
    module.def("install_table", &InstallTable, py::arg("file"), py::arg("folder"),
               "Moves a tag table into folder; the new path, empty when nothing was moved.");
}
