#include "validate/replay_lines.h"

#include "script/script_writer.h"

namespace vorn::panelhost {

bool ReplayLines::began(const LoggedEvent& event) {
    if (stopped_) {
        return false;
    }
    if (const std::optional<std::string> line = scriptLine(event.event)) {
        lines_.push_back(event.secondPanel ? otherLine(*line) : *line);
        ++events_;
    }
    // A start-up is no event of its own, and never the one to stop at.
    if (through_ && event.number == *through_ &&
        !std::holds_alternative<event::Load>(event.event)) {
        stopped_ = true;
    }
    return !stopped_;
}

void ReplayLines::add(const std::string& line) {
    if (!stopped_) {
        lines_.push_back(line);
    }
}

}  // namespace vorn::panelhost
