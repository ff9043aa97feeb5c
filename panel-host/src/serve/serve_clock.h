// The simulated clock of a served panel follows the real one, so that the
// panel's timers tick on their own while the pages look on; a tick from a
// page moves it further ahead, and the real clock carries on from there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "session.h"

namespace vorn::panelhost {

class ServeClock {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ServeClock(Session& session);

    // Delivers every timer tick due by now, in time order.
    void catchUp();
    // When the next timer tick is due on the real clock; nullopt when no
    // timer runs.
    std::optional<Clock::time_point> nextTick() const;

  private:
    std::int64_t realNow() const;

    Session& session_;
    Clock::time_point start_;
    std::int64_t offset_;  // simulated minus real milliseconds
};

}  // namespace vorn::panelhost
