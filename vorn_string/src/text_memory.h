// Inside the string library: its one allocation path and its number writer.
#pragma once

#include <new>

namespace vorn {

// Room for `capacity` characters and a NUL, or null when none can be had.
// Every block the library holds comes from here and goes back through
// releaseText, so one pair of allocation functions covers the whole library.
inline char* allocateText(unsigned int capacity) noexcept {
    return static_cast<char*>(
        ::operator new(static_cast<std::size_t>(capacity) + 1u, std::nothrow));
}

inline void releaseText(char* block) noexcept {
    ::operator delete(block);
}

// The longest number text: a sign and the 32 digits of base 2.
constexpr unsigned int kMaxNumberDigits = 33;

// Writes `value` in `base` (2 to 36, any other base meaning 10) into `out`,
// which holds kMaxNumberDigits characters, with no NUL; gives the count.
unsigned int formatNumber(int value, int base, char* out) noexcept;

}  // namespace vorn
