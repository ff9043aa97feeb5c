/*
 * Turns a session, and what serve knows beside it, into JSON by joining strings. Small helpers
 * return finished JSON values, which larger ones nest. panelView instead writes its members one
 * after the other into a single string, and appendPanels continues that same string with the
 * controls grouped by controlsByPanel. outlineOf walks the same controls but returns names to
 * check against, not text. Nothing is kept between calls, so the session must not change while one
 * runs.
 */
#include "serve/panel_view.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "text/json.h"

namespace vorn::panelhost {

namespace {

using Member = std::pair<const char*, std::string>;  // a key and its JSON value

// Escapes the keys only: each value must already be JSON, so a text goes through jsonString first.
// {"id", "7"} gives {"id":7}, a number.
std::string object(std::initializer_list<Member> members) {
    std::string out = "{";
    for (const Member& member : members) {
        // Longer than the opening brace means that a member is already there, so no comma leads or
        // trails, and no members give {}.
        if (out.size() > 1) {
            out += ',';
        }
        out += jsonString(member.first) + ":" + member.second;
    }
    return out + "}";
}

// Joins items that are JSON already, in their order; an empty vector gives [].
std::string array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const std::string& item : items) {
        if (out.size() > 1) {
            out += ',';
        }
        out += item;
    }
    return out + "]";
}

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string textOrNull(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : "null";
}

// The first property of that name counts. An absent one gives nullopt, which the view shows as
// null, while one with an empty value stays an empty text.
std::optional<std::string> propertyOf(const ControlState& control, const char* name) {
    for (const auto& property : control.properties) {
        if (property.first == name) {
            return property.second;
        }
    }
    return std::nullopt;
}

std::string statesheetOf(const ControlState& control, const Facility& facility) {
    const std::optional<std::string> sheet = propertyOf(control, "statesheet");
    if (!sheet) {
        return "null";
    }
    // A statesheet the facility has no colour for still shows its name, with a null colour, so a
    // page can tell it from a control without a statesheet.
    const auto colour = facility.statesheetColours.find(*sheet);
    return object(
        {{"name", jsonString(*sheet)},
         {"colour", colour == facility.statesheetColours.end() ? std::string("null")
                                                               : jsonString(colour->second)}});
}

std::string listOf(const ControlState& control, const std::optional<ListControl>& list,
                   const Facility& facility, const std::map<ControlName, std::int32_t>& picks) {
    // A panel's list belongs to one control id; the panel's other controls get null here.
    if (!list || list->id != control.id) {
        return "null";
    }
    std::vector<std::string> entries;
    for (const auto& [entry, name] : facility.entriesOf(*list)) {
        entries.push_back(object({{"entry", number(entry)}, {"name", jsonString(name)}}));
    }
    // Keyed by panel and control together, so that the same id on two panels keeps two picks.
    const auto picked = picks.find(ControlName{control.panel, control.id});
    // "selected" is the text of the host's "select" property and "picked" the entry number from a
    // page; neither is derived from the other, so they may differ.
    return object({{"selected", textOrNull(propertyOf(control, "select"))},
                   {"picked", picked == picks.end() ? std::string("null") : number(picked->second)},
                   {"entries", array(entries)}});
}

// `list` is the list of the control's panel, if it has one.
std::string controlView(const ControlState& control, const std::optional<ListControl>& list,
                        const Facility& facility,
                        const std::map<ControlName, std::int32_t>& picks) {
    // Pairs in an array, not members of an object, keep the order of the properties and any name
    // that comes twice.
    std::vector<std::string> properties;
    for (const auto& [name, value] : control.properties) {
        properties.push_back(array({jsonString(name), jsonString(value)}));
    }
    return object({{"id", jsonString(control.id)},
                   {"declared", control.declared ? "true" : "false"},
                   {"properties", array(properties)},
                   {"text", textOrNull(propertyOf(control, "text"))},
                   {"statesheet", statesheetOf(control, facility)},
                   {"list", listOf(control, list, facility, picks)}});
}

