// Composing the text of one host command. Every command text the framework
// sends is built by compose() for an entry of the host command set, in the
// composers of command_composers.h, so each text has exactly one place where
// it is made and its form is the one the set gives.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>

#include "vorn/detail/word_scan.h"
#include "vorn/host_command_set.h"
#include "vorn_string.h"

// Composing a command is always inlined where the command is sent: the
// lengths of its literal pieces and the room check then fold into the caller,
// which a command of a handful of bytes cannot spare.
#if defined(_MSC_VER)
#define VORN_COMPOSE_INLINE __forceinline
#elif defined(__GNUC__)
#define VORN_COMPOSE_INLINE inline __attribute__((always_inline))
#else
#define VORN_COMPOSE_INLINE inline
#endif

namespace vorn {

namespace detail {

// The bytes of `word` that are a single quote, each marked by its top bit:
// after the exclusive or a quote is a zero byte, and (x - 0x01..) & ~x has
// the top bit set in some byte exactly when x has a zero byte. Only whether
// the result is zero is used.
template <class Word>
inline Word quotesIn(Word word) noexcept {
    const Word x = word ^ scan::everyByte<Word>('\'');
    return (x - scan::everyByte<Word>(0x01)) & ~x;
}

// The first and the last sizeof(Word) bytes of a text of `length` bytes,
// sizeof(Word) <= length <= 2 * sizeof(Word), overlapping in the middle:
// together they are the whole text. Each word is read and written with
// memcpy, so no access is misaligned or breaks aliasing rules. False, with
// nothing written, when the text holds a quote.
template <class Word>
inline bool copyEnds(char* out, const char* text, std::size_t length) noexcept {
    Word first;
    Word last;
    std::memcpy(&first, text, sizeof first);
    std::memcpy(&last, text + length - sizeof last, sizeof last);
    if (((quotesIn(first) | quotesIn(last)) & scan::everyByte<Word>(0x80)) != 0) {
        return false;
    }
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + length - sizeof last, &last, sizeof last);
    return true;
}

// Any length, quotes and all, a word at a time.
void copyEscapedLong(char* out, const char* text, std::size_t length) noexcept;

}  // namespace detail

// Copies the `length` characters at `text` to `out`, each single quote
// written as the stand-in '`'; gives the end of what it wrote. Reads nothing
// outside the text and writes nothing outside [out, out + length). Texts of
// up to 16 bytes without a quote, nearly all command arguments, are copied
// here, inline, as one or two words; the others by copyEscapedLong.
inline char* copyEscaped(char* out, const char* text, std::size_t length) noexcept {
    bool done = false;
    if (length >= 8) {
        done = length <= 16 && detail::copyEnds<std::uint64_t>(out, text, length);
    } else if (length >= 4) {
        done = detail::copyEnds<std::uint32_t>(out, text, length);
    } else if (length == 1 && text[0] != '\'') {
        out[0] = text[0];
        done = true;
    } else {
        done = length == 0;
    }
    if (!done) {
        detail::copyEscapedLong(out, text, length);
    }
    return out + length;
}

// One quoted argument of a command: a single quote, its pieces, a single
// quote. The pieces are string literals (the command's own wording inside the
// argument, such as "=" or "/") and vorn_strings (a caller's text, copied with
// each single quote written as the stand-in '`', since the host's command
// language has no escape and a quote would end the argument early). This is
// the only way a caller's text goes into a command.
template <class... Pieces>
struct Quoted {
    std::tuple<const Pieces&...> pieces;
};

template <class... Pieces>
Quoted<Pieces...> quoted(const Pieces&... pieces) noexcept {
    return Quoted<Pieces...>{std::tuple<const Pieces&...>(pieces...)};
}

// The arguments of a command text, given to CommandText::appendArguments in
// order, each written after one space:
// - quoted(...) is a quoted text argument;
// - a 32-bit integer is a number, written in plain signed decimal.
class CommandText {
  public:
    // Commands up to this long are built on the stack, with no allocation.
    static constexpr std::size_t kInlineCapacity = 256;
    // The character that stands in for a single quote inside an argument.
    static constexpr char kQuoteStandIn = '`';

    // Starts the text of `command` with its two-letter name.
    explicit CommandText(const HostCommand& command) noexcept
        : data_(inline_), length_(2), capacity_(kInlineCapacity - 1) {
        inline_[0] = command.name[0];
        inline_[1] = command.name[1];
        inline_[2] = '\0';
    }
    // Composers return their text by value; a move copies only the bytes in
    // use, or takes the heap block over.
    CommandText(CommandText&& other) noexcept;
    CommandText(const CommandText&) = delete;
    CommandText& operator=(const CommandText&) = delete;
    CommandText& operator=(CommandText&&) = delete;

