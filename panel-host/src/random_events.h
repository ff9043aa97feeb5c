// The seeded random run of validate: host events and host replies drawn from
// one seed, so that a failure can be played again exactly.
#pragma once

#include <cstdint>
#include <string>

#include "facility.h"
#include "trace.h"
#include "vorn/panel_entry.h"

namespace vorn::panelhost {

// A small generator whose sequence for a seed is the same on every platform
// and compiler (the standard distributions are not).
class RandomSource {
  public:
    explicit RandomSource(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from 0 to bound - 1 (bound > 0).
    std::uint32_t below(std::uint32_t bound);
    bool chance(std::uint32_t percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

struct RandomRunResult {
    bool passed = true;
    std::string failure;  // what went wrong, with the event and the events before it
    std::uint64_t events = 0;
    std::uint64_t commands = 0;
    std::uint64_t oddReplies = 0;
};

// Builds a panel and delivers `events` random events to it, with a share of
// the host's replies missing, empty or odd, then destroys it. Stops at the
// first breach of the contract or unreadable command.
RandomRunResult runRandomEvents(PanelFactory factory, const Facility& facility,
                                const std::string& folder, std::uint64_t seed, std::uint64_t events,
                                Trace& trace);

}  // namespace vorn::panelhost
