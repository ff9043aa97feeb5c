// The plain string library of the Visual C++ layout: every text a block of
// its characters with the NUL after them, every list an array of pointers to
// its items. It rests on the C library and the allocation functions alone,
// since no C++ library of this layout is at hand.
#include "vorn_string.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

unsigned int measure(const char* text) {
    return text == nullptr ? 0u : static_cast<unsigned int>(std::strlen(text));
}

// A block of length + 1 bytes holding `length` bytes of `text` and a NUL.
char* copyOf(const char* text, unsigned int length) {
    char* block = new char[length + 1];
    if (length > 0) {
        std::memcpy(block, text, length);
    }
    block[length] = '\0';
    return block;
}

// The length of two texts joined; one past any text's reach counts as an
// allocation that cannot be had.
unsigned int joinedLength(unsigned int left, unsigned int right) {
    if (right > UINT_MAX - 1 - left) {
        throw std::bad_alloc();
    }
    return left + right;
}

char* joined(const char* left, unsigned int leftLength, const char* right,
             unsigned int rightLength) {
    const unsigned int length = joinedLength(leftLength, rightLength);
    char* block = new char[length + 1];
    std::memcpy(block, left, leftLength);
    std::memcpy(block + leftLength, right, rightLength);
    block[length] = '\0';
    return block;
}

char* numberText(int value, char fill, unsigned int width, int base) {
    if (base < 2 || base > 36) {
        base = 10;
    }
    // Base 2 needs 32 digits, and the sign one more.
    char digits[33];
    unsigned int count = 0;
    // In unsigned arithmetic, where INT_MIN has a magnitude too and no 64-bit
    // division is needed.
    const bool negative = value < 0;
    const unsigned int magnitudeOfValue = static_cast<unsigned int>(value);
    unsigned int magnitude = negative ? 0u - magnitudeOfValue : magnitudeOfValue;
    const unsigned int radix = static_cast<unsigned int>(base);
    do {
        digits[sizeof digits - 1 - count++] =
            "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % radix];
        magnitude /= radix;
    } while (magnitude > 0);
    if (negative) {
        digits[sizeof digits - 1 - count++] = '-';
    }
    const unsigned int padding = width > count ? width - count : 0u;
    char* block = new char[joinedLength(padding, count) + 1];
    std::memset(block, fill == '\0' ? ' ' : fill, padding);
    std::memcpy(block + padding, digits + sizeof digits - count, count);
    block[padding + count] = '\0';
    return block;
}

// A block of characters made here, freed when it goes out of scope.
struct Block {
    char* bytes;
    ~Block() { delete[] bytes; }
};

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// atoi's reading, saturated at the ends of the int range.
int leadingInteger(const char* text) {
    while (isSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    // The magnitude stops at INT_MAX + 1, past which every result is an end
    // of the range.
    const unsigned int limit = static_cast<unsigned int>(INT_MAX) + 1u;
    unsigned int magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const unsigned int digit = static_cast<unsigned int>(*text - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude == limit ? INT_MIN : -static_cast<int>(magnitude);
    }
    return magnitude >= limit ? INT_MAX : static_cast<int>(magnitude);
}

// The room an array of `count` items has: the next power of two.
unsigned int roomFor(unsigned int count) {
    unsigned int room = count == 0 ? 0u : 1u;
    while (room < count) {
        room *= 2;
    }
    return room;
}

void release(vorn_string** items, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        delete items[i];
    }
    delete[] items;
}

}  // namespace

vorn_string::vorn_string() : length_(0), text_(copyOf("", 0)) {}
vorn_string::vorn_string(const char* text) : length_(measure(text)), text_(copyOf(text, length_)) {}
vorn_string::vorn_string(const vorn_string& other)
    : length_(other.length_), text_(copyOf(other.text_, other.length_)) {}
vorn_string::vorn_string(int value, char fill, unsigned int width, int base)
    : length_(0), text_(numberText(value, fill, width, base)) {
    length_ = measure(text_);
}
vorn_string::~vorn_string() {
    delete[] text_;
}

vorn_string& vorn_string::operator=(const char* text) {
    const unsigned int length = measure(text);
    char* block = copyOf(text, length);
    delete[] text_;
    text_ = block;
    length_ = length;
    return *this;
}

vorn_string& vorn_string::operator=(const vorn_string& other) {
    char* block = copyOf(other.text_, other.length_);
    delete[] text_;
    text_ = block;
    length_ = other.length_;
    return *this;
}