    // Appends the arguments in order, each after one space. The room for all
    // of them is made at once, then filled, so a command costs one test for
    // room however many arguments it has.
    template <class... Arguments>
    VORN_COMPOSE_INLINE CommandText& appendArguments(const Arguments&... arguments) {
        // Added up in 64 bits, so that no sum of lengths wraps around; a
        // total beyond kLongest fails in grow().
        const unsigned long long total = (0ull + ... + (1 + roomFor(arguments)));
        char* out = room(total > kLongest ? kLongest : static_cast<std::size_t>(total));
        ((*out++ = ' ', out = put(out, arguments)), ...);
        finish(out);
        return *this;
    }

    // The NUL-terminated text; valid while this object lives.
    const char* text() const noexcept { return data_; }
    std::size_t length() const noexcept { return length_; }

  private:
    // A sign and the ten digits of a 32-bit number.
    static constexpr std::size_t kNumberRoom = 11;
    // No command grows past this; asking for more is an allocation failure.
    static constexpr std::size_t kLongest = static_cast<std::size_t>(-1) / 4;

    static constexpr unsigned long long roomFor(std::int32_t) noexcept { return kNumberRoom; }
    template <class... Pieces>
    static unsigned long long roomFor(const Quoted<Pieces...>& argument) noexcept {
        return std::apply(
            [](const auto&... piece) { return 2ull + (0ull + ... + roomInQuotes(piece)); },
            argument.pieces);
    }
    template <std::size_t N>
    static constexpr unsigned long long roomInQuotes(const char (&)[N]) noexcept {
        return N - 1;
    }
    static unsigned long long roomInQuotes(const vorn_string& text) noexcept {
        return text.length();
    }

    template <std::size_t N>
    static char* put(char* out, const char (&wording)[N]) noexcept {
        std::memcpy(out, wording, N - 1);
        return out + (N - 1);
    }
    static char* put(char* out, std::int32_t number) noexcept {
        return std::to_chars(out, out + kNumberRoom, number).ptr;
    }
    template <class... Pieces>
    static char* put(char* out, const Quoted<Pieces...>& argument) noexcept {
        *out++ = '\'';
        out = std::apply(
            [out](const auto&... piece) mutable {
                ((out = putInQuotes(out, piece)), ...);
                return out;
            },
            argument.pieces);
        *out++ = '\'';
        return out;
    }
    template <std::size_t N>
    static char* putInQuotes(char* out, const char (&wording)[N]) noexcept {
        return put(out, wording);
    }
    static char* putInQuotes(char* out, const vorn_string& text) noexcept {
        return copyEscaped(out, text, text.length());
    }

    // Room for `more` characters and a NUL after the text so far.
    char* room(std::size_t more) {
        return more <= capacity_ - length_ ? data_ + length_ : grow(more);
    }
    // The same when the text must move to a larger heap block.
    char* grow(std::size_t more);
    // The text now ends at `end`.
    void finish(char* end) noexcept {
        length_ = static_cast<std::size_t>(end - data_);
        *end = '\0';
    }

    char* data_;
    std::size_t length_;
    std::size_t capacity_;  // characters that fit, the NUL not counted
    std::unique_ptr<char[]> heap_;
    char inline_[kInlineCapacity];
};

// The text of a command of the set, with that command in its type, so that
// what becomes of the reply is known where the text is sent.
template <const HostCommand& Command>
class CommandTextOf final : public CommandText {
  public:
    CommandTextOf() noexcept : CommandText(Command) {}
    CommandTextOf(CommandTextOf&& other) noexcept = default;
};

namespace detail {

template <class Argument>
struct IsQuoted : std::false_type {};
template <class... Pieces>
struct IsQuoted<Quoted<Pieces...>> : std::true_type {};

// Whether arguments of these types fit the argument forms of `command`: as
// many as it takes, each a quoted text or a 32-bit number as it says.
template <class... Arguments>
constexpr bool fitsForms(const HostCommand& command) noexcept {
    constexpr std::size_t count = sizeof...(Arguments);
    if (count < requiredArguments(command) || count > mostArguments(command)) {
        return false;
    }
    // The first entry only keeps the array from being empty.
    constexpr bool texts[] = {false, IsQuoted<Arguments>::value...};
    constexpr bool numbers[] = {false, std::is_same_v<Arguments, std::int32_t>...};
    for (std::size_t i = 0; i < count; ++i) {
        if (takesText(command, i) ? !texts[i + 1] : !numbers[i + 1]) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

// The text of `Command` with `arguments`, which must fit its argument forms
// (checked when the call is compiled): quoted(...) where it takes a text, a
// 32-bit integer where it takes a number.
template <const HostCommand& Command, class... Arguments>
VORN_COMPOSE_INLINE CommandTextOf<Command> compose(const Arguments&... arguments) {
    static_assert(detail::fitsForms<Arguments...>(Command),
                  "the arguments do not fit the command's forms in the host command set");
    CommandTextOf<Command> text;
    if constexpr (sizeof...(Arguments) > 0) {
        text.appendArguments(arguments...);
    }
    return text;
}

}  // namespace vorn
