// What this process can ask valgrind, where it runs beneath it: whether it
// does, and how many errors memcheck has counted so far. Both are answered
// as nothing runs beneath where valgrind's header is not there, or on
// Windows.
#pragma once

#include <cstdint>

namespace vorn::panelhost {

bool underValgrind() noexcept;
// 0 when no memcheck runs beneath.
std::uint64_t valgrindErrorCount() noexcept;

}  // namespace vorn::panelhost
