// Completion at the prompt: of the verbs, and of the panels, control ids and
// properties that the host knows, from the facility and from the panel's
// own commands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_state.h"

namespace vorn::panelhost {

struct Completion {
    std::size_t wordStart = 0;            // where the word being completed begins
    std::vector<std::string> candidates;  // sorted, each as it is written in a line
};

// What may complete the last word of `beforeCursor` (the line up to the
// cursor): a verb as the first word and after help; a control id of the
// shown panel after press (of any panel before one is shown); a panel, then
// its ids, after button and expect-state, and then a property of that
// control followed by "=".
Completion completeLine(std::string_view beforeCursor, const std::vector<std::string>& verbs,
                        const std::vector<ControlState>& controls,
                        const std::optional<std::string>& shownPanel);

// The longest start that all `candidates` share.
std::string commonStart(const std::vector<std::string>& candidates);

}  // namespace vorn::panelhost
