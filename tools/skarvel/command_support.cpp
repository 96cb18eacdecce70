/*
 * Holds what the commands share: output that appears under its target name only when complete,
 * message and text formatting, and the checks of command line values. An OutputFile picks its
 * stream when constructed, is written by the command, and takes effect with Commit; destroyed
 * without it, a temporary file is removed. The path of that file is also kept in a global buffer
 * for the signal handler, so the constructor, Commit and the destructor must keep the two in step.
 * The validators run while the command line is parsed and answer with an empty string for a valid
 * value.
 */
#include "command_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "folder_reader.h"
#include "host_os.h"
#include "record_output.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

std::string NotATime(const std::string& text) {
    return "not a time: " + ShowName(text) + " (write 2016-06-02T09:30:00, 2016-06-02 09:30 or 2016-06-02, no zone)";
}

// The temporary file of an output given with -o, removed when the program is
// stopped by a signal before it was renamed.
char g_temporaryPath[4096];

// Reads a plain array, as a handler cannot rely on a std::string being whole at that moment. With
// the default action restored, raising the signal again ends the program as stopped by that
// signal.
extern "C" void RemoveTemporaryAndStop(int signal) {
    if (g_temporaryPath[0] != '\0') std::remove(g_temporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

// The progress line is taken away for the message and put back after it; null when no progress is
// shown.
void Warn(Progress* progress, const std::string& message) {
    if (progress != nullptr) progress->Clear();
    std::fprintf(stderr, "skarvel: warning: %s\n", message.c_str());
    if (progress != nullptr) progress->Restore();
}

void PrintLine(const std::string& line) {
    std::string text = line;
    text.push_back('\n');
    WriteAll(stdout, text);
}

OutputFile::OutputFile(const std::string& target) : m_strTarget(target) {
    // "-" names stdout, as for most programs.
    if (target.empty() || target == "-") {
        // No temporary name is set, so the destructor leaves stdout open and Commit only flushes
        // it.
        m_pStream = stdout;
        return;
    }
    const std::filesystem::path path = NativePath(target);
    // A target that is no regular file (a device such as /dev/null, a named
    // pipe) is written into: a rename would put a file in its place.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    if (!statusError && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        errno = 0;
#ifdef _WIN32
        m_pStream = _wfopen(path.c_str(), L"wb");
#else
        m_pStream = std::fopen(path.c_str(), "wb");
#endif
        if (m_pStream == nullptr) {
            const int error = errno;
            throw std::runtime_error("cannot write " + ShowName(target) + ": " +
                                     (error != 0 ? std::strerror(error) : "cannot be opened"));
        }
        m_bOwnsStream = true;
        return;
    }
    // Beside the target, so that the rename stays on one file system; a name
    // no listing takes for a log file.
    std::random_device random;
    // Only a name already taken is worth another try; any other error, such as a folder without
    // write permission, would come back each time. For "out.txt" a name looks like
    // ".out.txt.0a1b2c3d.part".
    for (int attempt = 0; attempt < 100 && m_pStream == nullptr; ++attempt) {
        const std::filesystem::path temporary =
            path.parent_path() / NativePath("." + Utf8Path(path.filename()) + Format(".%08x.part", random()));
        m_strTemporary = Utf8Path(temporary);
        errno = 0;
        m_pStream = CreateNewFile(m_strTemporary);
        if (m_pStream == nullptr && errno != EEXIST) break;
    }
    if (m_pStream == nullptr) {
        // Saved before the calls below can change errno.
        const int error = errno;
        m_strTemporary.clear();
        throw std::runtime_error("cannot write " + ShowName(target) + ": " +
                                 (error != 0 ? std::strerror(error) : "no free temporary name"));
    }
    // The buffer must hold the path and its final zero. A longer path is not copied and no handler
    // is installed for it. The path is in place before the handlers are, so they never see half of
    // it.
    if (m_strTemporary.size() < sizeof g_temporaryPath) {
        std::memcpy(g_temporaryPath, m_strTemporary.c_str(), m_strTemporary.size() + 1);
        std::signal(SIGINT, RemoveTemporaryAndStop);
        std::signal(SIGTERM, RemoveTemporaryAndStop);
    }
}

// After a successful Commit nothing is left to do here. Otherwise the temporary file is closed and
// removed, and an existing target keeps its old content.
OutputFile::~OutputFile() {
    if (m_bOwnsStream && m_pStream != nullptr) std::fclose(m_pStream);
    if (m_strTemporary.empty()) return;
    std::fclose(m_pStream);
    std::error_code error;
    std::filesystem::remove(NativePath(m_strTemporary), error);
    g_temporaryPath[0] = '\0';
}

void OutputFile::Commit() {
    if (m_bOwnsStream) {
        std::FILE* stream = m_pStream;
        // fclose ends the stream even when it fails, so the pointer is cleared first and the
        // destructor cannot close it again.
        m_pStream = nullptr;
        errno = 0;
        if (std::fclose(stream) != 0) {
            const int error = errno;
            throw std::runtime_error("cannot write " + ShowName(m_strTarget) + ": " +
                                     (error != 0 ? std::strerror(error) : "the stream could not be flushed"));
        }
        return;
    }
    if (m_strTemporary.empty()) {
        FlushOutput(m_pStream);
        return;
    }
    try {
        // On failure the stream and the temporary name stay set, and the destructor clears both
        // away.
        FlushOutput(m_pStream);
    } catch (const OutputError& error) {
        throw std::runtime_error("cannot write " + ShowName(m_strTarget) + ": " + error.what());
    }
    std::FILE* stream = m_pStream;
    m_pStream = nullptr;
    // Closed before the rename: closing writes the last of the buffer and can fail, and Windows
    // does not rename a file held open this way.
    const bool closed = std::fclose(stream) == 0;
    const int closeError = errno;
    std::error_code error;
    // Replaces an existing target in one step; until here it was untouched.
    if (closed) std::filesystem::rename(NativePath(m_strTemporary), NativePath(m_strTarget), error);
    if (!closed || error) {
        std::filesystem::remove(NativePath(m_strTemporary), error);
        m_strTemporary.clear();
        g_temporaryPath[0] = '\0';
        throw std::runtime_error("cannot write " + ShowName(m_strTarget) + ": " +
                                 (closed ? error.message() : std::string(std::strerror(closeError))));
    }
    m_strTemporary.clear();
    g_temporaryPath[0] = '\0';
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first pass, which only measures, uses up its argument list, so it gets a copy.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    // The size passed counts the final zero, which falls on the string's own terminator. A format
    // error gives an empty text.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

CSkarvel& ParserFor(SkarvelLibrary& library, const std::string& folder) {
    return *library.Manager().AddFileParser(ToUtf16(folder).c_str());
}

std::string NameOf(const std::string& path) { return Utf8Path(NativePath(path).filename()); }

CLI::Validator TimeArgument() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto time = ParseTimeArgument(text);
            if (!time) return NotATime(text);
            if (*time < EarliestStamp())
                return "out of range: " + text + " (the years 0100 to 9999 are times of log files)";
            return std::string();
        },
        "");
}

