#include "command_line/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "command_line/commands.h"
#include "command_line/help_topics.h"
#include "command_line/mistakes.h"
#include "exit_codes.h"
#include "kit/module_file.h"
#include "process/program_command.h"
#include "text/terminal_colour.h"
#include "text/wrong_input.h"

namespace vorn::panelhost {

namespace {

// The options of `command` an engineer may type, for a suggestion.
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) {
            continue;  // hidden: between panel-host and its child processes
        }
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

bool optionLike(const std::string& word) {
    return word.size() > 1 && word.front() == '-';
}

// Why `command` did not take `word`: an unknown option or an argument too
// many; after "--" (`afterDashes`) every word is an argument.
std::string notTaken(const CLI::App& command, const std::string& word, bool afterDashes) {
    if (!optionLike(word)) {
        return unexpectedArgument(word, command.get_name());
    }
    return afterDashes ? optionAfterDashes(word, command.get_name())
                       : unknownOption(word, optionNames(command), command.get_name());
}

// Whether `word` stands after the first "--" of the command line `words`,
// where every word is an argument. CLI11 hands such words up to panel-host
// itself once the command has all its arguments.
bool afterDashes(const std::string& word, const std::vector<std::string>& words) {
    const auto dashes = std::find(words.begin(), words.end(), "--");
    return dashes != words.end() && std::find(dashes + 1, words.end(), word) != words.end();
}

// The first word CLI11 did not take, of the command line `words`: an unknown
// command or option, or an argument too many. These are told before
// anything else is wrong.
std::optional<std::string> unknownWord(const CLI::App& app, const std::vector<std::string>& words) {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    for (const std::string& word : app.remaining(false)) {
        if (word == "--") {
            continue;
        }
        if (!parsed.empty() && afterDashes(word, words)) {
            return notTaken(*parsed.front(), word, true);
        }
        return optionLike(word) ? unknownOption(word, optionNames(app), "")
                                : unknownCommand(word, commandNames(app));
    }
    for (const CLI::App* command : parsed) {
        for (const std::string& word : command->remaining(false)) {
            if (word == "--") {
                continue;
            }
            return notTaken(*command, word, afterDashes(word, words));
        }
    }
    return std::nullopt;
}

// CLI11's "--timeout: 1 required N missing": the option and what it wants.
std::optional<std::pair<std::string, std::string>> missingValueOf(std::string_view what) {
    const std::size_t colon = what.find(": ");
    constexpr std::string_view kRequired = " required ";
    constexpr std::string_view kMissing = " missing";
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    std::string_view rest = what.substr(colon + 2);
    const std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos ||
        rest.substr(digits, kRequired.size()) != kRequired || rest.size() < kMissing.size() ||
        rest.substr(rest.size() - kMissing.size()) != kMissing) {
        return std::nullopt;
    }
    rest = rest.substr(digits + kRequired.size());
    rest.remove_suffix(kMissing.size());
    if (rest.empty()) {
        return std::nullopt;
    }
    return std::make_pair(std::string(what.substr(0, colon)), std::string(rest));
}

// CLI11's "library is required": the option or positional required.
std::optional<std::string> requiredOf(std::string_view what) {
    constexpr std::string_view kIsRequired = " is required";
    if (what.size() <= kIsRequired.size() ||
        what.substr(what.size() - kIsRequired.size()) != kIsRequired) {
        return std::nullopt;
    }
    return std::string(what.substr(0, what.size() - kIsRequired.size()));
}

// Whether `command` plays two panel libraries (diff's OLD and NEW): its
// positional arguments are its libraries.
bool takesTwoLibraries(const CLI::App& command) {
    return command.get_options([](const CLI::Option* option) { return option->get_positional(); })
               .size() > 1;
}

