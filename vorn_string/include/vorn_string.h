// The text types of the panel system: vorn_string, vorn_stringlist and
// vorn_stringlistIterator, exported by the string library (vorn_string.dll on
// Windows, libvorn_string.so elsewhere).
//
// Texts are 8-bit and NUL-terminated; a text never holds a NUL of its own, so
// its length is the number of bytes before the terminating NUL.
//
// Memory: each object owns its characters and frees them itself. Everything
// the library allocates it also frees; nothing is handed across the boundary
// for the other side to free.
//
// Allocation failure: the library's exported operations never throw. Those
// that may allocate are defined inline below and throw std::bad_alloc in the
// caller's own module when the library reports that it could not allocate.
// (An exception thrown inside one Windows DLL cannot be caught in another when
// each carries its own copy of the unwinder.) After such a failure the object
// is unchanged, so no operation leaves a half-built text behind.
//
// Behaviour this library chooses where the text types leave it open:
// - Construction and assignment from a null pointer give the empty text.
// - toInt() and operator int(): optional ASCII white space, an optional '+'
//   or '-', one or more decimal digits, optional ASCII white space; anything
//   else, the empty text included, gives 0. A number outside the signed 32-bit
//   range gives 0 as well. "007" gives 7, " 12 " gives 12, "12a" gives 0.
// - operator==(text, int) is true only when the text is exactly the number's
//   plain decimal form: "1" equals 1; "01", " 1", "+1" and "1 " do not.
// - operator==(text, const char*) compares byte for byte; a null pointer
//   compares as the empty text.
// - split(c, left, right) divides at the first c: left is the text before it,
//   right all the text after it, further c included. Without a c, left is the
//   whole text and right is empty. The result is the position of the first c,
//   or -1 when there is none. left or right may be the text itself.
// - arg(): a placeholder is '%' followed by one or two decimal digits naming
//   1 to 99 ("%0" and "%00" are not placeholders; "%123" is "%12" then "3").
//   Every occurrence of the lowest-numbered placeholder is replaced. With no
//   placeholder left, arg() returns an unchanged copy. Inserted text is never
//   searched for placeholders by that call.
// - The number constructor and arg(int, ...) write `value` in `base` (2 to 36;
//   any other base means 10) with lower-case digits and a leading '-' for
//   negative values, padded on the left with `fill` ('\0' means a space) to at
//   least `width` characters. INT_MIN is written without overflow.
// - vorn_stringlist(text, separator): the empty text gives a list of no items;
//   any other text gives one item more than it holds separators, in order,
//   empty items included, nothing trimmed. A '\0' separator never matches, so
//   a non-empty text gives one item.
// - toString(separator): items joined with the separator between them and none
//   after the last; the empty list gives the empty text; a '\0' separator joins
//   the items with nothing between them.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "vorn_string_export.h"

class VORN_STRING_API vorn_string {
  public:
    vorn_string() noexcept : data_(small_), length_(0), capacity_(kSmallCapacity) { small_[0] = 0; }
    vorn_string(const char* text) : vorn_string() {  // NOLINT: implicit by design
        const unsigned int length = measure(text);
        if (length <= kSmallCapacity) {
            // Most texts fit inside the object: copied here, with no call
            // into the library (the NUL comes along), as two words that may
            // overlap.
            const unsigned int size = length + 1;
            if (size >= 16) {
                std::memcpy(small_, text, 16);
                std::memcpy(small_ + size - 8, text + size - 8, 8);
            } else if (size >= 8) {
                std::memcpy(small_, text, 8);
                std::memcpy(small_ + size - 8, text + size - 8, 8);
            } else if (size >= 4) {
                std::memcpy(small_, text, 4);
                std::memcpy(small_ + size - 4, text + size - 4, 4);
            } else if (size >= 2) {
                std::memcpy(small_, text, 2);
                small_[size - 1] = '\0';
            }
            length_ = length;
        } else if (!assign(text, length)) {
            failedToAllocate();
        }
    }
    vorn_string(const vorn_string& other) : vorn_string() {
        if (other.length_ <= kSmallCapacity) {
            std::memcpy(small_, other.data_, other.length_ + 1);
            length_ = other.length_;
        } else if (!assign(other.data_, other.length_)) {
            failedToAllocate();
        }
    }
    // The number's text; see the header notes for fill, width and base.
    vorn_string(int value, char fill, unsigned int width, int base) : vorn_string() {
        if (!assignNumber(value, fill, width, base)) {
            failedToAllocate();
        }
    }
    virtual ~vorn_string();

