/*
 * Maps steady-clock milliseconds since construction to simulated time through an offset that only
 * grows, so the result is never behind the session's own clock.
 */
#include "host/real_clock.h"

#include <algorithm>
#include <optional>

namespace vorn::panelhost {

RealClock::RealClock(const HostState& state)
    : state_(state), start_(Clock::now()), offset_(state.now()) {}

std::int64_t RealClock::realNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

std::int64_t RealClock::simulatedAt(std::int64_t real) const {
    return std::max(real + offset_, state_.now());
}

std::int64_t RealClock::simulatedNow() {
    const std::int64_t real = realNow();
    // Stores any jump ahead: at real 100, offset 0 and session time 500, the offset becomes 400,
    // so real 150 gives 550.
    offset_ = simulatedAt(real) - real;
    return real + offset_;
}

std::int64_t RealClock::untilNextTick() const {
    const std::optional<std::int64_t> next = state_.nextTickTime();
    if (!next) {
        return -1;
    }
    const std::int64_t wait = *next - simulatedAt(realNow());
    // An overdue tick must give 0, since -1 means no timer.
    return wait < 0 ? 0 : wait;
}

}  // namespace vorn::panelhost
