/*
 * Holds the parts of composing a command that stay out of line: escaping text that is longer or
 * holds a quote, moving a text, and enlarging its storage. Moving and growing both keep data_
 * pointing at the object's own inline_ or at its heap block.
 */
#include "command_text.h"

#include <new>

namespace vorn {

void detail::copyEscapedLong(char* out, const char* text, std::size_t length) noexcept {
    constexpr char kQuote = '\'';
    std::size_t i = 0;
    // Whole words first; a word without a quote is copied as it is.
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        if ((quotesIn(word) & scan::everyByte<std::uint64_t>(0x80)) == 0) {
            std::memcpy(out + i, &word, sizeof word);
            continue;
        }
        // quotesIn() can also mark a byte above a real quote, through the borrow of its
        // subtraction, so each byte is compared again.
        for (std::size_t k = i; k < i + 8; ++k) {
            out[k] = text[k] == kQuote ? CommandText::kQuoteStandIn : text[k];
        }
    }
    for (; i < length; ++i) {
        out[i] = text[i] == kQuote ? CommandText::kQuoteStandIn : text[i];
    }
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

char* CommandText::grow(std::size_t more) {
    if (more > kLongest - length_) {
        throw std::bad_alloc();
    }
    // From capacity 255 and length 2, asking for 600 more gives 602, since doubling reaches only
    // 510.
    std::size_t capacity = capacity_ * 2;
    if (capacity < length_ + more) {
        capacity = length_ + more;
    }
    std::unique_ptr<char[]> grown(new char[capacity + 1]);
    // Copied before heap_ is replaced, since data_ may point into the old block.
    std::memcpy(grown.get(), data_, length_ + 1);
    heap_ = std::move(grown);
    data_ = heap_.get();
    capacity_ = capacity;
    return data_ + length_;
}

}  // namespace vorn