vorn_string vorn_string::arg(const vorn_string& text) const {
    unsigned int lowestAt = length_;
    for (unsigned int i = 0; i + 1 < length_; ++i) {
        if (text_[i] == '%' && text_[i + 1] >= '1' && text_[i + 1] <= '9' &&
            (lowestAt == length_ || text_[i + 1] < text_[lowestAt + 1])) {
            lowestAt = i;
        }
    }
    if (lowestAt == length_) {
        return *this;
    }
    // The text before the placeholder and the inserted text, then the rest
    // after the placeholder's two characters.
    const Block front{joined(text_, lowestAt, text.text_, text.length_)};
    const Block whole{
        joined(front.bytes, lowestAt + text.length_, text_ + lowestAt + 2, length_ - lowestAt - 2)};
    return vorn_string(whole.bytes);
}

vorn_string vorn_string::arg(int value, char fill, unsigned int width, int base) const {
    return arg(vorn_string(value, fill, width, base));
}

unsigned int vorn_string::length() const {
    return length_;
}

vorn_string::operator const char*() const {
    return text_;
}

int vorn_string::toInt() const {
    return leadingInteger(text_);
}

vorn_string::operator int() const {
    return toInt();
}

int vorn_string::split(char separator, vorn_string& left, vorn_string& right) const {
    unsigned int at = length_;
    for (unsigned int i = length_; separator != '\0' && i > 0; --i) {
        if (text_[i - 1] == separator) {
            at = i - 1;
            break;
        }
    }
    // Both parts are made before either is written: left or right may be
    // this text itself.
    vorn_string before;
    vorn_string after;
    if (at != length_) {
        before = *this;
        before.text_[at] = '\0';
        before.length_ = at;
        after = text_ + at + 1;
    }
    left = before;
    right = after;
    return at == length_ ? 0 : 2;
}

vorn_string& vorn_string::operator+=(const vorn_string& other) {
    char* block = joined(text_, length_, other.text_, other.length_);
    length_ += other.length_;
    delete[] text_;
    text_ = block;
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

vorn_stringlistIterator::vorn_stringlistIterator(const vorn_stringlist* list, unsigned int position)
    : position_(position), list_(list) {}

vorn_string& vorn_stringlistIterator::operator*() const {
    return *list_->items_[position_];
}

bool vorn_stringlistIterator::operator!=(const vorn_stringlistIterator& other) const {
    return list_ != other.list_ || position_ != other.position_;
}

void vorn_stringlistIterator::operator++() {
    ++position_;
}

vorn_stringlist::vorn_stringlist() : count_(0), items_(nullptr) {}

vorn_stringlist::vorn_stringlist(const vorn_stringlist& other)
    : count_(0), items_(other.count_ == 0 ? nullptr : new vorn_string*[roomFor(other.count_)]) {
    try {
        for (; count_ < other.count_; ++count_) {
            items_[count_] = new vorn_string(*other.items_[count_]);
        }
    } catch (...) {
        release(items_, count_);
        throw;
    }
}

vorn_stringlist::vorn_stringlist(const vorn_string& text, char separator)
    : count_(0), items_(nullptr) {
    const char* from = text;
    const char* const end = from + text.length();
    try {
        for (;;) {
            const void* found =
                separator == '\0' ? nullptr : std::memchr(from, separator, end - from);
            const char* at = found == nullptr ? end : static_cast<const char*>(found);
            const Block item{copyOf(from, static_cast<unsigned int>(at - from))};
            *this << vorn_string(item.bytes);
            if (at == end) {
                break;
            }
            from = at + 1;
        }
    } catch (...) {
        release(items_, count_);
        throw;
    }
}

vorn_stringlist::~vorn_stringlist() {
    release(items_, count_);
}

vorn_stringlist& vorn_stringlist::operator<<(const vorn_string& item) {
    vorn_string* copy = new vorn_string(item);
    if (count_ == roomFor(count_)) {
        vorn_string** items = nullptr;
        try {
            items = new vorn_string*[count_ == 0 ? 1u : 2u * count_];
        } catch (...) {
            delete copy;
            throw;
        }
        if (count_ > 0) {
            std::memcpy(items, items_, count_ * sizeof *items);
        }
        delete[] items_;
        items_ = items;
    }
    items_[count_++] = copy;
    return *this;
}

vorn_string vorn_stringlist::toString(char separator) {
    const char between[] = {separator, '\0'};
    vorn_string result;
    for (unsigned int i = 0; i < count_; ++i) {
        if (i > 0) {
            result += vorn_string(between);
        }
        result += *items_[i];
    }
    return result;
}

const vorn_stringlistIterator vorn_stringlist::begin() {
    return vorn_stringlistIterator(this, 0);
}

const vorn_stringlistIterator vorn_stringlist::end() {
    return vorn_stringlistIterator(this, count_);
}