// Starts the next member `key` of the object `out` is writing, after the
// members before it; its value follows.
std::string& member(std::string& out, const char* key) {
    // An object just opened ends in '{'; after a finished value the last character is another one,
    // even for a nested object, which ends in '}'. `out` must not be empty, as back() needs a
    // character.
    if (out.back() != '{') {
        out += ',';
    }
    // Returns `out` itself, so the caller appends the value with += or hands the string on, as
    // panelView does to appendPanels. A call without a value after it would leave broken JSON.
    return out += jsonString(key) + ":";
}

// The controls of each panel the host holds controls of, in the order of
// its first control, and those of the panels shown first, in the order shown.
using PanelControls = std::vector<std::pair<std::string, std::vector<const ControlState*>>>;

// `places` maps a panel's name to its index in `panels`; an index stays right when the vector
// grows, where a pointer to an element would not. With B shown and controls on A, B and A, B gets
// 0 and A gets 1: the result is B with one control, then A with two. The control pointers hold
// only while the state's controls stay where they are.
PanelControls controlsByPanel(const HostState& state) {
    PanelControls panels;
    std::map<std::string, std::size_t> places;
    const auto place = [&](const std::string& panel) {
        const auto [found, added] = places.try_emplace(panel, panels.size());
        if (added) {
            panels.emplace_back(panel, std::vector<const ControlState*>());
        }
        return found->second;
    };
    // This pass runs first to give shown panels the front places, and it also keeps a shown panel
    // that has no controls, with an empty list.
    for (const ShownLayout& shown : state.layouts()) {
        place(shown.panel);
    }
    for (const ControlState& control : state.controls()) {
        panels[place(control.panel)].second.push_back(&control);
    }
    return panels;
}

// Appends the panels to `out`, each control's text written into it as it
// is made, so that the view of many controls holds no more than itself.
void appendPanels(std::string& out, const HostState& state,
                  const std::map<ControlName, std::int32_t>& picks) {
    out += '[';
    for (const auto& [panel, controls] : controlsByPanel(state)) {
        std::optional<std::string> layout;
        // Runs through to the end, so the last layout shown on the panel counts; a panel with none
        // gets null.
        for (const ShownLayout& shown : state.layouts()) {
            if (shown.panel == panel) {
                layout = shown.layout;
            }
        }
        // Looked up once per panel and passed to each of its controls.
        const std::optional<ListControl> list = state.facility().listOn(panel);
        // A '[' at the end means that no panel was written yet. The brace opened here is what lets
        // the first member go without a comma.
        out += out.back() == '[' ? "{" : ",{";
        member(out, "panel") += jsonString(panel);
        member(out, "layout") += textOrNull(layout);
        member(out, "controls") += '[';
        for (const ControlState* control : controls) {
            if (out.back() != '[') {
                out += ',';
            }
            out += controlView(*control, list, state.facility(), picks);
        }
        out += "]}";
    }
    out += ']';
}

// Crosspoints are nested under their device, each with the source's name resolved through its own
// router, since sourceName takes the router as well as the number.
std::string routersView(const HostState& state) {
    std::vector<std::string> routers;
    for (const auto& [device, router] : state.routers()) {
        std::vector<std::string> crosspoints;
        for (const auto& [destination, source] : router.crosspoints) {
            crosspoints.push_back(object({{"destination", number(destination)},
                                          {"source", number(source)},
                                          {"name", jsonString(state.sourceName(router, source))}}));
        }
        routers.push_back(object({{"device", number(device)},
                                  {"label", jsonString(router.label)},
                                  {"crosspoints", array(crosspoints)},
                                  {"registered", jsonString(state.registrations(device))}}));
    }
    return array(routers);
}

std::string queriesView(const Facility& facility) {
    std::vector<std::string> queries;
    for (const std::string& query : facility.queries) {
        queries.push_back(jsonString(query));
    }
    return array(queries);
}

