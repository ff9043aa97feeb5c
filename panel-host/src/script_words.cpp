/*
 * Turns a text of any bytes into one word of a script line, and splits such a line back into its
 * words. The writer quotes a text whenever the reader would otherwise split it, drop it, take it
 * for a comment or refuse it. The reader walks the line with one index, which readQuoted() moves
 * past each quoted word, and stops at the first error.
 */
#include "script_words.h"

namespace vorn::panelhost {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isPlain(unsigned char byte) {
    return byte > 0x20 && byte < 0x7f && byte != '"' && byte != '\\';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The quoted word that starts at `at` (its opening quote); `at` ends after it.
bool readQuoted(std::string_view line, std::size_t& at, std::string& word, std::string& error) {
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            // Only a blank or the end of the line may follow the closing quote, so "a"b is an
            // error and not two words.
            if (at < line.size() && !isBlank(line[at])) {
                error = "a quoted text runs into the next word; put a space after it";
                return false;
            }
            return true;
        }
        if (c != '\\') {
            word += c;
            continue;
        }
        // The size checks keep the look ahead inside the line. For \x41 the digits give 4 * 16 + 1
        // = 65, the letter A; `at` moves on by 3 to the last digit, and the loop steps past it.
        if (at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) {
            word += line[++at];
        } else if (at + 3 < line.size() && line[at + 1] == 'x' && hexValue(line[at + 2]) >= 0 &&
                   hexValue(line[at + 3]) >= 0) {
            word += static_cast<char>(hexValue(line[at + 2]) * 16 + hexValue(line[at + 3]));
            at += 3;
        } else {
            error = "a backslash in a quoted text stands before \", \\ or xNN";
            return false;
        }
    }
    error = "a double quote is not closed";
    return false;
}

}  // namespace

std::string scriptWord(std::string_view text) {
    // An empty text would leave no word at all and a leading '#' would start a comment, so both
    // are quoted. A '#' further on needs no quotes: a#b stays as it is.
    bool plain = !text.empty() && text.front() != '#';
    for (const char c : text) {
        plain = plain && isPlain(static_cast<unsigned char>(c));
    }
    if (plain) {
        return std::string(text);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string word = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            word += '\\';
            word += c;
        } else if (byte < 0x20 || byte > 0x7e) {
            word += "\\x";
            word += kHex[byte >> 4];
            word += kHex[byte & 0xf];
        } else {
            word += c;
        }
    }
    return word + "\"";
}

bool readScriptWords(std::string_view line, std::vector<ScriptWord>& words, std::string& error) {
    words.clear();
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        if (at == line.size() || line[at] == '#') {
            return true;
        }
        ScriptWord word;
        if (line[at] == '"') {
            word.quoted = true;
            if (!readQuoted(line, at, word.text, error)) {
                return false;
            }
        } else {
            // Outside quotes a backslash is an ordinary character, and so is a '#' after the
            // first.
            for (; at < line.size() && !isBlank(line[at]); ++at) {
                if (line[at] == '"') {
                    error = "a double quote inside a word; quote the whole word";
                    return false;
                }
                word.text += line[at];
            }
        }
        words.push_back(std::move(word));
    }
}

}  // namespace vorn::panelhost
