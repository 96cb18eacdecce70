/*
 * Writes a bash completion script and a manual page out of the program's own CLI11 description, so
 * both follow its subcommands and options. Small helpers read an option's names, value name and
 * accepted values; BashCompletion turns them into case branches that fixed shell code looks up,
 * and ManPage turns them into roff text. The hidden --generate option ties the two to the command
 * line: it prints one of them during the parse and ends the process. The text is built at that
 * moment, so whatever the app holds by then is included.
 */
#include "help_export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace skarvel::host {
namespace {

// The subcommands and the shown options of an app; an option of no group is hidden.
std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
    // CLI11 keeps option groups as subcommands without a name; they are no words a user can type,
    // so they are left out.
    return app.get_subcommands([](const CLI::App* command) { return !command->get_name().empty(); });
}

// An option that has both a dashed name and a positional one counts as nonpositional and appears
// in that list alone, so nothing is described twice.
std::vector<const CLI::Option*> Shown(const CLI::App& app, bool positional) {
    return app.get_options([positional](const CLI::Option* option) {
        return !option->get_group().empty() && option->nonpositional() != positional;
    });
}

// Short names come before long ones. ManPage relies on this order when it takes the last name to
// get the long form, if there is one.
std::vector<std::string> Names(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    return names;
}

bool TakesValue(const CLI::Option& option) { return option.get_items_expected_max() != 0; }

// The value's name, without the validators' descriptions: "FORMAT" of "FORMAT:{csv,jsonl}".
std::string ValueName(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    return type.substr(0, type.find(':'));
}

// The values an option accepts when a validator lists them: "{csv,jsonl}".
std::vector<std::string> Choices(const CLI::Option& option) {
    std::vector<std::string> choices;
    const std::string type = option.get_type_name();
    const size_t open = type.find(":{");
    const size_t close = type.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return choices;
    // For "FORMAT:{csv,jsonl}" open is 6 and close is 17, so nine characters from 8 on are taken:
    // "csv,jsonl". A value that itself holds a comma would be split in two.
    std::stringstream list(type.substr(open + 2, close - open - 2));
    for (std::string choice; std::getline(list, choice, ',');) choices.push_back(choice);
    return choices;
}

// How bash completes a value of this name: folders, files or nothing.
// Files are offered with the folders among them, so a value that may be either is a file.
std::string ValueKind(const std::string& name) {
    if (name.find("FILE") != std::string::npos || name.find("PATH") != std::string::npos) return "file";
    if (name.find("FOLDER") != std::string::npos || name.find("DIR") != std::string::npos) return "folder";
    return "none";
}

std::string Join(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// One bash case branch per command: the top level is the empty name.
std::string CaseBranch(const std::string& command, const std::string& value) {
    // Both parts land between double quotes in the script without escaping, so neither may hold a
    // quote, a backslash, a dollar sign or a backtick. The key "read --format" with the value "csv
    // jsonl" gives the branch "read --format") echo "csv jsonl" ;;
    return "        \"" + command + "\") echo \"" + value + "\" ;;\n";
}

// roff: backslashes escaped, a leading dot or quote kept from reading as a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '\\')
            out += "\\e";
        else
            out += ch;
        // A new line of the text is also a new roff line, where a dot or quote would again be read
        // as a request; the zero-width \& in front prevents that.
        if (ch == '\n') out += "\\&";
    }
    return (out.empty() || (out[0] != '.' && out[0] != '\'')) ? out : "\\&" + out;
}

// An option name in bold, each hyphen a real minus sign.
std::string RoffOptionName(const std::string& name) {
    std::string out = "\\fB";
    // "--format" becomes \fB\-\-format\fR. An unescaped hyphen may be set as a typographic one,
    // which breaks searching for and copying option names.
    for (const char ch : name) out += ch == '-' ? std::string("\\-") : std::string(1, ch);
    return out + "\\fR";
}

std::string RoffItalic(const std::string& text) { return "\\fI" + Roff(text) + "\\fR"; }

std::string RoffUsage(const CLI::App& command) {
    std::string usage = "[\\fIOPTIONS\\fR]";
    for (const CLI::Option* positional : Shown(command, true)) {
        std::string name = RoffItalic(positional->get_name(true, false));
        if (positional->get_items_expected_max() > 1) name += "...";
        usage += " " + (positional->get_required() ? name : "[" + name + "]");
    }
    return usage;
}

// Help text broken into lines for a terminal, filled again by roff: a line
// that ends a sentence ends its paragraph.
void RoffParagraphs(std::ostringstream& out, const std::string& text) {
    std::stringstream lines(text);
    bool open = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            open = false;
            continue;
        }
        // With the lines "Reads a folder", "in order." and "Then stops.", .PP is written before
        // the first and the third: the second continues the open paragraph and closes it with its
        // full stop.
        out << (open ? "" : ".PP\n") << Roff(line) << "\n";
        open = line.back() != '.';
    }
}