// A mistake CLI11 found on the command line `words`, in panel-host's words.
std::string mistakeOf(const CLI::App& app, const CLI::ParseError& error,
                      const std::vector<std::string>& words) {
    if (const std::optional<std::string> unknown = unknownWord(app, words)) {
        return *unknown;
    }
    const std::string what = error.what();
    if (const auto missing = missingValueOf(what)) {
        return missingValue(missing->first, missing->second);
    }
    const std::optional<std::string> required = requiredOf(what);
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    if (required && !parsed.empty()) {
        const CLI::App& command = *parsed.front();
        const CLI::Option* option = command.get_option_no_throw(*required);
        if (option != nullptr && option->get_positional()) {
            return takesTwoLibraries(command) ? missingLibraries(command.get_name())
                                              : missingLibrary(command.get_name());
        }
        if (option != nullptr) {
            return missingOption(command.get_name(), *required, option->get_type_name());
        }
    }
    return what;
}

// Colour, in the whole process, as the --color of the command parsed says.
void chooseColourOf(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands()) {
        const CLI::Option* colour = command->get_option_no_throw("--color");
        if (colour != nullptr && colour->count() > 0) {
            chooseColour(colourChoiceNamed(colour->as<std::string>()));
        }
    }
}

// The panel library of a command, where one is named (validate --list needs
// none): a file that is there and is a panel library by its header, so that
// a file that is none is wrong input in every command, before anything else
// reads it.
std::optional<std::string> libraryMistake(const std::string& library) {
    if (library.empty()) {
        return std::nullopt;
    }
    const kit::ModuleHeader header = kit::readModuleHeader(library);
    if (header.kind == kit::FileKind::missing) {
        return noLibraryFile(library);
    }
    if (!header.problem.empty()) {
        return library + ": " + header.problem;
    }
    return std::nullopt;
}

// Runs the command that was parsed.
int runParsed(const CLI::App& app, const Commands& commands, CommandOptions& options) {
    noteProgramName(options.plumbing.program);
    if (commands.help->parsed()) {
        return printHelp(app, options.helpTopic);
    }
    std::optional<std::string> mistake;
    if (commands.run->parsed()) {
        mistake = libraryMistake(options.run.library);
        return mistake ? tellMistake(*mistake) : runCommand(options.run, options.plumbing);
    }
    if (commands.validate->parsed()) {
        if (options.validate.list) {
            return runValidate(std::move(options.validate), options.plumbing);
        }
        mistake = options.validate.library.empty() ? missingLibrary("validate")
                                                   : libraryMistake(options.validate.library);
        return mistake ? tellMistake(*mistake)
                       : runValidate(std::move(options.validate), options.plumbing);
    }
    if (commands.diff->parsed()) {
        mistake = libraryMistake(options.diff.oldLibrary);
        mistake = mistake ? mistake : libraryMistake(options.diff.newLibrary);
        return mistake ? tellMistake(*mistake) : runDiff(options.diff);
    }
#if defined(VORN_SERVE)
    if (commands.serve->parsed()) {
        mistake = libraryMistake(options.serve.library);
        return mistake ? tellMistake(*mistake) : runServe(options.serve, options.plumbing);
    }
#endif
    return tellMistake(noCommand(commandNames(app)));
}

// Parses the command line and runs the command it names.
int parseAndRun(int argc, char** argv, const std::string& version) {
    CLI::App app{
        "panel-host: runs a panel library on a simulated host and checks the plug-in "
        "contract.",
        "panel-host"};
    noteProgramName(argc > 0 ? argv[0] : "");
    CommandOptions options;
    const Commands commands = setUpCommandLine(app, options, version);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error) == 0 ? kExitPassed : kExitWrongInput;  // --help, --version
        }
        return tellMistake(mistakeOf(app, error, std::vector<std::string>(argv + 1, argv + argc)));
    }
    noteGivenOptions(commands, options);
    chooseColourOf(app);
    return runParsed(app, commands, options);
}

// Whether the command line `words` asks for --json, before any "--";
// known also when the line is wrong.
bool jsonAsked(const std::vector<std::string>& words) {
    const auto dashes = std::find(words.begin(), words.end(), "--");
    return std::find(words.begin(), dashes, "--json") != dashes;
}

}  // namespace

int runCommandLine(int argc, char** argv, const std::string& version) {
    const int code = parseAndRun(argc, argv, version);
    if (code == kExitWrongInput && !wrongInputNoted().empty() &&
        jsonAsked(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fflush(stderr);
        std::fputs(wrongInputJson(code).c_str(), stdout);
        std::fflush(stdout);
    }
    return code;
}

}  // namespace vorn::panelhost
