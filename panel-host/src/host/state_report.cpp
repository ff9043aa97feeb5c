/*
 * Turns what the host holds into trace lines, each with a text for a person and fields for JSON.
 * reportState goes through layouts, controls, lists, routers and timers in that order and ends
 * with the clock, and every line leaves through stateLine. The helpers only read the state and
 * keep nothing between calls, so a report can be asked for again at any point.
 */
#include "host/state_report.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit/shown_text.h"

namespace vorn::panelhost {

using kit::quotedShown;
using kit::shown;

namespace {

// Fixes the kind for the whole report; lines of this kind are also printed in the quiet style.
void stateLine(Trace& trace, const std::string& human, std::initializer_list<TraceField> fields) {
    trace.write(TraceKind::state, human, fields);
}

void reportControl(const ControlState& control, Trace& trace) {
    std::string human =
        "panel " + quotedShown(control.panel) + " control " + quotedShown(control.id) + ":";
    for (const auto& property : control.properties) {
        human += " " + shown(property.first) + "=" + quotedShown(property.second);
    }
    // Without this the text would stop at the bare colon; the JSON line needs no such words, as
    // its field is there either way.
    if (control.properties.empty()) {
        human += " (no properties)";
    }
    stateLine(trace, human,
              {TraceField::text("panel", control.panel), TraceField::text("control", control.id),
               TraceField::text("properties", joinedProperties(control.properties))});
}

void reportRouter(const HostState& state, const Router& router, Trace& trace) {
    std::string human = "router " + std::to_string(router.device);
    if (!router.label.empty()) {
        human += " " + quotedShown(router.label);
    }
    human += ":";
    std::string crosspoints;
    // The pair 3, 7 reads "3<-7" and the source's name for a person, but "3=7" in the field, where
    // commas stand only between pairs: "1=4,3=7". The names are not in the field.
    for (const auto& crosspoint : router.crosspoints) {
        human += " " + std::to_string(crosspoint.first) + "<-" + std::to_string(crosspoint.second) +
                 " " + quotedShown(state.sourceName(router, crosspoint.second));
        if (!crosspoints.empty()) {
            crosspoints += ',';
        }
        crosspoints += std::to_string(crosspoint.first) + "=" + std::to_string(crosspoint.second);
    }
    const std::string ranges = state.registrations(router.device);
    // The word "none" is for a person only; the field stays empty, so a tool need not tell it from
    // a range.
    human += "; registered: " + (ranges.empty() ? std::string("none") : ranges);
    stateLine(
        trace, human,
        {TraceField::number("router", router.device), TraceField::text("crosspoints", crosspoints),
         TraceField::text("registered", ranges)});
}

// The list of a panel and its entries, as the facility names them.
void reportList(const Facility& facility, const ListControl& list, Trace& trace) {
    std::string human = "panel " + quotedShown(list.panel) + " list " + quotedShown(list.id) + ":";
    std::string entries;
    for (const auto& [entry, name] : facility.entriesOf(list)) {
        human += " " + std::to_string(entry) + "=" + quotedShown(name);
        entries += (entries.empty() ? "" : ",") + std::to_string(entry);
    }
    // Each entry adds at least its number to the field's text, so that text is empty only when the
    // loop found no entry at all.
    if (entries.empty()) {
        human += " (no entries named)";
    }
    stateLine(trace, human,
              {TraceField::text("panel", list.panel), TraceField::text("list", list.id),
               TraceField::text("entries", entries)});
}

// The lists of the panels the host knows of: those that show a layout or
// have controls, in the order the host came to know them.
void reportLists(const HostState& state, Trace& trace) {
    std::vector<std::string> panels;
    const auto know = [&panels](const std::string& panel) {
        // A panel that both shows a layout and has controls is met more than once; keeping only
        // its first mention reports its list once and leaves the order as it was.
        if (std::find(panels.begin(), panels.end(), panel) == panels.end()) {
            panels.push_back(panel);
        }
    };
    for (const ShownLayout& shown : state.layouts()) {
        know(shown.panel);
    }
    for (const ControlState& control : state.controls()) {
        know(control.panel);
    }
    for (const std::string& panel : panels) {
        // A panel without a list gets no line, unlike a list without entries, which is reported as
        // such.
        if (const std::optional<ListControl> list = state.facility().listOn(panel)) {
            reportList(state.facility(), *list, trace);
        }
    }
}

}  // namespace

void reportState(const HostState& state, Trace& trace) {
    for (const ShownLayout& shown : state.layouts()) {
        stateLine(
            trace, "panel " + quotedShown(shown.panel) + " shows " + quotedShown(shown.layout),
            {TraceField::text("panel", shown.panel), TraceField::text("layout", shown.layout)});
    }
    for (const ControlState& control : state.controls()) {
        reportControl(control, trace);
    }
    reportLists(state, trace);
    for (const auto& entry : state.routers()) {
        reportRouter(state, entry.second, trace);
    }
    // The next tick is a point in time, not the time left: with a tick at 1500 ms and the clock
    // line below at 1200 ms, 300 ms remain.
    for (const auto& [id, timer] : state.timers()) {
        stateLine(trace,
                  "timer " + std::to_string(id) + " every " + std::to_string(timer.period) +
                      " ms, next tick at " + std::to_string(timer.due) + " ms",
                  {TraceField::number("timer", id), TraceField::number("period", timer.period),
                   TraceField::number("next", timer.due)});
    }
    stateLine(trace, "clock at " + std::to_string(state.now()) + " ms",
              {TraceField::number("clock", state.now())});
}

}  // namespace vorn::panelhost
