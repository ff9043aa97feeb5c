/*
 * Turns one command text into a HostCommand, or into an error text that says what is wrong with
 * it. parseCommand checks the two-letter name, looks it up in kForms, has splitArguments cut the
 * rest into typed arguments, and then holds their count and kinds against the form it found.
 * Numbers go through parseNumber of line_tokens.h, with isPlainNumber narrowing what that accepts.
 * handBackOf stands apart: it looks at the name alone and does not check the rest.
 */
#include "host_command.h"

#include <array>

#include "line_tokens.h"

namespace vorn::host {

namespace {

// Each command's arguments: N a number, T a text; lower case when optional
// (optional ones stand last).
struct CommandForm {
    const char* name;
    const char* arguments;
};

constexpr std::array<CommandForm, 12> kForms{{
    {"SD", "T"},
    {"XI", "TT"},
    {"PS", "TTt"},
    {"RC", "NNNTN"},
    {"RN", "NNN"},
    {"RP", "NNN"},
    {"RR", "NNNt"},
    {"RU", "N"},
    {"TG", "TTT"},
    {"TP", "TTT"},
    {"ET", "Nn"},
    {"AS", ""},
}};

// Accepts one spelling per number: "7", "0" and "-12" pass, while "", "-", "007" and "-0" do not.
// The range is not checked here; parseNumber does that.
bool isPlainNumber(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
        return false;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return digits != "0" || text.front() != '-';
}

// Each round takes one space and then one argument off the front of `rest`, so a double space or a
// space at the end leaves an empty word and fails. On failure `arguments` keeps those read so far.
bool splitArguments(std::string_view rest, std::vector<CommandArgument>& arguments,
                    std::string& error) {
    while (!rest.empty()) {
        if (rest.front() != ' ') {
            error = "arguments must be separated by one space";
            return false;
        }
        rest.remove_prefix(1);
        CommandArgument argument;
        if (!rest.empty() && rest.front() == '\'') {
            const std::size_t close = rest.find('\'', 1);
            if (close == std::string_view::npos) {
                error = "a quoted argument is not closed";
                return false;
            }
            argument.quoted = true;
            argument.text = std::string(rest.substr(1, close - 1));
            // What follows the closing quote must be a space or the end, which the next round
            // checks. A quote cannot be escaped: 'a''b' is refused.
            rest.remove_prefix(close + 1);
        } else {
            const std::size_t end = rest.find(' ');
            const std::string_view word = rest.substr(0, end);
            if (word.empty()) {
                error = "arguments must be separated by one space";
                return false;
            }
            const std::optional<std::int32_t> value = parseNumber(word);
            if (!isPlainNumber(word) || !value) {
                error = "\"" + std::string(word) +
                        "\" is neither a quoted text nor a plain signed 32-bit number";
                return false;
            }
            argument.text = std::string(word);
            argument.number = *value;
            rest.remove_prefix(word.size());
        }
        arguments.push_back(std::move(argument));
    }
    return true;
}

}  // namespace

std::optional<HostCommand> parseCommand(std::string_view text, std::string& error, bool& unknown) {
    unknown = false;
    // Both a malformed name and one absent from kForms set `unknown`; wrong arguments leave it
    // false. The test of text[2] also ensures that splitArguments gets an empty text or one that
    // begins with a space.
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'Z' || text[1] < 'A' || text[1] > 'Z' ||
        (text.size() > 2 && text[2] != ' ')) {
        unknown = true;
        error = "not a command of two capital letters";
        return std::nullopt;
    }
    HostCommand command;
    command.name = std::string(text.substr(0, 2));
    const CommandForm* form = nullptr;
    for (const CommandForm& known : kForms) {
        if (command.name == known.name) {
            form = &known;
        }
    }
    if (form == nullptr) {
        unknown = true;
        error = "no command " + command.name;
        return std::nullopt;
    }
    if (!splitArguments(text.substr(2), command.arguments, error)) {
        return std::nullopt;
    }
    const std::string_view expected = form->arguments;
    // Capitals count as required and the form's length is the maximum: "NNNt" for RR gives 3 and
    // 4, so two arguments yield "RR takes 3 or 4 arguments, not 2".
    std::size_t required = 0;
    for (const char c : expected) {
        required += (c == 'N' || c == 'T') ? 1 : 0;
    }
    if (command.arguments.size() < required || command.arguments.size() > expected.size()) {
        error = command.name + " takes " + std::to_string(required) +
                (required == expected.size() ? "" : " or " + std::to_string(expected.size())) +
                " arguments, not " + std::to_string(command.arguments.size());
        return std::nullopt;
    }
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
        const bool wantsText = expected[i] == 'T' || expected[i] == 't';
        if (command.arguments[i].quoted != wantsText) {
            error = "argument " + std::to_string(i + 1) + " of " + command.name + " must be " +
                    (wantsText ? "a quoted text" : "a number");
            return std::nullopt;
        }
    }
    return command;
}

HandBack handBackOf(std::string_view command) {
    // Without a space, find gives npos and substr then takes the whole text as the name.
    const std::string_view name = command.substr(0, command.find(' '));
    if (name == "SD" || name == "XI" || name == "TG") {
        return HandBack::whenNotNull;
    }
    if (name == "RN") {
        return HandBack::always;
    }
    return HandBack::never;
}

}  // namespace vorn::host
