/*
 * Names and finds tables by release date and switches the parser between the main table and the
 * others. Each load first checks the file on disk and ends in an empty table when it fails.
 * LoadMain has to run before LoadTableOf, which goes by the state and date it stores. m_strLoaded
 * mirrors what the parser holds, so loading a table into the same parser by another way would make
 * it wrong.
 */
#include "kept_tables.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host_os.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

constexpr std::string_view kKeptPrefix = "TagNameIDTable.";
constexpr std::string_view kKeptSuffix = ".kept";
// Names stay well below the 255 bytes file systems allow.
constexpr size_t kLongestDateInName = 160;
// A cut date with "~" and 16 hex digits has at most 137 bytes, so the whole name has at most 157;
// an uncut one can reach 180.
constexpr size_t kCutDateInName = 120;

// Fixed ranges instead of isalnum keep the names independent of the locale. "%" and "~" are left
// out, so in a name they appear only as marks of the encoding.
bool StandsInName(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_' || byte == '.' || byte == '+';
}

uint64_t Fnv1a(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    return hash;
}

void LoadEmptyTable(CSkarvel& parser) {
    parser.UpdateDeviceTagIDTableParser(ToUtf16(kEmptyFilePath).c_str());
}

}  // namespace

std::string KeptTableName(std::string_view releaseDate) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char ch : releaseDate) {
        const auto byte = static_cast<unsigned char>(ch);
        if (StandsInName(byte)) {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            // The unsigned byte keeps both indexes within 0 to 15: a blank, 0x20, gives %20.
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 15]);
        }
    }
    if (encoded.size() > kLongestDateInName) {
        encoded.resize(kCutDateInName);
        // Never end the cut inside a %XX.
        const size_t percent = encoded.rfind('%');
        // In 120 bytes a "%" at index 117 has both its digits and stays; one at 118 gives 121,
        // more than 120, and is dropped.
        if (percent != std::string::npos && percent + 3 > encoded.size()) encoded.resize(percent);
        char hash[20];
        // The hash is taken over the whole date, not the cut text, to tell apart dates that differ
        // only after the cut.
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(releaseDate)));
        encoded += hash;
    }
    return std::string(kKeptPrefix) + encoded + std::string(kKeptSuffix);
}

// The length test is needed because prefix and suffix could share a dot: "TagNameIDTable.kept" has
// 19 bytes, one fewer than the two need.
bool IsKeptTableName(std::string_view name) {
    return name.size() >= kKeptPrefix.size() + kKeptSuffix.size() && name.substr(0, kKeptPrefix.size()) == kKeptPrefix &&
           name.substr(name.size() - kKeptSuffix.size()) == kKeptSuffix;
}

TableState LoadTableFile(CSkarvel& parser, const std::string& path) {
    TableState state;
    state.path = path;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(NativePath(path), error);
    // Tested before error, which may be set for a missing file as well.
    if (status.type() == std::filesystem::file_type::not_found) {
        state.kind = TableState::Missing;
    } else if (error) {
        state.kind = TableState::Unreadable;
        state.reason = error.message();
    } else if (std::filesystem::is_directory(status)) {
        state.kind = TableState::Unreadable;
        state.reason = "it is a folder";
    } else {
        // The library tells only that a table could not be opened; the open
        // here finds the system's reason.
        errno = 0;
        std::ifstream probe(NativePath(path), std::ios::binary);
        if (!probe) {
            state.kind = TableState::Unreadable;
            state.reason = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        } else {
            probe.close();
            try {
                const int32_t rc = parser.UpdateDeviceTagIDTableParser(ToUtf16(path).c_str());
                state.kind = rc == SKARVEL_OK && parser.IsDeviceIDTableReady() ? TableState::Loaded
                                                                                : TableState::Unreadable;
                if (state.kind == TableState::Unreadable) state.reason = "it cannot be opened";
            } catch (const std::system_error& e) {
                state.kind = TableState::Unreadable;
                state.reason = e.code().message();
            }
        }
    }
    if (state.kind != TableState::Loaded) LoadEmptyTable(parser);
    return state;
}

