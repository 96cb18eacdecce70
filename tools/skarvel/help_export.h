// The program's own command line, written out as a bash completion script and
// as a manual page, so that both always name the options the program has. The
// build runs the program with a hidden option to write them.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace skarvel::host {

// A bash script that completes the subcommands, options and option values of app.
std::string BashCompletion(const CLI::App& app);

// A manual page (section 1, roff's man macros) of app and its subcommands.
std::string ManPage(const CLI::App& app, const std::string& version);

// The hidden option --generate bash-completion|man: writes that text on
// stdout and ends the program.
void AddGenerateOption(CLI::App& app, const std::string& version);

}  // namespace skarvel::host
