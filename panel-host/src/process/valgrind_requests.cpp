/*
 * Asks valgrind through its client request macros, or gives fixed answers, as settled at compile
 * time by whether its header is found.
 */
#include "process/valgrind_requests.h"

#if !defined(_WIN32) && defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VORN_VALGRIND_REQUESTS 1
#endif
#endif

namespace vorn::panelhost {

bool underValgrind() noexcept {
#if defined(VORN_VALGRIND_REQUESTS)
    // The macro gives a depth, 2 for valgrind within valgrind.
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

std::uint64_t valgrindErrorCount() noexcept {
#if defined(VORN_VALGRIND_REQUESTS)
    return static_cast<std::uint64_t>(VALGRIND_COUNT_ERRORS);
#else
    return 0;
#endif
}

}  // namespace vorn::panelhost