std::vector<std::string> KeptTableNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once; a failure midway ends the
    // loop with the names found so far.
    for (std::filesystem::directory_iterator it(NativePath(folder), error), end; !error && it != end;
         it.increment(error)) {
        std::string name = Utf8Path(it->path().filename());
        if (IsKeptTableName(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

FolderTables::FolderTables(CSkarvel& parser, std::string folder, std::string table)
    : m_parser(parser), m_strFolder(std::move(folder)), m_bGiven(!table.empty()) {
    // Uses the member because the parameter folder has already been moved from. Nothing is loaded
    // yet.
    m_main.path = table.empty() ? Utf8Path(NativePath(m_strFolder) / kTagTableName) : std::move(table);
}

FolderTables::~FolderTables() { Restore(); }

const TableState& FolderTables::LoadMain() {
    m_main = LoadTableFile(m_parser, m_main.path);
    m_strMainDate = m_main.kind == TableState::Loaded ? ReadFileLine(m_main.path, 1) : std::string();
    m_strLoaded = m_main.kind == TableState::Loaded ? m_main.path : std::string();
    return m_main;
}

std::string FolderTables::LoadTableOf(const std::string& releaseDate) {
    if (m_main.kind == TableState::Loaded && releaseDate == m_strMainDate) {
        // The main table is the one that refused the file, so the empty result keeps the caller
        // from a useless second reading.
        if (m_strLoaded == m_main.path) return std::string();
        Restore();
        // Empty when Restore could not load the main table again.
        return m_strLoaded;
    }
    std::string kept = Utf8Path(NativePath(m_strFolder) / NativePath(KeptTableName(releaseDate)));
    std::error_code error;
    // With a table given instead, the folder's own table is one more of the kept ones.
    const std::string own = Utf8Path(NativePath(m_strFolder) / kTagTableName);
    if (m_bGiven && std::filesystem::is_regular_file(NativePath(own), error) && ReadFileLine(own, 1) == releaseDate)
        kept = own;
    if (kept == m_strLoaded || !std::filesystem::is_regular_file(NativePath(kept), error)) return std::string();
    if (LoadTableFile(m_parser, kept).kind != TableState::Loaded) {
        // The failed load has already emptied the parser. With the old path left in m_strLoaded,
        // Restore could take the main table for loaded and return without loading it.
        m_strLoaded.clear();
        Restore();
        return std::string();
    }
    m_strLoaded = kept;
    return kept;
}

void FolderTables::Restore() {
    // Nothing to do when the main table is in place, or when it never loaded and the parser holds
    // the empty one. The second case also covers destruction without a call of LoadMain.
    if (m_strLoaded == m_main.path || (m_main.kind != TableState::Loaded && m_strLoaded.empty())) return;
    if (m_main.kind == TableState::Loaded && LoadTableFile(m_parser, m_main.path).kind == TableState::Loaded) {
        m_strLoaded = m_main.path;
        return;
    }
    // The main table loaded once but no longer does. m_main.kind stays Loaded, so a later Restore
    // tries it again.
    LoadEmptyTable(m_parser);
    m_strLoaded.clear();
}

std::string MismatchReason(const std::string& path, const FolderTables& tables) {
    std::string message = "written against the tag table of " + QuoteText(ReadFileLine(path, 2));
    const char* table = tables.Given() ? "the table given" : "the folder's table";
    if (tables.Main().kind == TableState::Loaded)
        message += std::string(", ") + table + " is of " + QuoteText(tables.MainReleaseDate());
    else
        message += std::string(", ") + table + " cannot be read";
    return message + ", and the folder keeps no table of that date";
}

bool FolderTables::LoadTableOfFile(const std::u16string& path) {
    return !LoadTableOf(ReadFileLine(ToUtf8(path), 2)).empty();
}

}  // namespace skarvel::host
