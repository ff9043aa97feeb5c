// The plain string library: every text a std::string behind the opaque
// pointer, every list a vector of them.
#include "vorn_string.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Text = std::string;
using Items = std::vector<vorn_string>;

// Valid only for a pointer that came from new Text. Every vorn_string constructor sets one, so
// text_ is never null in a built object.
Text& textOf(void* text) {
    return *static_cast<Text*>(text);
}

Items& itemsOf(void* items) {
    return *static_cast<Items*>(items);
}

// std::string may not be built from a null pointer, so null becomes the empty text here, for
// construction and assignment alike.
Text fromPointer(const char* text) {
    return text == nullptr ? Text() : Text(text);
}

Text numberText(int value, char fill, unsigned int width, int base) {
    // The digit table has 36 entries. Base 0 would divide by zero and base 1 would never shrink
    // the magnitude, so a base outside 2 to 36 is read as 10.
    if (base < 2 || base > 36) {
        base = 10;
    }
    // Widened before the sign is dropped, because -INT_MIN does not fit an int.
    long long magnitude = value;
    const bool negative = magnitude < 0;
    if (negative) {
        magnitude = -magnitude;
    }
    Text digits;
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % base]);
        magnitude /= base;
    } while (magnitude > 0);
    if (negative) {
        digits.insert(digits.begin(), '-');
    }
    // The sign counts towards the width and the fill goes in front of it: -5 with fill '0' and
    // width 4 gives "00-5". A longer number is never cut, and the test also keeps the unsigned
    // subtraction from wrapping.
    if (digits.size() < width) {
        digits.insert(digits.begin(), width - digits.size(), fill == '\0' ? ' ' : fill);
    }
    return digits;
}

// atoi's reading, saturated at the ends of the int range.
int leadingInteger(const Text& text) {
    std::size_t i = 0;
    // isspace is undefined for negative values, which a plain char above 127 may have.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at one past INT_MAX on every digit keeps the next multiplication within long
        // long, and still lets a negative number reach INT_MIN: "-99999999999" stays at 2147483648
        // and ends as -2147483648, while the positive form is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

vorn_string::vorn_string() : text_(new Text()) {}
vorn_string::vorn_string(const char* text) : text_(new Text(fromPointer(text))) {}
vorn_string::vorn_string(const vorn_string& other) : text_(new Text(textOf(other.text_))) {}
vorn_string::vorn_string(int value, char fill, unsigned int width, int base)
    : text_(new Text(numberText(value, fill, width, base))) {}
vorn_string::~vorn_string() {
    delete static_cast<Text*>(text_);
}

vorn_string& vorn_string::operator=(const char* text) {
    // The new text is copied in full before the old one is replaced, so the pointer may lead into
    // this object's own text.
    textOf(text_) = fromPointer(text);
    return *this;
}

vorn_string& vorn_string::operator=(const vorn_string& other) {
    textOf(text_) = textOf(other.text_);
    return *this;
}

vorn_string vorn_string::arg(const vorn_string& text) const {
    const Text& format = textOf(text_);
    std::size_t lowestAt = Text::npos;
    // Writing the bound as i + 1 avoids wrapping on an empty text and leaves a lone '%' at the end
    // untouched. The strict comparison of digits keeps the earliest of equal placeholders: "%2 %1
    // %1" with "a" becomes "%2 a %1".
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] == '%' && format[i + 1] >= '1' && format[i + 1] <= '9' &&
            (lowestAt == Text::npos || format[i + 1] < format[lowestAt + 1])) {
            lowestAt = i;
        }
    }
    vorn_string result(*this);
    if (lowestAt != Text::npos) {
        textOf(result.text_).replace(lowestAt, 2, textOf(text.text_));
    }
    return result;
}

vorn_string vorn_string::arg(int value, char fill, unsigned int width, int base) const {
    // The number is formatted first and then inserted as text, so both forms choose the
    // placeholder alike.
    return arg(vorn_string(value, fill, width, base));
}

unsigned int vorn_string::length() const {
    return static_cast<unsigned int>(textOf(text_).size());
}

