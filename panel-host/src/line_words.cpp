#include "line_words.h"

#include "kit/command_reader.h"

namespace vorn::panelhost {

namespace {

constexpr char kQuote = '"';

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The quoted word that starts at `at` (the opening quote); false with
// `error` set when it is not closed or runs into the next word.
bool readQuoted(std::string_view line, std::size_t& at, std::string& word, std::string& error) {
    const std::size_t close = line.find(kQuote, at + 1);
    if (close == std::string_view::npos) {
        error = "a double quote is not closed";
        return false;
    }
    if (close + 1 < line.size() && !isBlank(line[close + 1])) {
        error = "a quoted text runs into the next word; put a space after it";
        return false;
    }
    word = std::string(line.substr(at + 1, close - at - 1));
    at = close + 1;
    return true;
}

// The plain word that starts at `at`; false with `error` set when a double
// quote stands inside it.
bool readPlain(std::string_view line, std::size_t& at, std::string& word, std::string& error) {
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) {
        if (line[at] == kQuote) {
            error = "a double quote inside a word; quote the whole word";
            return false;
        }
        ++at;
    }
    word = std::string(line.substr(start, at - start));
    return true;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

LineWords splitLine(std::string_view line) {
    LineWords result;
    if (line.find('\0') != std::string_view::npos) {
        result.error = "the line holds a NUL byte";
        return result;
    }
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        if (at == line.size() || line[at] == '#') {
            return result;
        }
        std::string word;
        const bool read = line[at] == kQuote ? readQuoted(line, at, word, result.error)
                                             : readPlain(line, at, word, result.error);
        if (!read) {
            result.words.clear();
            return result;
        }
        result.words.push_back(std::move(word));
    }
}

std::optional<std::int32_t> parseNumber(std::string_view text) {
    return kit::wholeNumber(text);
}

}  // namespace vorn::panelhost
