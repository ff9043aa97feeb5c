#include "host/real_clock.h"

namespace vorn::panelhost {

RealClock::RealClock(const HostState& state)
    : state_(state), start_(Clock::now()), offset_(state.now()) {}

std::int64_t RealClock::realNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

std::int64_t RealClock::simulatedNow() {
    const std::int64_t now = realNow();
    if (state_.now() > now + offset_) {
        offset_ = state_.now() - now;
    }
    return now + offset_;
}

std::optional<RealClock::Clock::time_point> RealClock::nextTick() const {
    const std::optional<std::int64_t> next = state_.nextTickTime();
    if (!next) {
        return std::nullopt;
    }
    return start_ + std::chrono::milliseconds(*next - offset_);
}

std::int64_t RealClock::untilNextTick() const {
    const std::optional<std::int64_t> next = state_.nextTickTime();
    if (!next) {
        return -1;
    }
    const std::int64_t wait = *next - (realNow() + offset_);
    return wait < 0 ? 0 : wait;
}

}  // namespace vorn::panelhost
