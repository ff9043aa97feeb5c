// Reading the numbers of texts, for every reader of the project: the
// arguments of the commands a panel sends, and what people write (facility
// files, scripts, command-line options, the forms of serve's page). A whole
// number is decimal digits, after a '-' where its type is signed; nothing
// else (no '+', blank, fraction or base prefix) and nothing out of range.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::kit {

// `text` as a whole number from `least` to `most`, or nullopt.
template <class Number>
std::optional<Number> wholeNumber(std::string_view text,
                                  Number least = std::numeric_limits<Number>::min(),
                                  Number most = std::numeric_limits<Number>::max()) {
    Number value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (text.empty() || read.ec != std::errc() || read.ptr != end || value < least ||
        value > most) {
        return std::nullopt;
    }
    return value;
}

// The one wording of a text that is not such a number: NAME "TEXT" is not a
// whole number from LEAST to MOST (without NAME where it is empty; the text
// as briefQuoted shows it).
std::string notAWholeNumber(std::string_view name, std::string_view text, const std::string& least,
                            const std::string& most);
template <class Number>
std::string notAWholeNumber(std::string_view name, std::string_view text, Number least,
                            Number most) {
    return notAWholeNumber(name, text, std::to_string(least), std::to_string(most));
}

// The value of a hexadecimal digit, of either case; nullopt for any other
// character.
std::optional<int> hexDigit(char c);

}  // namespace vorn::kit
