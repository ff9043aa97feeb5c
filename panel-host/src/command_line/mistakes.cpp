/*
 * Puts each mistake on the command line into one sentence for the user. The functions that return
 * a string only build the text, from words, options and command names their callers found, and
 * most point to the help that applies. tellMistake is the way out: it prints the sentence, notes
 * it for the JSON answer and gives the exit code to return.
 */
#include "command_line/mistakes.h"

#include <cstdio>

#include "exit_codes.h"
#include "kit/shown_text.h"
#include "text/nearest_word.h"
#include "text/wrong_input.h"

namespace vorn::panelhost {

namespace {

std::string quoted(std::string_view word) {
    return kit::briefQuoted(word, 60);
}

// Puts ", " before each word but the first: "run" and "diff" give "run, diff", and an empty list
// gives an empty text.
std::string listed(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

// The command's help, as the command line gives it.
std::string helpOf(const std::string& command) {
    // The command is empty when an unknown option stood where no command had taken it, so the
    // general help is named.
    return command.empty() ? "panel-host help" : "panel-host help " + command;
}

}  // namespace

std::string unknownCommand(std::string_view word, const std::vector<std::string>& commands) {
    return "unknown command " + quoted(word) +
           didYouMean(word, commands, "; the commands are " + listed(commands));
}

// Reached after a parse without errors, since setUpCommandLine lets CLI11 accept a line with no
// command.
std::string noCommand(const std::vector<std::string>& commands) {
    return "a command is needed; the commands are " + listed(commands) + " (panel-host help)";
}

std::string unknownTopic(std::string_view word, const std::vector<std::string>& topics) {
    return "no help on " + quoted(word) +
           didYouMean(word, topics, "; the topics are " + listed(topics));
}

std::string unknownOption(std::string_view word, const std::vector<std::string>& options,
                          const std::string& command) {
    // An option given with its value: "--name=value".
    const std::string_view name = word.substr(0, word.find('='));
    // The value is cut off first, so "--sed=5" is compared as "--sed"; without a '=' the whole
    // word is kept. The names in `options` carry their dashes too.
    return "unknown option " + quoted(name) +
           didYouMean(name, options, "; " + helpOf(command) + " lists the options");
}

std::string unexpectedArgument(std::string_view word, const std::string& command) {
    return "unexpected argument " + quoted(word) + " to " + command + "; " + helpOf(command) +
           " shows what it takes";
}

std::string optionAfterDashes(std::string_view word, const std::string& command) {
    return "unexpected argument " + quoted(word) + " to " + command +
           ": options after \"--\" are not read as options; give them before it";
}

// With "--timeout" and "N" this reads "--timeout needs a value: --timeout N".
std::string missingValue(const std::string& option, const std::string& form) {
    return option + " needs a value: " + option + " " + form;
}

std::string missingLibrary(const std::string& command) {
    return command + " needs a panel library: panel-host " + command + " LIBRARY (" +
           helpOf(command) + ")";
}

// The same sentence serves whether one library or both were left out.
std::string missingLibraries(const std::string& command) {
    return command + " needs two panel libraries: panel-host " + command + " OLD NEW (" +
           helpOf(command) + ")";
}

std::string missingOption(const std::string& command, const std::string& option,
                          const std::string& form) {
    return command + " needs " + option + " " + form + " (" + helpOf(command) + ")";
}

std::string noLibraryFile(const std::string& path) {
    return path + ": the panel library does not exist";
}

// Both the note and the exit code matter to runCommandLine: it prints the JSON for --json only
// when the code is kExitWrongInput and a message was noted.
int tellMistake(const std::string& message) {
    std::fprintf(stderr, "panel-host: %s\n", message.c_str());
    noteWrongInput(message);
    return kExitWrongInput;
}

}  // namespace vorn::panelhost
