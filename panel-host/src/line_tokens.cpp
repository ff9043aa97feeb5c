/*
 * Splits a written line into words and reads numbers in text. splitLine first rewrites the line
 * into `text`, refusing what it will not pass on, then trims it, hands it to decodeVORNString and
 * copies the tokens out. A failure comes back in `error` with no words, and a blank or
 * comment-only line gives neither. parseNumber works on its own and reports failure as nullopt.
 */
#include "line_tokens.h"

#include <charconv>

#include "vorn/decode_vorn_string.h"

namespace vorn::host {

namespace {

constexpr char kQuote = '"';

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

LineWords splitLine(std::string_view line) {
    LineWords result;
    // One pass outside the tokenizer: tabs become spaces, the comment is cut
    // off, and quotes are checked, so that the tokenizer sees only lines it
    // splits the way a person reads them.
    std::string text;
    text.reserve(line.size());
    bool inQuote = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The tokenizer is given a C string, which would end at this byte and lose the words after
        // it.
        if (c == '\0') {
            result.error = "the line holds a NUL byte";
            return result;
        }
        if (c == kQuote) {
            if (!inQuote && !text.empty() && text.back() != ' ') {
                result.error = "a double quote inside a word; quote the whole word";
                return result;
            }
            if (inQuote && i + 1 < line.size() && !isBlank(line[i + 1]) && line[i + 1] != '\r') {
                result.error = "a quoted text runs into the next word; put a space after it";
                return result;
            }
            inQuote = !inQuote;
            text += c;
            continue;
        }
        // Blanks outside quotes are already spaces in `text`, so its last character tells whether
        // '#' begins a word: a#b stays whole, while "a #b" is cut to "a ".
        if (!inQuote && c == '#' && (text.empty() || text.back() == ' ')) {
            break;
        }
        text += (!inQuote && (c == '\t' || c == '\r')) ? ' ' : c;
    }
    if (inQuote) {
        result.error = "a double quote is not closed";
        return result;
    }
    const std::string_view words = trimmed(text);
    if (words.empty()) {
        return result;
    }
    const std::string input(words);
    const decodeVORNString tokens(input.c_str(), kQuote);
    if (tokens.tokenCount == decodeVORNString::MAX_TOKENS) {
        result.error = "too many words on one line (at most 31)";
        return result;
    }
    // A line that begins with a quoted text gives an empty token before it.
    const int first = input.front() == kQuote ? 1 : 0;
    for (int i = first; i < tokens.tokenCount; ++i) {
        result.words.emplace_back(tokens.tokens[i]);
    }
    return result;
}

std::optional<std::int32_t> parseNumber(std::string_view text) {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    std::int32_t value = 0;
    // from_chars skips no blanks and stops at the first character that does not fit, so "12x"
    // leaves read.ptr short of the end and fails; 2147483648 fails through read.ec. Leading zeros
    // pass: "007" gives 7.
    const std::from_chars_result read =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace vorn::host
