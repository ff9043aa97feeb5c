// vorn_string: the exported primitives behind the inline operations of
// vorn_string.h. None of them throws; each reports a failed allocation by
// returning false and leaves its object as it was.
#include <climits>
#include <cstring>

#include "text_memory.h"
#include "vorn_string.h"

namespace {

bool isAsciiSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// A placeholder at text[i]: '%' and one or two digits naming 1 to 99. Gives
// the number and the placeholder's width, or 0 when text[i] starts none.
int placeholderAt(const char* text, unsigned int length, unsigned int i,
                  unsigned int& width) noexcept {
    if (text[i] != '%' || i + 1 >= length || !isDigit(text[i + 1])) {
        return 0;
    }
    int number = text[i + 1] - '0';
    width = 2;
    if (i + 2 < length && isDigit(text[i + 2])) {
        number = number * 10 + (text[i + 2] - '0');
        width = 3;
    }
    return number;
}

}  // namespace

vorn_string::~vorn_string() {
    if (data_ != small_) {
        vorn::releaseText(data_);
    }
}

int vorn_string::toInt() const noexcept {
    const char* p = data_;
    while (isAsciiSpace(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (!isDigit(*p)) {
        return 0;
    }
    // The magnitude stays within 2^31, so it never overflows.
    const unsigned int limit = negative ? 2147483648u : 2147483647u;
    unsigned int magnitude = 0;
    for (; isDigit(*p); ++p) {
        const unsigned int digit = static_cast<unsigned int>(*p - '0');
        if (magnitude > (limit - digit) / 10u) {
            return 0;
        }
        magnitude = magnitude * 10u + digit;
    }
    while (isAsciiSpace(*p)) {
        ++p;
    }
    if (*p != '\0') {
        return 0;
    }
    if (!negative) {
        return static_cast<int>(magnitude);
    }
    return magnitude == 2147483648u ? INT_MIN : -static_cast<int>(magnitude);
}

vorn_string::operator int() const noexcept {
    return toInt();
}

bool vorn_string::assign(const char* text, unsigned int length) noexcept {
    if (length > kMaxLength) {
        return false;
    }
    if (length <= capacity_) {
        // memmove: the text may lie inside this object's own characters.
        if (length > 0) {
            std::memmove(data_, text, length);
        }
        data_[length] = '\0';
        length_ = length;
        return true;
    }
    char* block = vorn::allocateText(length);
    if (block == nullptr) {
        return false;
    }
    std::memcpy(block, text, length);
    block[length] = '\0';
    if (data_ != small_) {
        vorn::releaseText(data_);
    }
    data_ = block;
    capacity_ = length;
    length_ = length;
    return true;
}

bool vorn_string::append(const char* text, unsigned int length) noexcept {
    if (length > kMaxLength - length_) {
        return false;
    }
    const unsigned int total = length_ + length;
    if (total <= capacity_) {
        if (length > 0) {
            std::memmove(data_ + length_, text, length);
        }
        data_[total] = '\0';
        length_ = total;
        return true;
    }
    // Grow geometrically, so that repeated appends stay linear.
    unsigned int capacity = capacity_ > kMaxLength / 2 ? kMaxLength : capacity_ * 2;
    if (capacity < total) {
        capacity = total;
    }
    char* block = vorn::allocateText(capacity);
    if (block == nullptr) {
        return false;
    }
    // Both copies are taken before the old block goes: `text` may lie in it.
    std::memcpy(block, data_, length_);
    if (length > 0) {
        std::memcpy(block + length_, text, length);
    }
    block[total] = '\0';
    if (data_ != small_) {
        vorn::releaseText(data_);
    }
    data_ = block;
    capacity_ = capacity;
    length_ = total;
    return true;
}

bool vorn_string::resize(unsigned int length) noexcept {
    if (length > kMaxLength) {
        return false;
    }
    if (length > capacity_) {
        char* block = vorn::allocateText(length);
        if (block == nullptr) {
            return false;
        }
        std::memcpy(block, data_, length_);
        if (data_ != small_) {
            vorn::releaseText(data_);
        }
        data_ = block;
        capacity_ = length;
    }
    data_[length] = '\0';
    length_ = length;
    return true;
}

bool vorn_string::assignJoined(const char* left, unsigned int leftLength, const char* right,
                               unsigned int rightLength) noexcept {
    if (leftLength > kMaxLength || rightLength > kMaxLength - leftLength) {
        return false;
    }
    // Built aside and swapped in, since either part may be this text.
    vorn_string joined;
    if (!joined.resize(leftLength + rightLength)) {
        return false;
    }
    if (leftLength > 0) {
        std::memcpy(joined.data_, left, leftLength);
    }
    if (rightLength > 0) {
        std::memcpy(joined.data_ + leftLength, right, rightLength);
    }
    swapWith(joined);
    return true;
}

bool vorn_string::assignNumber(int value, char fill, unsigned int width, int base) noexcept {
    char digits[vorn::kMaxNumberDigits];
    const unsigned int count = vorn::formatNumber(value, base, digits);
    const unsigned int total = width > count ? width : count;
    vorn_string number;
    if (!number.resize(total)) {
        return false;
    }
    const unsigned int padding = total - count;
    std::memset(number.data_, fill == '\0' ? ' ' : fill, padding);
    std::memcpy(number.data_ + padding, digits, count);
    swapWith(number);
    return true;
}

bool vorn_string::assignArg(const vorn_string& format, const char* text,
                            unsigned int length) noexcept {
    const char* f = format.data_;
    const unsigned int n = format.length_;
    int lowest = 0;
    for (unsigned int i = 0; i < n; ++i) {
        unsigned int width = 0;
        const int number = placeholderAt(f, n, i, width);
        if (number > 0 && (lowest == 0 || number < lowest)) {
            lowest = number;
        }
    }
    if (lowest == 0) {
        return assign(f, n);
    }
    // First the size of the result, then the result itself.
    unsigned long long total = 0;
    for (unsigned int i = 0; i < n;) {
        unsigned int width = 0;
        if (placeholderAt(f, n, i, width) == lowest) {
            total += length;
            i += width;
        } else {
            ++total;
            ++i;
        }
    }
    if (total > kMaxLength) {
        return false;
    }
    vorn_string result;
    if (!result.resize(static_cast<unsigned int>(total))) {
        return false;
    }
    char* out = result.data_;
    for (unsigned int i = 0; i < n;) {
        unsigned int width = 0;
        if (placeholderAt(f, n, i, width) == lowest) {
            if (length > 0) {
                std::memcpy(out, text, length);
            }
            out += length;
            i += width;
        } else {
            *out++ = f[i++];
        }
    }
    swapWith(result);
    return true;
}

void vorn_string::swapWith(vorn_string& other) noexcept {
    if (this == &other) {
        return;
    }
    const bool thisSmall = data_ == small_;
    const bool otherSmall = other.data_ == other.small_;
    if (thisSmall && otherSmall) {
        char held[kSmallCapacity + 1];
        std::memcpy(held, small_, length_ + 1);
        std::memcpy(small_, other.small_, other.length_ + 1);
        std::memcpy(other.small_, held, length_ + 1);
    } else if (thisSmall) {
        std::memcpy(other.small_, small_, length_ + 1);
        data_ = other.data_;
        other.data_ = other.small_;
    } else if (otherSmall) {
        std::memcpy(small_, other.small_, other.length_ + 1);
        other.data_ = data_;
        data_ = small_;
    } else {
        char* held = data_;
        data_ = other.data_;
        other.data_ = held;
    }
    const unsigned int heldLength = length_;
    length_ = other.length_;
    other.length_ = heldLength;
    const unsigned int heldCapacity = capacity_;
    capacity_ = other.capacity_;
    other.capacity_ = heldCapacity;
}

bool operator==(const vorn_string& text, const char* other) noexcept {
    const char* mine = text;
    if (other == nullptr) {
        return mine[0] == '\0';
    }
    // Most comparisons choose between names that differ in their first
    // character: those end here, without a call.
    if (mine[0] != other[0]) {
        return false;
    }
    return mine[0] == '\0' || std::strcmp(mine + 1, other + 1) == 0;
}

bool operator==(const vorn_string& text, int number) noexcept {
    // The text is compared with the number's digits from the last one back,
    // so no text is written: a sign only for a negative number, no leading
    // zero, and nothing before or after.
    const char* const characters = text;
    const unsigned int length = text.length();
    if (number >= 0 && number <= 9) {
        // Panel numbers, mostly: one digit and nothing else.
        return length == 1 && characters[0] == static_cast<char>('0' + number);
    }
    const unsigned int first = number < 0 ? 1u : 0u;
    if (length <= first || (first == 1 && characters[0] != '-')) {
        return false;
    }
    unsigned int magnitude =
        number < 0 ? 0u - static_cast<unsigned int>(number) : static_cast<unsigned int>(number);
    unsigned int at = length;
    do {
        if (at == first || characters[--at] != static_cast<char>('0' + magnitude % 10u)) {
            return false;
        }
        magnitude /= 10u;
    } while (magnitude != 0);
    return at == first;
}
