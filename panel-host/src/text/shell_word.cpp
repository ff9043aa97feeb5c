/*
 * Passes a word that needs no quoting through unchanged and quotes the rest, the empty text
 * included.
 */
#include "text/shell_word.h"

#include <cctype>
#include <string_view>

namespace vorn::panelhost {

std::string shellWord(const std::string& text) {
    constexpr std::string_view kPlain = "_./=:,+-";
    bool plain = !text.empty();
    for (const char c : text) {
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          kPlain.find(c) != std::string_view::npos);
    }
    if (plain) {
        return text;
    }
    std::string word = "'";
    for (const char c : text) {
        // No quote can stand inside single quotes, so it's becomes 'it'\''s'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

}  // namespace vorn::panelhost