void RoffOptions(std::ostringstream& out, const CLI::App& command) {
    for (const CLI::Option* positional : Shown(command, true)) {
        // .TP takes the next line as the label and what follows as the indented text, so the line
        // breaks here carry meaning.
        out << ".TP\n" << RoffItalic(positional->get_name(true, false)) << "\n" << Roff(positional->get_description());
        if (!positional->get_required()) out << " (optional)";
        out << "\n";
    }
    for (const CLI::Option* option : Shown(command, false)) {
        out << ".TP\n";
        const std::vector<std::string> names = Names(*option);
        for (size_t i = 0; i < names.size(); ++i) out << (i ? ", " : "") << RoffOptionName(names[i]);
        if (TakesValue(*option)) out << " " << RoffItalic(ValueName(*option));
        out << "\n" << Roff(option->get_description());
        std::vector<std::string> notes;
        if (const std::vector<std::string> choices = Choices(*option); !choices.empty())
            notes.push_back("one of: " + Join(choices));
        if (!option->get_default_str().empty()) notes.push_back("default: " + option->get_default_str());
        if (option->get_required()) notes.push_back("required");
        if (!option->get_envname().empty()) notes.push_back("environment: " + option->get_envname());
        // The first note opens the bracket and later ones follow a semicolon, as in " (one of: csv
        // jsonl; default: csv)"; with no notes neither bracket is written.
        for (size_t i = 0; i < notes.size(); ++i) out << (i ? "; " : " (") << Roff(notes[i]);
        out << (notes.empty() ? "" : ")") << "\n";
    }
}

}  // namespace

std::string BashCompletion(const CLI::App& app) {
    std::vector<const CLI::App*> commands{&app};
    std::vector<std::string> names;
    for (const CLI::App* command : Subcommands(app)) {
        commands.push_back(command);
        names.push_back(command->get_name());
    }
    std::string options, valueOptions, choices, valueKinds, positionals;
    for (const CLI::App* command : commands) {
        const std::string key = command == &app ? "" : command->get_name();
        std::vector<std::string> all, taking;
        std::vector<const CLI::Option*> shown = Shown(*command, false);
        // Options of the program that fall through to a subcommand are taken after it too.
        if (command != &app && command->get_fallthrough())
            for (const CLI::Option* option : Shown(app, false)) shown.push_back(option);
        for (const CLI::Option* option : shown) {
            for (const std::string& name : Names(*option)) {
                // A subcommand's own options stand ahead of those that fall through, so on a
                // shared name its own choices and value kind are the ones written.
                if (std::find(all.begin(), all.end(), name) != all.end()) continue;
                all.push_back(name);
                if (!TakesValue(*option)) continue;
                taking.push_back(name);
                const std::vector<std::string> values = Choices(*option);
                // At the top level key is empty and the branch starts with a space, as in "
                // --format"; the script looks up "$command $prev", which has that same space while
                // command is empty.
                if (!values.empty()) choices += CaseBranch(key + " " + name, Join(values));
                if (const std::string kind = ValueKind(ValueName(*option)); kind != "none")
                    valueKinds += CaseBranch(key + " " + name, kind);
            }
        }
        std::vector<std::string> kinds;
        for (const CLI::Option* positional : Shown(*command, true))
            kinds.push_back(ValueKind(positional->get_name(true, false)));
        options += CaseBranch(key, Join(all));
        valueOptions += CaseBranch(key, Join(taking));
        // The program gets no branch: before a subcommand, the script offers the subcommand names
        // for a bare word.
        if (command != &app) positionals += CaseBranch(key, Join(kinds));
    }
    // The generated tables come first, then fixed shell code that walks the words before the
    // cursor: it steps over option values, takes the first subcommand name as command and counts
    // the bare words after it. After "skarvel read logs " command is read and arguments is 1; if
    // read declares one positional, the count is cut back to 0 and the same kind is offered again.
    // The fixed code calls the tables by function name, so a rename has to be made in both halves.
    std::string script =
        "# bash completion of skarvel: its subcommands, their options and the options' values.\n"
        "# Written by the program from its own command line (skarvel --generate bash-completion).\n"
        "\n"
        "_skarvel_subcommands() { echo \"" + Join(names) + "\"; }\n"
        "# The options of a subcommand (\"\": before the subcommand).\n"
        "_skarvel_options() {\n    case $1 in\n" + options + "    esac\n}\n"
        "# The options that take a value.\n"
        "_skarvel_value_options() {\n    case $1 in\n" + valueOptions + "    esac\n}\n"
        "# The values an option accepts, when they are a list.\n"
        "_skarvel_choices() {\n    case $1 in\n" + choices + "    esac\n}\n"
        "# What an option's value names: a folder, a file or neither.\n"
        "_skarvel_value_kind() {\n    case $1 in\n" + valueKinds + "        *) echo none ;;\n    esac\n}\n"
        "# What each argument of a subcommand names; the last one repeats.\n"
        "_skarvel_positionals() {\n    case $1 in\n" + positionals + "    esac\n}\n"
        R"bash(
_skarvel_complete_kind() {
    case $1 in
        folder) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$2") ;;
        file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$2") ;;
        *) COMPREPLY=() ;;
    esac
}

