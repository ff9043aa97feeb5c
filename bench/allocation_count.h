// The allocations made anywhere in this program, the panel library and the
// string library included: the global allocation functions are replaced here,
// and on Linux every loaded library reaches these replacements.
#pragma once

#include <cstdint>

namespace vorn::bench {

// Allocations made so far (each operator new or new[] that returned memory).
std::uint64_t allocationCount() noexcept;

}  // namespace vorn::bench
