// The host events of a check or a run: each one that a host on the log
// delivers at the top, not those it causes (its revertives and ticks, the
// teardown after a fault), numbered from 1 across every panel on the log; a
// panel's start-up is no event of its own. A listener sees each event as it
// begins, and may stop the log there, and sees what the event caused once it
// ends. A log that has stopped delivers nothing more: its hosts destroy
// their panels at their next event, which they do not deliver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_event.h"

namespace vorn::panelhost {

struct LoggedEvent {
    std::uint64_t number = 0;  // for a start-up, the event last begun
    const HostEvent& event;
    bool secondPanel = false;  // of a second panel on the log, beside the first
};

// What an event caused, as it ended.
struct EventOutcome {
    const std::vector<std::string>& commands;  // the panel's, in order
    std::vector<std::string> violations;       // the breaches of the contract found in it
    std::optional<std::string> answer;         // of a query; nullopt for none
};

class EventListener {
  public:
    virtual ~EventListener() = default;
    // False stops the log before this event.
    virtual bool began(const LoggedEvent& event) = 0;
    virtual void ended(const LoggedEvent& event, const EventOutcome& outcome) = 0;
};

class EventLog {
  public:
    // Begins `event`; its number, or nullopt when the log has stopped, at
    // this event or before.
    std::optional<std::uint64_t> begin(const HostEvent& event, bool secondPanel = false);
    void end(const LoggedEvent& event, const EventOutcome& outcome);
    // A step of a check that no host delivers and that its replay plays as
    // `event` (a rebuild between two panels); false when the log has stopped.
    bool step(const HostEvent& event);

    // The last event begun, 0 before the first.
    std::uint64_t current() const noexcept { return current_; }
    bool stopped() const noexcept { return stopped_; }
    // Stops the log after the event that runs: nothing more is delivered.
    void stop() noexcept { stopped_ = true; }
    // Sees the events from now on; null for none.
    void setListener(EventListener* listener) noexcept { listener_ = listener; }

  private:
    std::uint64_t current_ = 0;
    bool stopped_ = false;
    EventListener* listener_ = nullptr;
};

}  // namespace vorn::panelhost
