/*
 * Reads one command text into its host command and arguments, or says in words why it cannot. The
 * two capital letters are looked up in the host command set, what follows is split into quoted
 * texts and plain numbers, and these are then held against the forms the command allows. The first
 * step that fails ends the reading, so one error is reported at a time. Nothing is kept between
 * calls.
 */
#include "kit/command_reader.h"

#include "kit/numbers.h"

namespace vorn::kit {

namespace {

// A number in plain signed decimal: a whole number with no leading zeros and
// no "-0".
std::optional<std::int32_t> plainNumber(std::string_view text) {
    // The sign is taken off only for the checks on zeros: "0" and "-5" pass them, while "", "-",
    // "007" and "-0" are refused. The rest is left to wholeNumber, which gets the text with its
    // sign.
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0') ||
        (digits == "0" && text.front() == '-')) {
        return std::nullopt;
    }
    return wholeNumber<std::int32_t>(text);
}

// The words of a quote inside the quoted text of the last of `arguments`,
// which ended that argument where the panel meant it to go on.
std::string quoteInside(const std::vector<CommandArgument>& arguments) {
    return "a quote inside quoted argument " + std::to_string(arguments.size()) +
           " ends it after '" + arguments.back().text +
           "' (a quoted text cannot hold a quote: the host's language has no escape for one)";
}

// Whether what follows the last of `arguments` shows it was ended by a
// quote of its text: no blank after its closing quote, or a word with a
// quote after the blank.
bool endedByItsOwnQuote(const std::vector<CommandArgument>& arguments, std::string_view rest) {
    // `rest` begins just after a closing quote. For 'it's' it is s' with no blank, so the middle
    // quote ended the text; for 'a' b' the next word b' holds a quote without starting with one. A
    // word that starts with a quote is a new argument.
    if (arguments.empty() || !arguments.back().quoted || rest.empty()) {
        return false;
    }
    if (rest.front() != ' ') {
        return true;
    }
    const std::string_view word = rest.substr(1, rest.find(' ', 1) - 1);
    return !word.empty() && word.front() != '\'' && word.find('\'') != std::string_view::npos;
}

// At each turn of the loop `rest` begins just after the command letters or the argument before. On
// failure `arguments` may already hold those read so far.
bool splitArguments(std::string_view rest, std::vector<CommandArgument>& arguments,
                    std::string& error) {
    while (!rest.empty()) {
        // Goes first, as the checks below would refuse the same text without naming the quote as
        // the cause.
        if (endedByItsOwnQuote(arguments, rest)) {
            error = quoteInside(arguments);
            return false;
        }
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
            // For 'ab' the closing quote is at 3: the text is the 2 characters from 1, and 4
            // characters are taken off. Two quotes side by side give an empty text.
            argument.text = std::string(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
        } else {
            const std::string_view word = rest.substr(0, rest.find(' '));
            // Reached by a second blank in a row, or by a blank at the very end of the text.
            if (word.empty()) {
                error = "arguments must be separated by one space";
                return false;
            }
            const std::optional<std::int32_t> value = plainNumber(word);
            if (!value) {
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

// Whether the arguments fit the forms of `command`; `error` says how not.
bool fitForms(const HostCommand& command, const std::vector<CommandArgument>& arguments,
              std::string& error) {
    const std::string name = command.name;
    const std::size_t required = requiredArguments(command);
    const std::size_t most = mostArguments(command);
    if (arguments.size() < required || arguments.size() > most) {
        error = name + " takes " + std::to_string(required) +
                (required == most ? "" : " or " + std::to_string(most)) + " arguments, not " +
                std::to_string(arguments.size());
        return false;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const bool wantsText = takesText(command, i);
        // Quoting alone decides the kind, so '5' in quotes is a text and does not fit where a
        // number is wanted.
        if (arguments[i].quoted != wantsText) {
            error = "argument " + std::to_string(i + 1) + " of " + name + " must be " +
                    (wantsText ? "a quoted text" : "a number");
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<SentCommand> readCommand(std::string_view text, ReadError& error) {
    error = ReadError{};
    // The third character must be a blank or missing, so that a longer word is not taken for the
    // command its first two letters name.
    const bool twoCapitals = text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' &&
                             text[1] >= 'A' && text[1] <= 'Z' &&
                             (text.size() == 2 || text[2] == ' ');
    if (!twoCapitals) {
        error = ReadError{"not a command of two capital letters", true};
        return std::nullopt;
    }
    SentCommand sent;
    sent.command = hostCommandOf(text);
    if (sent.command == nullptr) {
        error = ReadError{"no command " + std::string(text.substr(0, 2)), true};
        return std::nullopt;
    }
    if (!splitArguments(text.substr(2), sent.arguments, error.what) ||
        !fitForms(*sent.command, sent.arguments, error.what)) {
        return std::nullopt;
    }
    return sent;
}

}  // namespace vorn::kit
