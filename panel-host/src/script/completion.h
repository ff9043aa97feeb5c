// Completion at the prompt: of the verbs, of the panels, control ids and
// properties that the host knows, from the facility and from the panel's
// own commands, and of the list entries and router devices of the facility.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/facility.h"
#include "host/host_state.h"

namespace vorn::panelhost {

// The words of the facility that complete a line: the entries of the shown
// panel's list (by number, as pick takes them) and their names, and the
// devices of its routers.
struct FacilityWords {
    std::vector<std::string> pickEntries;
    std::vector<std::string> routerDevices;
    std::map<std::string, std::string> entryNames;  // entry number -> its name
};
// The words of `facility`, with the entries of `shownList` (none: no list).
FacilityWords facilityWordsOf(const Facility& facility,
                              const std::optional<ListControl>& shownList);

struct Completion {
    std::size_t wordStart = 0;            // where the word being completed begins
    std::vector<std::string> candidates;  // sorted, each as it is written in a line
    // What a candidate stands for, shown beside it when the candidates are
    // listed (a list entry's name); none for most.
    std::map<std::string, std::string> descriptions;
};

// What may complete the last word of `beforeCursor` (the line up to the
// cursor): a verb as the first word and after help; a control id of the
// shown panel after press (of any panel before one is shown); a panel, then
// its ids, after button and expect-state, and then a property of that
// control followed by "="; an entry of the shown panel's list after pick,
// described by its name; a router device after revertive; after expect, the
// whole TEXT: one of `unexpected`, the commands of the last event that no
// expectation took yet, as an expect line writes them. Numbers are in the
// order of their values.
Completion completeLine(std::string_view beforeCursor, const std::vector<std::string>& verbs,
                        const std::vector<ControlState>& controls,
                        const std::optional<std::string>& shownPanel,
                        const FacilityWords& facility = {},
                        const std::vector<std::string>& unexpected = {});

// The longest start that all `candidates` share.
std::string commonStart(const std::vector<std::string>& candidates);

}  // namespace vorn::panelhost