    vorn_string& operator=(const char* text) {
        if (!put(text, measure(text))) {
            failedToAllocate();
        }
        return *this;
    }
    vorn_string& operator=(const vorn_string& other) {
        if (!put(other.data_, other.length_)) {
            failedToAllocate();
        }
        return *this;
    }

    // A new text with the lowest-numbered placeholder replaced by `text`.
    vorn_string arg(const vorn_string& text) const {
        vorn_string result;
        if (!result.assignArg(*this, text.data_, text.length_)) {
            failedToAllocate();
        }
        return result;
    }
    // The same with the number's text (fill, width and base as for the number
    // constructor).
    vorn_string arg(int value, char fill, unsigned int width, int base) const {
        const vorn_string number(value, fill, width, base);
        return arg(number);
    }

    unsigned int length() const noexcept { return length_; }
    // The NUL-terminated text, never null; valid while this object lives and
    // is not changed.
    operator const char*() const noexcept { return data_; }
    int toInt() const noexcept;
    operator int() const noexcept;

    int split(char separator, vorn_string& left, vorn_string& right) const {
        const void* found =
            separator == '\0' || length_ == 0 ? nullptr : std::memchr(data_, separator, length_);
        const int at =
            found == nullptr ? -1 : static_cast<int>(static_cast<const char*>(found) - data_);
        const unsigned int leftLength = at < 0 ? length_ : static_cast<unsigned int>(at);
        const unsigned int rightLength = at < 0 ? 0u : length_ - leftLength - 1;
        if (&left != this && &right != this && leftLength <= left.capacity_ &&
            rightLength <= right.capacity_) {
            // Both parts fit where they go, so nothing can fail: written in
            // place (left first, so a left that is also right ends as right).
            left.put(data_, leftLength);
            right.put(at < 0 ? data_ : data_ + at + 1, rightLength);
            return at;
        }
        // Build both parts before writing either, as left or right may be *this.
        vorn_string before;
        vorn_string after;
        if (!before.assign(data_, leftLength) ||
            (at >= 0 && !after.assign(data_ + at + 1, length_ - leftLength - 1))) {
            failedToAllocate();
        }
        left.swapWith(before);
        right.swapWith(after);
        return at;
    }

    vorn_string& operator+=(const vorn_string& other) {
        if (!append(other.data_, other.length_)) {
            failedToAllocate();
        }
        return *this;
    }

    friend const vorn_string operator+(const vorn_string& left, const vorn_string& right) {
        vorn_string result;
        if (!result.assignJoined(left.data_, left.length_, right.data_, right.length_)) {
            failedToAllocate();
        }
        return result;
    }
    friend const vorn_string operator+(const vorn_string& left, const char* right) {
        vorn_string result;
        if (!result.assignJoined(left.data_, left.length_, right, measure(right))) {
            failedToAllocate();
        }
        return result;
    }
    friend const vorn_string operator+(const char* left, const vorn_string& right) {
        vorn_string result;
        if (!result.assignJoined(left, measure(left), right.data_, right.length_)) {
            failedToAllocate();
        }
        return result;
    }

  private:
    friend class vorn_stringlist;

    // Texts of up to this many bytes live inside the object, with no
    // allocation; most panel names and command arguments fit.
    static constexpr unsigned int kSmallCapacity = 23;
    // The longest text: length + 1 bytes, and the sum of two lengths, stay
    // within an unsigned int. Longer results count as allocation failures.
    static constexpr unsigned int kMaxLength = 0x7FFFFFFFu;

