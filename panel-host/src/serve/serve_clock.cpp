/*
 * Maps the steady clock onto the session's simulated milliseconds through an offset, which catchUp
 * raises when the session has run ahead.
 */
#include "serve/serve_clock.h"

namespace vorn::panelhost {

ServeClock::ServeClock(Session& session)
    : session_(session), start_(Clock::now()), offset_(session.host().state().now()) {}

std::int64_t ServeClock::realNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

void ServeClock::catchUp() {
    const std::int64_t now = realNow();
    // At real 1000, offset 0 and simulated 5000, the offset becomes 4000, so advanceTo is not
    // asked to go back.
    if (session_.host().state().now() > now + offset_) {
        offset_ = session_.host().state().now() - now;
    }
    session_.advanceTo(now + offset_);
}

std::optional<ServeClock::Clock::time_point> ServeClock::nextTick() const {
    const std::optional<std::int64_t> next = session_.host().state().nextTickTime();
    if (!next) {
        return std::nullopt;
    }
    return start_ + std::chrono::milliseconds(*next - offset_);
}

}  // namespace vorn::panelhost