vorn_string::operator const char*() const {
    // The pointer belongs to this object and holds only until the text is changed or destroyed.
    return textOf(text_).c_str();
}

int vorn_string::toInt() const {
    return leadingInteger(textOf(text_));
}

vorn_string::operator int() const {
    return toInt();
}

int vorn_string::split(char separator, vorn_string& left, vorn_string& right) const {
    const Text& text = textOf(text_);
    // Searching from the end makes "a=b=c" split into "a=b" and "c". Without a separator both
    // outputs are still overwritten, with empty texts.
    const std::size_t at = text.rfind(separator);
    // Both parts are made before either is written: left or right may be
    // this text itself.
    const Text before = at == Text::npos ? Text() : text.substr(0, at);
    const Text after = at == Text::npos ? Text() : text.substr(at + 1);
    textOf(left.text_) = before;
    textOf(right.text_) = after;
    return at == Text::npos ? 0 : 2;
}

vorn_string& vorn_string::operator+=(const vorn_string& other) {
    // other may be this very text, so the operand is held apart from the target while that grows.
    const Text copy = textOf(other.text_);
    textOf(text_) += copy;
    return *this;
}

const vorn_string operator+(const vorn_string& left, const vorn_string& right) {
    vorn_string result(left);
    result += right;
    return result;
}

const vorn_string operator+(const vorn_string& left, const char* right) {
    return left + vorn_string(right);
}

const vorn_string operator+(const char* left, const vorn_string& right) {
    return vorn_string(left) + right;
}

bool operator==(const vorn_string& text, const char* other) {
    return std::strcmp(text, other == nullptr ? "" : other) == 0;
}

bool operator==(const vorn_string& text, int number) {
    return text.toInt() == number;
}

vorn_stringlistIterator::vorn_stringlistIterator(void* items, unsigned int position)
    : items_(items), position_(position) {}

vorn_string& vorn_stringlistIterator::operator*() const {
    // The position is not checked, so end() must not be dereferenced. The reference goes stale
    // once an append makes the vector reallocate.
    return itemsOf(items_)[position_];
}

bool vorn_stringlistIterator::operator!=(const vorn_stringlistIterator& other) const {
    // Iterators of different lists are never equal, even at the same position.
    return items_ != other.items_ || position_ != other.position_;
}

void vorn_stringlistIterator::operator++() {
    ++position_;
}

vorn_stringlist::vorn_stringlist() : items_(new Items()) {}
vorn_stringlist::vorn_stringlist(const vorn_stringlist& other)
    : items_(new Items(itemsOf(other.items_))) {}

vorn_stringlist::vorn_stringlist(const vorn_string& text, char separator) : items_(new Items()) {
    const Text whole(text);
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = separator == '\0' ? Text::npos : whole.find(separator, from);
        // On the last piece at is npos, and substr clips the huge length to the end of the text.
        // Empty pieces are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
        itemsOf(items_).emplace_back(whole.substr(from, at - from).c_str());
        if (at == Text::npos) {
            break;
        }
        from = at + 1;
    }
}

vorn_stringlist::~vorn_stringlist() {
    delete static_cast<Items*>(items_);
}

vorn_stringlist& vorn_stringlist::operator<<(const vorn_string& item) {
    itemsOf(items_).push_back(item);
    return *this;
}

vorn_string vorn_stringlist::toString(char separator) {
    Text joined;
    const Items& items = itemsOf(items_);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes only between items, so an empty list and a list of one empty item
        // both give the empty text.
        if (i > 0) {
            joined += separator;
        }
        joined += static_cast<const char*>(items[i]);
    }
    return vorn_string(joined.c_str());
}

const vorn_stringlistIterator vorn_stringlist::begin() {
    return vorn_stringlistIterator(items_, 0);
}

const vorn_stringlistIterator vorn_stringlist::end() {
    // The size is taken now: items appended during a loop are not reached by an end taken before
    // it.
    return vorn_stringlistIterator(items_, static_cast<unsigned int>(itemsOf(items_).size()));
}
