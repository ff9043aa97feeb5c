#include "command_text.h"

#include <charconv>
#include <cstring>

namespace vorn {

namespace {
constexpr char kQuote = '\'';
}  // namespace

CommandText::CommandText(const char (&name)[3]) noexcept
    : data_(inline_), length_(2), capacity_(kInlineCapacity - 1) {
    inline_[0] = name[0];
    inline_[1] = name[1];
    inline_[2] = '\0';
}

CommandText::CommandText(CommandText&& other) noexcept
    : data_(inline_),
      length_(other.length_),
      capacity_(other.capacity_),
      heap_(std::move(other.heap_)) {
    if (heap_) {
        data_ = heap_.get();
    } else {
        std::memcpy(inline_, other.inline_, length_ + 1);
    }
    other.data_ = other.inline_;
    other.length_ = 0;
    other.capacity_ = kInlineCapacity - 1;
    other.inline_[0] = '\0';
}

char* CommandText::room(std::size_t more) {
    if (more > capacity_ - length_) {
        std::size_t capacity = capacity_ * 2;
        if (capacity < length_ + more) {
            capacity = length_ + more;
        }
        std::unique_ptr<char[]> grown(new char[capacity + 1]);
        std::memcpy(grown.get(), data_, length_ + 1);
        heap_ = std::move(grown);
        data_ = heap_.get();
        capacity_ = capacity;
    }
    return data_ + length_;
}

void CommandText::append(const char* text, std::size_t length) {
    char* out = room(length);
    std::memcpy(out, text, length);
    length_ += length;
    data_[length_] = '\0';
}

void CommandText::appendEscaped(const char* text, std::size_t length) {
    char* out = room(length);
    std::memcpy(out, text, length);
    // Runs of ordinary characters are copied whole; only quotes are changed.
    for (char* quote = static_cast<char*>(std::memchr(out, kQuote, length)); quote != nullptr;
         quote = static_cast<char*>(
             std::memchr(quote + 1, kQuote, static_cast<std::size_t>(out + length - quote - 1)))) {
        *quote = kQuoteStandIn;
    }
    length_ += length;
    data_[length_] = '\0';
}

CommandText& CommandText::number(std::int32_t value) {
    char digits[12];
    digits[0] = ' ';
    const std::to_chars_result written = std::to_chars(digits + 1, digits + sizeof digits, value);
    append(digits, static_cast<std::size_t>(written.ptr - digits));
    return *this;
}

CommandText& CommandText::quoted(std::initializer_list<TextPiece> pieces) {
    append(" '", 2);
    for (const TextPiece& piece : pieces) {
        appendEscaped(piece.data(), piece.length());
    }
    append("'", 1);
    return *this;
}

}  // namespace vorn
