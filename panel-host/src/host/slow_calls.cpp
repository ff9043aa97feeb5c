/*
 * Compares the time of one call into the panel with a rule's limit, and words the finding for a
 * call that is over it.
 */
#include "host/slow_calls.h"

namespace vorn::panelhost {

namespace {

std::chrono::milliseconds::rep wholeMs(std::chrono::nanoseconds time) {
    // Rounds up, so 100.2 ms against a limit of 100 reads as 101 ms, not as the limit itself.
    return std::chrono::ceil<std::chrono::milliseconds>(time).count();
}

}  // namespace

bool SlowCallRule::exceeded(std::chrono::nanoseconds panelTime) const noexcept {
    return limitMs > 0 && panelTime > std::chrono::milliseconds(limitMs);
}

std::string SlowCallRule::finding(std::chrono::nanoseconds panelTime, const std::string& where,
                                  const std::string& during) const {
    return "the panel kept the host busy " + std::to_string(wholeMs(panelTime)) + " ms in " +
           where + " (in " + during + "; the most a call may take is " + std::to_string(limitMs) +
           " ms, --slow)";
}

}  // namespace vorn::panelhost