    // The exported primitives. Each returns false, leaving the object as it
    // was, when it cannot allocate.
    bool assign(const char* text, unsigned int length) noexcept;
    // assign() for a text that fits the room this object already has, done
    // inline; any other text goes to assign(). memmove, as the text may lie
    // in this object's own characters.
    bool put(const char* text, unsigned int length) noexcept {
        if (length > capacity_) {
            return assign(text, length);
        }
        if (length > 0) {
            std::memmove(data_, text, length);
        }
        data_[length] = '\0';
        length_ = length;
        return true;
    }
    bool append(const char* text, unsigned int length) noexcept;
    bool assignJoined(const char* left, unsigned int leftLength, const char* right,
                      unsigned int rightLength) noexcept;
    bool assignNumber(int value, char fill, unsigned int width, int base) noexcept;
    bool assignArg(const vorn_string& format, const char* text, unsigned int length) noexcept;
    // Makes this text `length` bytes long, keeping the bytes it had up to
    // there; the bytes past them are unset until the caller writes them.
    bool resize(unsigned int length) noexcept;
    void swapWith(vorn_string& other) noexcept;
    // The length of a NUL-terminated text, 0 for null. A text too long for a
    // vorn_string is reported as an allocation failure.
    static unsigned int measure(const char* text) {
        if (text == nullptr) {
            return 0;
        }
        const std::size_t length = std::strlen(text);
        if (length > kMaxLength) {
            failedToAllocate();
        }
        return static_cast<unsigned int>(length);
    }
    [[noreturn]] static void failedToAllocate() { throw std::bad_alloc(); }

    char* data_;  // small_ or a block of capacity_ + 1 bytes that this object owns
    unsigned int length_;
    unsigned int capacity_;
    char small_[kSmallCapacity + 1];
};

VORN_STRING_API bool operator==(const vorn_string& text, const char* other) noexcept;
VORN_STRING_API bool operator==(const vorn_string& text, int number) noexcept;

class VORN_STRING_API vorn_stringlistIterator {
  public:
    explicit vorn_stringlistIterator(vorn_string* item) noexcept : item_(item) {}
    // The item; valid while the list lives and is not changed.
    vorn_string& operator*() const noexcept { return *item_; }
    bool operator!=(const vorn_stringlistIterator& other) const noexcept {
        return item_ != other.item_;
    }
    vorn_stringlistIterator& operator++() noexcept {
        ++item_;
        return *this;
    }

  private:
    vorn_string* item_;
};

class VORN_STRING_API vorn_stringlist {
  public:
    vorn_stringlist() noexcept : items_(nullptr), count_(0), capacity_(0) {}
    vorn_stringlist(const vorn_stringlist& other) : vorn_stringlist() {
        if (!assign(other)) {
            vorn_string::failedToAllocate();
        }
    }
    vorn_stringlist(const vorn_string& text, char separator) : vorn_stringlist() {
        if (!assignPieces(text, separator)) {
            vorn_string::failedToAllocate();
        }
    }
    virtual ~vorn_stringlist();
    vorn_stringlist& operator=(const vorn_stringlist& other) {
        if (!assign(other)) {
            vorn_string::failedToAllocate();
        }
        return *this;
    }

    vorn_stringlist& operator<<(const vorn_string& item) {
        if (!push(item)) {
            vorn_string::failedToAllocate();
        }
        return *this;
    }

    vorn_string toString(char separator) const {
        vorn_string result;
        if (!join(separator, result)) {
            vorn_string::failedToAllocate();
        }
        return result;
    }

    const vorn_stringlistIterator begin() const noexcept { return vorn_stringlistIterator(items_); }
    const vorn_stringlistIterator end() const noexcept {
        return vorn_stringlistIterator(items_ + count_);
    }

  private:
    // Exported primitives; false, with the list unchanged, when they cannot
    // allocate.
    bool assign(const vorn_stringlist& other) noexcept;
    bool assignPieces(const vorn_string& text, char separator) noexcept;
    bool push(const vorn_string& item) noexcept;
    bool join(char separator, vorn_string& result) const noexcept;
    bool reserve(unsigned int capacity) noexcept;
    void swapItems(vorn_stringlist& other) noexcept;
    void clear() noexcept;

    vorn_string* items_;  // count_ built items in room for capacity_; owned
    unsigned int count_;
    unsigned int capacity_;
};