CLI::Validator ArchiveTimeArgument() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto time = ParseTimeArgument(text);
            if (!time) return NotATime(text);
            // Both limits are included; 4294967295 seconds are 2106-02-07T06:28:15.
            if (*time < 0 || *time > kLastCount)
                return "out of range: " + text + " (from 1970-01-01T00:00:00 to 2106-02-07T06:28:15)";
            return std::string();
        },
        "");
}

CLI::Validator ExistingFolder() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::error_code error;
            const auto status = std::filesystem::status(NativePath(path), error);
            // Tested before error, which may be set for a missing path as well.
            if (status.type() == std::filesystem::file_type::not_found) return "no such folder: " + ShowName(path);
            // Any other failure is the system's: the run says why and exits with 1.
            if (error || std::filesystem::is_directory(status)) return std::string();
            return "not a folder: " + ShowName(path);
        },
        "");
}

CLI::Validator ExistingPath() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::error_code error;
            const auto status = std::filesystem::status(NativePath(path), error);
            if (status.type() == std::filesystem::file_type::not_found)
                return "no such file or folder: " + ShowName(path);
            return std::string();
        },
        "");
}

CLI::Validator ExistingTableFile() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::error_code error;
            const auto status = std::filesystem::status(NativePath(path), error);
            if (!std::filesystem::exists(status)) return "no such file: " + path;
            // Only a folder is refused, so a device or a pipe passes.
            return std::filesystem::is_directory(status) ? "a folder, not a tag table: " + path : std::string();
        },
        "");
}

void AddFolder(CLI::App& command, std::string& folder, const char* what) {
    command.add_option("FOLDER", folder, what)->required()->type_name("")->check(ExistingFolder());
}

// The options write into both texts by reference, so these must outlive the parsing.
void AddWindow(CLI::App& command, TimeText& from, TimeText& to) {
    command.add_option("--from", from.text, "begin of the time window, included (default: no limit)")
        ->type_name("TIME")
        ->check(TimeArgument());
    command.add_option("--to", to.text, "end of the time window, included (default: no limit)")
        ->type_name("TIME")
        ->check(TimeArgument());
}

void CheckWindow(const TimeText& from, const TimeText& to, const char* fromName, const char* toName) {
    // Equal times pass: both ends are included, so they form a window of one second. With one side
    // not given there is nothing to compare.
    if (from.Given() && to.Given() && *from.Value() > *to.Value())
        throw CLI::ValidationError(std::string(fromName) + " " + from.text + " is later than " + toName + " " +
                                   to.text);
}

void DropTrailingSeparators(std::string& folder) {
    const size_t last = folder.find_last_not_of(kPathSeparators);
    // "logs//" becomes "logs". A text of separators alone keeps one, so "//" becomes "/" and not
    // an empty path; an empty text stays empty.
    folder.erase(last == std::string::npos ? std::min<size_t>(folder.size(), 1) : last + 1);
}

}  // namespace skarvel::host
