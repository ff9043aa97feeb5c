/*
 * Numbers events and passes them to the listener, whose refusal in begin stops the log for good;
 * step is a begin and an end in one.
 */
#include "host/event_log.h"

namespace vorn::panelhost {

std::optional<std::uint64_t> EventLog::begin(const HostEvent& event, bool secondPanel) {
    if (stopped_) {
        return std::nullopt;
    }
    // A load keeps the number of the event before it, or 0 when it comes first.
    if (!std::holds_alternative<event::Load>(event)) {
        ++current_;
    }
    // The number is already taken when the listener refuses, so current() then gives the refused
    // event.
    if (listener_ != nullptr && !listener_->began(LoggedEvent{current_, event, secondPanel})) {
        stopped_ = true;
        return std::nullopt;
    }
    return current_;
}

void EventLog::end(const LoggedEvent& event, const EventOutcome& outcome) {
    if (listener_ != nullptr) {
        listener_->ended(event, outcome);
    }
}

bool EventLog::step(const HostEvent& event) {
    const std::optional<std::uint64_t> number = begin(event);
    if (number) {
        static const std::vector<std::string> kNone;
        end(LoggedEvent{*number, event, false}, EventOutcome{kNone, {}, std::nullopt});
    }
    return number.has_value();
}

}  // namespace vorn::panelhost
