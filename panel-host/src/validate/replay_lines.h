// The lines of a check's replay, recorded as the check runs: the script line
// of each event that its hosts begin ("other" before those of a second
// panel), and the lines the check adds between them (odd-replies,
// mark-blocks, expect...), through the event it stops at, or all of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/event_log.h"

namespace vorn::panelhost {

class ReplayLines : public EventListener {
  public:
    // Stops the log once event `through` begins; nullopt: records it all.
    explicit ReplayLines(std::optional<std::uint64_t> through) : through_(through) {}

    // Keeps the event's line; false when it is the last to keep.
    bool began(const LoggedEvent& event) override;
    void ended(const LoggedEvent&, const EventOutcome&) override {}
    // A line that is no event.
    void add(const std::string& line);

    const std::vector<std::string>& lines() const noexcept { return lines_; }
    // The event lines among them, and whether they stop at event `through`.
    std::size_t events() const noexcept { return events_; }
    bool stopped() const noexcept { return stopped_; }

  private:
    std::optional<std::uint64_t> through_;
    bool stopped_ = false;
    std::vector<std::string> lines_;
    std::size_t events_ = 0;
};

}  // namespace vorn::panelhost
