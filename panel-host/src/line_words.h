// Reading the lines of the files an engineer writes by hand (facility files
// and scripts): words, quoted texts, comments and numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::panelhost {

struct LineWords {
    std::vector<std::string> words;
    std::string error;  // empty when the line was read
};

// Splits a line into words. Words stand between spaces, tabs or carriage
// returns; a text between double quotes is one word, spaces and all, and may
// be empty (""). A '#' that begins a word outside quotes starts a comment that
// runs to the end of the line. A double quote cannot stand inside a word, a
// quoted text must end its word, and a line may hold any number of words.
LineWords splitLine(std::string_view line);

// `text` as a signed 32-bit number: an optional '-' and decimal digits,
// nothing else, within range.
std::optional<std::int32_t> parseNumber(std::string_view text);

// `text` without the spaces, tabs and carriage returns at either end.
std::string_view trimmed(std::string_view text);

}  // namespace vorn::panelhost