std::string timersView(const HostState& state) {
    std::vector<std::string> timers;
    for (const auto& [id, timer] : state.timers()) {
        timers.push_back(object(
            {{"id", number(id)}, {"period", number(timer.period)}, {"next", number(timer.due)}}));
    }
    return array(timers);
}

// The stopped case leaves the switch for the last return, so that every path returns a word, even
// for a value outside the enum.
const char* stateWord(HostView::State state) {
    switch (state) {
        case HostView::State::running:
            return "running";
        case HostView::State::stopping:
            return "stopping";
        case HostView::State::stopped:
            break;
    }
    return "stopped";
}

}  // namespace

// Meant for a panel that the host has already destroyed: it does not check this, and gives the
// second reason whenever no close was requested.
std::string whyGone(const Session& session) {
    return session.host().closeRequested()
               ? "The panel asked to be closed (it sent \"AS\" outside its destructor), and the "
                 "host destroyed it."
               : "The host destroyed the panel: it touched host memory it must not.";
}

// "ended" is null until there is an ending; within one, only "event" may be null, for an end
// outside any event.
std::string hostView(const HostView& host) {
    const std::string ended = host.ended ? object({{"word", jsonString(host.ended->word)},
                                                   {"text", jsonString(host.ended->text)},
                                                   {"at", jsonString(host.ended->at)},
                                                   {"event", textOrNull(host.ended->event)},
                                                   {"report", jsonString(host.ended->report)}})
                                         : std::string("null");
    return object({{"state", jsonString(stateWord(host.state))},
                   {"busy", textOrNull(host.busy)},
                   {"ended", ended},
                   {"restart", host.restart ? "true" : "false"}});
}

std::string panelView(const Session& session, const ViewContext& context) {
    const SimulatedHost& host = session.host();
    const HostState& state = host.state();
    const ViewTitle& title = context.title;
    const PanelEnd& end = context.end;
    std::string out = "{";
    member(out, "library") += jsonString(title.library);
    member(out, "facility") += jsonString(title.facility);
    member(out, "folder") += jsonString(title.folder);
    member(out, "alive") += session.alive() ? "true" : "false";
    appendPanels(member(out, "panels"), state, context.picks);
    member(out, "routers") += routersView(state);
    // The later of the two clocks, so the page never shows a time behind the session's own: with
    // 1200 in the context and 1500 in the state it gets 1500.
    member(out, "clock") += number(std::max(context.clock, state.now()));
    member(out, "clockRuns") += context.clockRuns ? "true" : "false";
    member(out, "timers") += timersView(state);
    member(out, "queries") += queriesView(state.facility());
    member(out, "violations") += number(static_cast<std::int64_t>(host.violations().size()));
    // An empty text stands for "has not happened" and becomes null, here and for the summary.
    member(out, "gone") += end.gone.empty() ? std::string("null") : jsonString(end.gone);
    member(out, "summary") += end.summary.empty() ? std::string("null") : jsonString(end.summary);
    return out + "}";
}

PanelOutline outlineOf(const Session& session) {
    PanelOutline outline;
    const HostState& state = session.host().state();
    // Remembers the answer for each panel, nullopt too, so listOn is asked once per panel however
    // many controls it has.
    std::map<std::string, std::optional<ListControl>> lists;  // by panel
    for (const ControlState& control : state.controls()) {
        outline.controls.insert(ControlName{control.panel, control.id});
        auto list = lists.find(control.panel);
        if (list == lists.end()) {
            list = lists.emplace(control.panel, state.facility().listOn(control.panel)).first;
        }
        // A list enters the outline only through a control the host holds; one that the facility
        // names but no control carries stays out.
        if (list->second && list->second->id == control.id) {
            outline.lists.insert(ControlName{control.panel, control.id});
        }
    }
    outline.crosspoints = KnownCrosspoints::of(state.facility());
    return outline;
}

}  // namespace vorn::panelhost
