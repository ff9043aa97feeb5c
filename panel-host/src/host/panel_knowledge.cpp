/*
 * Gathers what the host can tell of the panel it runs, and makes from it the panel texts worth
 * trying. knowledgeOf() reads the session's shown panel and list, the host's controls and the
 * patterns the panel asked for. panelsToTry() works on that result and relies on the shown panel
 * coming first, because the near texts are made from the first entry.
 */
#include "host/panel_knowledge.h"

#include <algorithm>
#include <cstddef>
#include <set>

namespace vorn::panelhost {

namespace {

// Texts in the order they first come, each once, found again by a set so
// that the texts of a large facility are gathered in n log n.
class TextsOnce {
  public:
    explicit TextsOnce(std::vector<std::string>& texts) : texts_(texts) {
        // Texts already in the vector count as seen, so add() does not repeat them.
        seen_.insert(texts.begin(), texts.end());
    }
    void add(const std::string& text) {
        if (seen_.insert(text).second) {
            texts_.push_back(text);
        }
    }

  private:
    std::vector<std::string>& texts_;
    std::set<std::string> seen_;
};

std::vector<std::int32_t> entriesWorthPicking(const Facility& facility,
                                              const std::optional<ListControl>& list) {
    std::set<std::int32_t> entries;
    if (list) {
        for (const auto& entry : facility.entriesOf(*list)) {
            entries.insert(entry.first);
        }
    }
    // Reached without a list, and also when the facility names no entry for the list; the index is
    // the third part of a name's key.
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
        // Goes in before TextsOnce is made, which then knows it: the panel keeps the first place
        // and is not added again by its controls.
        known.panels.push_back(*shown);
    }
    TextsOnce panels(known.panels);
    known.controls.reserve(state.controls().size());
    for (const ControlState& control : state.controls()) {
        panels.add(control.panel);
        known.controls.push_back(ControlName{control.panel, control.id});
    }
    known.list = session.shownList();
    known.entries = entriesWorthPicking(state.facility(), known.list);
    TextsOnce askedIds(known.askedIds);
    for (const AskedPattern& asked : state.askedPatterns()) {
        // A pattern "AL" gives the id "AL1".
        askedIds.add(asked.pattern + "1");
        const std::size_t before = known.alarmControls.size();
        for (const ControlState& control : state.controls()) {
            if (control.panel == asked.panel &&
                control.id.compare(0, asked.pattern.size(), asked.pattern) == 0) {
                known.alarmControls.push_back(ControlName{control.panel, control.id});
            }
        }
        // An unchanged size means that no control of that panel starts with the pattern, so an id
        // that would fit stands in for the group.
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
    const std::size_t first = std::min(known.panels.size(), kMostKnownPanelsTried);
    std::vector<std::string> panels(known.panels.begin(),
                                    known.panels.begin() + static_cast<std::ptrdiff_t>(first));
    TextsOnce tried(panels);
    for (int number = 0; number <= 9; ++number) {
        tried.add(std::to_string(number));
    }
    // Near "5" come "", "0", "05", " 5", "5 ", "50" and the long number; "0" is dropped here, as
    // the digits already gave it.
    for (const std::string& near : panelsNear(known.panels.empty() ? "" : known.panels.front())) {
        tried.add(near);
    }
    return panels;
}

}  // namespace vorn::panelhost
