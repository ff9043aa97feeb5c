#include "text/line_words.h"

#include "kit/numbers.h"
#include "kit/shown_text.h"

namespace vorn::panelhost {

namespace {

constexpr char kQuote = '"';

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Whether the '#' at `at` begins a word, and so a comment.
bool beginsComment(std::string_view line, std::size_t at) {
    return line[at] == '#' && (at == 0 || isBlank(line[at - 1]));
}

// The quoted text whose opening quote stands at `at`, with its escapes read:
// \" a double quote, \\ a backslash, \xNN the byte NN; any other backslash
// is itself. `at` ends after the closing quote; false when there is none.
bool readQuoted(std::string_view line, std::size_t& at, std::string& text) {
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == kQuote) {
            ++at;
            return true;
        }
        const char next = at + 1 < line.size() ? line[at + 1] : '\0';
        if (c == '\\' && (next == kQuote || next == '\\')) {
            text += next;
            ++at;
        } else if (c == '\\' && next == 'x' && at + 3 < line.size() &&
                   kit::hexDigit(line[at + 2]) && kit::hexDigit(line[at + 3])) {
            text +=
                static_cast<char>(*kit::hexDigit(line[at + 2]) * 16 + *kit::hexDigit(line[at + 3]));
            at += 3;
        } else {
            text += c;
        }
    }
    return false;
}

// `text` between double quotes with the escapes readQuoted reads back.
std::string quotedWithEscapes(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string written = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == kQuote || c == '\\') {
            written += '\\';
            written += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            written += "\\x";
            written += kHex[byte >> 4];
            written += kHex[byte & 0xf];
        } else {
            written += c;
        }
    }
    return written + "\"";
}

// The quoted word that starts at `at`; false with `error` set when it is not
// closed or runs into the next word.
bool readQuotedWord(std::string_view line, std::size_t& at, std::string& word, std::string& error) {
    if (!readQuoted(line, at, word)) {
        error = "a double quote is not closed";
        return false;
    }
    if (at < line.size() && !isBlank(line[at])) {
        error = "a quoted text runs into the next word; put a space after it";
        return false;
    }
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

std::string commentHint(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    // Quoted as a line writes it, escapes and all; a long one cut short.
    const std::string quoted =
        value.size() <= 60 ? writtenWord(value) : kit::briefQuoted(value, 60);
    return " (a '#' that begins a word starts a comment; to give it as a value, quote it: " +
           quoted + ")";
}

std::string_view withoutByteOrderMark(std::string_view line) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (line.substr(0, kMark.size()) == kMark) {
        line.remove_prefix(kMark.size());
    }
    return line;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string> LineWords::texts() const {
    std::vector<std::string> texts;
    for (const Word& word : words) {
        texts.push_back(word.text);
    }
    return texts;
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
        if (at == line.size()) {
            return result;
        }
        if (line[at] == '#') {
            const std::size_t end = line.find_first_of(" \t\r", at);
            result.commentWord = std::string(line.substr(at, end - at));
            return result;
        }
        std::string word;
        const bool quoted = line[at] == kQuote;
        const bool read = quoted ? readQuotedWord(line, at, word, result.error)
                                 : readPlain(line, at, word, result.error);
        if (!read) {
            result.words.clear();
            return result;
        }
        result.words.push_back(Word{std::move(word), quoted});
    }
}

namespace {

// The quoted text that opens at rest[0]; `result.error` says what is wrong.
void readQuotedText(std::string_view rest, LineText& result) {
    std::size_t at = 0;
    if (!readQuoted(rest, at, result.text)) {
        result.error = "a double quote is not closed";
        return;
    }
    const std::string_view after = trimmed(rest.substr(at));
    if (!after.empty() && after.front() != '#') {
        result.error = "a quoted text runs on after its closing quote";
    }
    result.present = true;
}

}  // namespace

LineText readText(std::string_view rest) {
    LineText result;
    rest = trimmed(rest);
    if (!rest.empty() && rest.front() == kQuote) {
        readQuotedText(rest, result);
    } else {
        std::size_t end = 0;
        while (end < rest.size() && !beginsComment(rest, end)) {
            ++end;
        }
        result.cutAtComment = end < rest.size() && end > 0;
        result.text = std::string(trimmed(rest.substr(0, end)));
        result.present = !result.text.empty();
    }
    if (result.error.empty() && result.text.find('\0') != std::string::npos) {
        result.error = "a text cannot hold a NUL byte";
    }
    if (!result.error.empty()) {
        result.text.clear();
        result.present = false;
    }
    return result;
}

std::string writtenText(std::string_view text) {
    bool plain =
        !text.empty() && text.front() != kQuote && !isBlank(text.front()) && !isBlank(text.back());
    for (std::size_t at = 0; plain && at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        plain = byte >= 0x20 && byte != 0x7f && !beginsComment(text, at);
    }
    return plain ? std::string(text) : quotedWithEscapes(text);
}

std::string writtenWord(std::string_view text) {
    bool plain = !text.empty() && text.front() != '#';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        plain = plain && byte > 0x20 && byte < 0x7f && c != kQuote;
    }
    return plain ? std::string(text) : quotedWithEscapes(text);
}

}  // namespace vorn::panelhost
