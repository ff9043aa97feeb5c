// What a host knows of the panel it runs, for choosing events to send it: the
// panel it showed, its controls, its list and the list's entries, and the ids
// it asked for. All of it comes from the facility and from the panel's own
// commands; nothing of any one panel is written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/facility.h"
#include "host/session.h"

namespace vorn::panelhost {

struct PanelKnowledge {
    // The shown panel first (if any), then the other panels of the facility.
    std::vector<std::string> panels;
    // Every control the host holds.
    std::vector<ControlName> controls;
    // The shown panel's list, and the entries worth picking in it: those the
    // facility names, else every index of its name tables.
    std::optional<ListControl> list;
    std::vector<std::int32_t> entries;
    // Ids that fit the patterns the panel asked control ids for ("XI").
    std::vector<std::string> askedIds;
    // The controls the panel asked for by pattern, as a group of alarm
    // controls is: those the host holds that fit one, else an id that would.
    std::vector<ControlName> alarmControls;
    // The parent queries the facility names for the panel.
    std::vector<std::string> queries;
};

PanelKnowledge knowledgeOf(const Session& session);

// Panel texts close to `panel` that are not it: empty, "0", with a leading
// zero or a space around it, with a digit more, a number past the 32-bit
// range.
std::vector<std::string> panelsNear(const std::string& panel);

// The most of the panels a host knows that panelsToTry() gives, so that a
// facility of many panels does not make every event on every panel more.
inline constexpr std::size_t kMostKnownPanelsTried = 16;

// The panels whose buttons a host may send: the first kMostKnownPanelsTried
// it knows (the shown one first), the small panel numbers, then texts near
// the shown one; each once.
std::vector<std::string> panelsToTry(const PanelKnowledge& known);

}  // namespace vorn::panelhost
