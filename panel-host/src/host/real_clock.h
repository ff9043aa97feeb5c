// The simulated clock of a session following the real one, so that the
// panel's timers tick on their own while a person looks on (the prompt, the
// served page); a tick command moves the simulated clock further ahead, and
// the real clock carries on from there.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/host_state.h"

namespace vorn::panelhost {

class RealClock {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RealClock(const HostState& state);

    // The simulated time the real clock has come to: where the session's
    // timers are to be caught up to.
    std::int64_t simulatedNow();
    // Milliseconds until the next timer tick is due, 0 when it is due, -1
    // when no timer runs.
    std::int64_t untilNextTick() const;

  private:
    std::int64_t realNow() const;
    // The simulated time at real time `real`: the real clock's, or the
    // session's where a tick has moved that further ahead.
    std::int64_t simulatedAt(std::int64_t real) const;

    const HostState& state_;
    Clock::time_point start_;
    std::int64_t offset_;  // simulated minus real milliseconds
};

}  // namespace vorn::panelhost