_skarvel() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev="" command="" word i arguments=0
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--format=csv" at the "=".
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ " $(_skarvel_value_options "$command") " == *" $word "* ]]; then
            # The option's value follows, after a "=" or not.
            ((i + 1 < COMP_CWORD)) && [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i++))
            ((i++))
        elif [[ $word == -* || $word == "=" ]]; then
            :
        elif [[ -z $command && " $(_skarvel_subcommands) " == *" $word "* ]]; then
            command=$word
        elif [[ -n $command ]]; then
            ((arguments++))
        fi
    done

    if [[ " $(_skarvel_value_options "$command") " == *" $prev "* ]]; then
        local choices
        choices=$(_skarvel_choices "$command $prev")
        if [[ -n $choices ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$choices" -- "$cur")
        else
            _skarvel_complete_kind "$(_skarvel_value_kind "$command $prev")" "$cur"
        fi
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_skarvel_options "$command")" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_skarvel_subcommands)" -- "$cur")
    else
        local kinds=($(_skarvel_positionals "$command"))
        ((${#kinds[@]} == 0)) && { COMPREPLY=(); return; }
        ((arguments >= ${#kinds[@]})) && arguments=$((${#kinds[@]} - 1))
        _skarvel_complete_kind "${kinds[arguments]}" "$cur"
    fi
}

complete -F _skarvel skarvel
)bash";
    return script;
}

std::string ManPage(const CLI::App& app, const std::string& version) {
    std::ostringstream out;
    std::string summary = app.get_description();
    if (!summary.empty() && summary.back() == '.') summary.pop_back();
    out << ".\\\" The manual page of skarvel, written by the program from its own command line.\n"
        << ".TH SKARVEL 1 \"\" \"skarvel " << Roff(version) << "\" \"User Commands\"\n"
        << ".SH NAME\n" << app.get_name() << " \\- " << Roff(summary) << "\n"
        << ".SH SYNOPSIS\n";
    for (const CLI::App* command : Subcommands(app))
        out << ".B " << app.get_name() << " " << command->get_name() << "\n" << RoffUsage(*command) << "\n.br\n";
    out << ".B " << app.get_name() << "\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
        << ".SH DESCRIPTION\n" << Roff(app.get_description()) << "\n"
        << ".SH OPTIONS\n"
        << "These come before the subcommand.\n";
    RoffOptions(out, app);
    out << ".SH COMMANDS\n";
    for (const CLI::App* command : Subcommands(app)) {
        out << ".SS \"" << app.get_name() << " " << command->get_name() << "\"\n"
            << Roff(command->get_description()) << "\n";
        RoffOptions(out, *command);
        // A subcommand's own footer; the program's, which every help shows, comes once at the end.
        if (const std::string footer = command->get_footer(); !footer.empty() && footer != app.get_footer()) {
            // CLI11 copies the parent's footer into a subcommand as it is added, so a footer equal
            // to the program's is taken for an inherited one.
            RoffParagraphs(out, footer);
        }
    }
    std::vector<const CLI::Option*> withEnvironment;
    for (const CLI::Option* option : Shown(app, false))
        if (!option->get_envname().empty()) withEnvironment.push_back(option);
    if (!withEnvironment.empty()) {
        out << ".SH ENVIRONMENT\n";
        for (const CLI::Option* option : withEnvironment)
            out << ".TP\n.B " << option->get_envname() << "\nas " << RoffOptionName(Names(*option).back()) << ": "
                << Roff(option->get_description()) << "\n";
    }
    if (!app.get_footer().empty()) {
        out << ".SH NOTES\n";
        RoffParagraphs(out, app.get_footer());
    }
    return out.str();
}

// The app must live through the parse, because the callback holds a reference to it; version is
// copied. The empty group hides the option from the help and from both generated texts. It is
// acted on as soon as it is parsed, before CLI11 checks for required options and subcommands, so
// "skarvel --generate man" works by itself.
void AddGenerateOption(CLI::App& app, const std::string& version) {
    app.add_option_function<std::string>(
           "--generate",
           [&app, version](const std::string& what) {
               // The membership check has already refused other values, so what is not "man" is
               // "bash-completion".
               const std::string text = what == "man" ? ManPage(app, version) : BashCompletion(app);
               std::fwrite(text.data(), 1, text.size(), stdout);
               // A full disk may show up only when the buffer is flushed, and ferror catches a
               // write that failed earlier; either one makes the exit status a failure. exit does
               // not return, so the rest of the parse and the run never happen.
               std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : EXIT_FAILURE);
           },
           "write the bash completion script or the manual page on stdout")
        ->check(CLI::IsMember({"bash-completion", "man"}))
        ->trigger_on_parse()
        ->group("");
}

}  // namespace skarvel::host
