/*
 * Collects from a session's host state and its facility the panels, controls, list entries and
 * asked ids that events can be chosen from. The result is a snapshot: later events in the session
 * do not change it, so it has to be taken again. Panel order carries meaning, as the shown panel
 * goes in first and the widening to digits and near misses reads it back from the front.
 */
#include "host/panel_knowledge.h"

#include <set>

namespace vorn::panelhost {

namespace {

// A linear search instead of a set, because callers depend on insertion order.
void addOnce(std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& known : texts) {
        if (known == text) {
            return;
        }
    }
    texts.push_back(text);
}

std::vector<std::int32_t> entriesWorthPicking(const Facility& facility,
                                              const std::optional<ListControl>& list) {
    // Names whose keys differ elsewhere may share an index; the set merges them and yields
    // ascending order.
    std::set<std::int32_t> entries;
    if (list) {
        for (const auto& entry : facility.entriesOf(*list)) {
            entries.insert(entry.first);
        }
    }
    // Reached without a list too, and when the facility names no entries for it.
    if (entries.empty()) {
        for (const auto& name : facility.names) {
            entries.insert(std::get<2>(name.first));
        }
    }
    return std::vector<std::int32_t>(entries.begin(), entries.end());
}

}  // namespace

PanelKnowledge knowledgeOf(const Session& session) {
    PanelKnowledge known;
    const HostState& state = session.host().state();
    if (const std::optional<std::string> shown = session.shownPanel()) {
        known.panels.push_back(*shown);
    }
    for (const ControlState& control : state.controls()) {
        addOnce(known.panels, control.panel);
        known.controls.push_back(ControlName{control.panel, control.id});
    }
    known.list = session.shownList();
    known.entries = entriesWorthPicking(state.facility(), known.list);
    for (const AskedPattern& asked : state.askedPatterns()) {
        addOnce(known.askedIds, asked.pattern + "1");
        // The size before this pattern shows afterwards whether it matched any control; earlier
        // patterns' matches must not count.
        const std::size_t before = known.alarmControls.size();
        for (const ControlState& control : state.controls()) {
            // A prefix test: pattern "AL" fits "AL1" and "AL" itself, but not "A".
            if (control.panel == asked.panel &&
                control.id.compare(0, asked.pattern.size(), asked.pattern) == 0) {
                known.alarmControls.push_back(ControlName{control.panel, control.id});
            }
        }
        if (known.alarmControls.size() == before) {
            known.alarmControls.push_back(ControlName{asked.panel, asked.pattern + "1"});
        }
    }
    known.queries = state.facility().queries;
    return known;
}

std::vector<std::string> panelsNear(const std::string& panel) {
    return {"", "0", "0" + panel, " " + panel, panel + " ", panel + "0", "99999999999"};
}

std::vector<std::string> panelsToTry(const PanelKnowledge& known) {
    std::vector<std::string> panels = known.panels;
    for (int number = 0; number <= 9; ++number) {
        addOnce(panels, std::to_string(number));
    }
    // For a front panel "5" this adds "", "05", " 5", "5 ", "50" and the long number; "0" is there
    // already.
    for (const std::string& near : panelsNear(known.panels.empty() ? "" : known.panels.front())) {
        addOnce(panels, near);
    }
    return panels;
}

}  // namespace vorn::panelhost
