/*
 * Hands out rising numbers from 1; the atomic counter keeps two threads from getting the same.
 */
#include "host/finding.h"

#include <atomic>

namespace vorn::panelhost {

std::uint64_t nextFindingOrder() noexcept {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vorn::panelhost
