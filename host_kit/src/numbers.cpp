/*
 * Words the refusal of text that is no whole number in a given range, and reads single hexadecimal
 * digits of either case.
 */
#include "kit/numbers.h"

#include "kit/shown_text.h"

namespace vorn::kit {

std::string notAWholeNumber(std::string_view name, std::string_view text, const std::string& least,
                            const std::string& most) {
    // Without a name the message starts at the quoted text, with no stray space.
    std::string what = name.empty() ? std::string() : std::string(name) + " ";
    return what + briefQuoted(text) + " is not a whole number from " + least + " to " + most;
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

}  // namespace vorn::kit
