// skarvel: the command-line host of the skarvel library. Builds the command
// line from each subcommand's setup, parses it, loads the library and runs the
// chosen subcommand. stdout carries data only; warnings, errors and progress
// go to stderr.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "command_support.h"
#include "host_os.h"
#include "record_output.h"
#include "text_codec.h"

namespace {

using namespace skarvel::host;

// One line on stderr, naming the subcommand whose help tells more.
int ReportUsageError(const CLI::App& app, std::string message) {
    std::string command = "skarvel";
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    if (!chosen.empty()) command += " " + chosen.front()->get_name();
    // An unknown option is named first: what follows it is often read wrongly
    // because of it (its value taken for a FOLDER, say).
    const std::vector<std::string> left = app.remaining(true);
    const auto unknownOption = std::find_if(left.begin(), left.end(), [](const std::string& argument) {
        return argument.size() > 1 && argument[0] == '-';
    });
    if (unknownOption != left.end())
        message = "unknown option: " + ShowName(*unknownOption);
    else if (chosen.empty() && !left.empty())
        message = "unknown subcommand: " + ShowName(left.front());
    std::fprintf(stderr, "%s: %s; see %s --help\n", command.c_str(), message.c_str(), command.c_str());
    return kExitUsage;
}

int ReportOutputError(const OutputError& error) {
    std::fprintf(stderr, "skarvel: cannot write the output: %s\n", error.what());
    return kExitFailure;
}

// The help or the version on stdout; a failure to write them is one too.
int PrintHelp(const CLI::App& app, const CLI::ParseError& request) {
    std::ostringstream out, err;
    const int status = app.exit(request, out, err);
    try {
        WriteAll(stdout, out.str());
        FlushOutput(stdout);
    } catch (const OutputError& e) {
        return ReportOutputError(e);
    }
    std::fputs(err.str().c_str(), stderr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareStandardStreams();
    CLI::App app("Reads the log folders of a data-logging application.", "skarvel");
    app.set_version_flag("--version", "skarvel " SKARVEL_VERSION);
    app.require_subcommand(1);
    // Options are written alike everywhere: on Windows too, "/x" is a path, not an option.
    app.allow_windows_style_options(false);
    app.fallthrough();
    app.footer("TIME is a date and time without a zone, as the file names carry it: 2016-06-02T09:30:00,\n"
               "2016-06-02 09:30, 2016-06-02-09-30-00, 2016/06/02 09:30:00 (as records carry it), or a date\n"
               "alone, 2016-06-02 (its midnight); the years 0100 to 9999.\n"
               "Exit status: 0 done; 1 nothing moved, problems found, a file or folder not read, the output\n"
               "not written, or the work could not be done; 2 usage error.");
    std::string libraryPath;
    app.add_option("--library", libraryPath, "the libskarvel shared library to load (default: beside the program)")
        ->envname("SKARVEL_LIBRARY");

    CommandRun chosen;
    for (const CommandSetup setup : {SetupFilesCommand, SetupReadCommand, SetupCheckCommand, SetupArchiveCommand,
                                     SetupInstallTableCommand})
        setup(app, chosen);

    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> argumentTexts;
    for (std::string& argument : arguments) argumentTexts.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argumentTexts.size()), argumentTexts.data());
    } catch (const CLI::CallForHelp& e) {
        return PrintHelp(app, e);
    } catch (const CLI::CallForVersion& e) {
        return PrintHelp(app, e);
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(app, e.what());
    }

    int status = kExitFailure;
    try {
        SkarvelLibrary library(libraryPath);
        status = chosen(library);
        FlushOutput(stdout);
    } catch (const OutputError& e) {
        return ReportOutputError(e);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "skarvel: %s\n", e.what());
        return kExitFailure;
    }
    return status;
}
