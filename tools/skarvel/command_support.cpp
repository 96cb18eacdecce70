#include "command_support.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "host_os.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

std::string NotATime(const std::string& text) {
    return "not a time: " + text + " (write 2016-06-02T09:30:00 or 2016-06-02 09:30, no zone)";
}

}  // namespace

void Warn(Progress* progress, const std::string& message) {
    if (progress != nullptr) progress->Clear();
    std::fprintf(stderr, "skarvel: warning: %s\n", message.c_str());
    if (progress != nullptr) progress->Restore();
}

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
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
        [](std::string& text) { return ParseTimeArgument(text) ? std::string() : NotATime(text); }, "");
}

CLI::Validator ArchiveTimeArgument() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto time = ParseTimeArgument(text);
            if (!time) return NotATime(text);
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
            return std::filesystem::is_directory(NativePath(path), error) ? std::string() : "no such folder: " + path;
        },
        "");
}

void AddFolder(CLI::App& command, std::string& folder, const char* what) {
    command.add_option("FOLDER", folder, what)->required()->type_name("")->check(ExistingFolder());
}

void AddWindow(CLI::App& command, TimeText& from, TimeText& to) {
    command.add_option("--from", from.text, "begin of the time window, included")
        ->required()
        ->type_name("TIME")
        ->check(TimeArgument());
    command.add_option("--to", to.text, "end of the time window, included")
        ->required()
        ->type_name("TIME")
        ->check(TimeArgument());
}

void CheckWindow(const TimeText& from, const TimeText& to) {
    if (from.Value() > to.Value())
        throw CLI::ValidationError("--from " + from.text + " is later than --to " + to.text);
}

void DropTrailingSeparators(std::string& folder) {
    const size_t last = folder.find_last_not_of(kPathSeparators);
    folder.erase(last == std::string::npos ? std::min<size_t>(folder.size(), 1) : last + 1);
}

}  // namespace skarvel::host
