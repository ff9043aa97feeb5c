#include <charconv>

#include "text_memory.h"

namespace vorn {

unsigned int formatNumber(int value, int base, char* out) noexcept {
    const unsigned int radix = (base >= 2 && base <= 36) ? static_cast<unsigned int>(base) : 10u;
    if (radix == 10u) {
        // The common case, two digits at a time.
        return static_cast<unsigned int>(std::to_chars(out, out + kMaxNumberDigits, value).ptr -
                                         out);
    }
    // The magnitude in unsigned arithmetic, so INT_MIN needs no negation.
    unsigned int magnitude =
        value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    char reversed[32];
    unsigned int count = 0;
    do {
        const unsigned int digit = magnitude % radix;
        reversed[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
        magnitude /= radix;
    } while (magnitude != 0);
    unsigned int length = 0;
    if (value < 0) {
        out[length++] = '-';
    }
    while (count > 0) {
        out[length++] = reversed[--count];
    }
    return length;
}

}  // namespace vorn
