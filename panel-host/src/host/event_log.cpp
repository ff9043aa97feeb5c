#include "host/event_log.h"

namespace vorn::panelhost {

std::uint64_t EventLog::begin(const std::string& line) {
    ++current_;
    add(line);
    if (last_ && current_ == *last_) {
        recording_ = false;
        last_.reset();
        throw LastEventReached();
    }
    return current_;
}

void EventLog::add(const std::string& line) {
    if (recording_) {
        lines_.push_back(line);
    }
}

}  // namespace vorn::panelhost
