#include "validate/replay_lines.h"

#include "script/script_writer.h"

namespace vorn::panelhost {

bool ReplayLines::began(const LoggedEvent& event) {
    if (const auto* load = std::get_if<event::Load>(&event.event)) {
        // The first panel's folder is the one run builds its panel with.
        if (!folderTold_ && !event.secondPanel) {
            folderTold_ = true;
            folder_(load->folder);
        }
        return true;
    }
    if (const std::optional<std::string> line = scriptLine(event.event)) {
        line_(ScriptLine{event.number, event.secondPanel ? otherLine(*line) : *line});
    }
    return true;
}

void ReplayLines::add(const std::string& line) {
    line_(ScriptLine{std::nullopt, line});
}

}  // namespace vorn::panelhost
