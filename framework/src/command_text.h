// Composing the text of one host command. Every command text the framework
// sends is built by the composers of command_texts.h on a CommandText, so
// each text has exactly one place where it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "vorn_string.h"

namespace vorn {

// A piece of a text argument: a view of a vorn_string or of a literal.
class TextPiece {
  public:
    TextPiece(const vorn_string& text) noexcept  // NOLINT: implicit by design
        : data_(text), length_(text.length()) {}
    template <std::size_t N>
    TextPiece(const char (&literal)[N]) noexcept  // NOLINT: implicit by design
        : data_(literal), length_(N - 1) {}

    const char* data() const noexcept { return data_; }
    std::size_t length() const noexcept { return length_; }

  private:
    const char* data_;
    std::size_t length_;
};

class CommandText {
  public:
    // Commands up to this long are built on the stack, with no allocation.
    static constexpr std::size_t kInlineCapacity = 256;
    // The character that stands in for a single quote inside an argument.
    static constexpr char kQuoteStandIn = '`';

    // Starts the command with its two-letter name.
    explicit CommandText(const char (&name)[3]) noexcept;
    // Composers return their text by value; a move copies only the bytes in
    // use, or takes the heap block over.
    CommandText(CommandText&& other) noexcept;
    CommandText(const CommandText&) = delete;
    CommandText& operator=(const CommandText&) = delete;
    CommandText& operator=(CommandText&&) = delete;

    // " " and the number in plain signed decimal.
    CommandText& number(std::int32_t value);
    // " '", the pieces joined, "'": one quoted argument. A single quote in a
    // piece is written as kQuoteStandIn, so no argument can end early.
    CommandText& quoted(std::initializer_list<TextPiece> pieces);

    // The NUL-terminated text; valid while this object lives.
    const char* text() const noexcept { return data_; }
    std::size_t length() const noexcept { return length_; }

  private:
    void append(const char* text, std::size_t length);
    void appendEscaped(const char* text, std::size_t length);
    char* room(std::size_t more);

    char* data_;
    std::size_t length_;
    std::size_t capacity_;
    std::unique_ptr<char[]> heap_;
    char inline_[kInlineCapacity];
};

}  // namespace vorn
