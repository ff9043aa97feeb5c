// Finding characters in a text a word at a time, for the dotted-command
// parser here and the framework's tokenizer and command texts. Each word is read with
// memcpy, so no load is misaligned or breaks aliasing rules, and no load
// reaches outside [begin, end): the last bytes, fewer than a word, are read
// one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Word at a time needs the first byte of a word in its lowest bits, and a
// count of trailing zero bits; elsewhere the plain loops below do the work.
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VORN_SCAN_BY_WORDS 1
#else
#define VORN_SCAN_BY_WORDS 0
#endif

// Inlined into each scan loop, where the patterns stay in registers.
#if defined(__GNUC__)
#define VORN_SCAN_INLINE inline __attribute__((always_inline))
#else
#define VORN_SCAN_INLINE inline
#endif

namespace vorn::scan {

using Word = std::uintptr_t;

// `byte` in every byte of a word.
template <class W = Word>
constexpr W everyByte(unsigned char byte) noexcept {
    return static_cast<W>(~W{0} / 0xFF * byte);
}

// The top bit of the first zero byte of x is the lowest bit set (bytes after
// it may be marked as well, wrongly, which a search for the first ignores);
// zero when no byte of x is zero.
constexpr Word zeroBytes(Word x) noexcept {
    return (x - everyByte(0x01)) & ~x & everyByte(0x80);
}

inline std::size_t firstMarkedByte(Word marks) noexcept {
#if VORN_SCAN_BY_WORDS
    if constexpr (sizeof(Word) == sizeof(unsigned long long)) {
        return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
    } else {
        return static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned int>(marks))) / 8;
    }
#else
    (void)marks;
    return 0;
#endif
}

// The first position in [p, end) that holds `c`, or end.
template <class Char>
VORN_SCAN_INLINE Char* find(Char* p, Char* end, char c) noexcept {
#if VORN_SCAN_BY_WORDS
    const Word pattern = everyByte(static_cast<unsigned char>(c));
    while (static_cast<std::size_t>(end - p) >= sizeof(Word)) {
        Word word;
        std::memcpy(&word, p, sizeof word);
        const Word marks = zeroBytes(word ^ pattern);
        if (marks != 0) {
            return p + firstMarkedByte(marks);
        }
        p += sizeof(Word);
    }
#endif
    while (p != end && *p != c) {
        ++p;
    }
    return p;
}

// The first position in [p, end) that holds `a` or `b`, or end.
template <class Char>
VORN_SCAN_INLINE Char* findEither(Char* p, Char* end, char a, char b) noexcept {
#if VORN_SCAN_BY_WORDS
    const Word first = everyByte(static_cast<unsigned char>(a));
    const Word second = everyByte(static_cast<unsigned char>(b));
    while (static_cast<std::size_t>(end - p) >= sizeof(Word)) {
        Word word;
        std::memcpy(&word, p, sizeof word);
        const Word marks = zeroBytes(word ^ first) | zeroBytes(word ^ second);
        if (marks != 0) {
            return p + firstMarkedByte(marks);
        }
        p += sizeof(Word);
    }
#endif
    while (p != end && *p != a && *p != b) {
        ++p;
    }
    return p;
}

}  // namespace vorn::scan
