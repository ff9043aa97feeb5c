/*
 * Builds button events, compares events by value and turns an event into its trace line.
 * traceEvent() visits the variant with TraceTexts for the words and, if there are any, again with
 * TraceFieldsOf for the fields. Both visitors have an overload for each alternative of HostEvent,
 * so an event added to the variant does not compile here until both can take it. Text and fields
 * are written separately, so a change to what an event tells has to be made in both.
 */
#include "host/host_event.h"

#include <tuple>

#include "kit/shown_text.h"

namespace vorn::panelhost {

namespace event {

// The braces fill the members in the order the header declares them, so a member moved or inserted
// there shifts the values given here and in the two makers below.
Button Button::plain(std::string panel, std::string id, std::string command) {
    return Button{std::move(panel), std::move(id), std::move(command), Way::button, 0};
}

// The command is left empty and Way::press tells this apart from plain() with an empty command:
// the two have the same trace line but do not compare equal.
Button Button::press(std::string panel, std::string id) {
    return Button{std::move(panel), std::move(id), std::string(), Way::press, 0};
}

// The entry is kept twice, as text within the command the panel gets and as the number in `entry`,
// so nobody has to parse it back out of the command.
Button Button::pick(const ListControl& list, std::int32_t entry) {
    return Button{list.panel, list.id, pickCommand(std::to_string(entry)), Way::pick, entry};
}

// These operators stand in the events' own namespace, where argument-dependent lookup finds them
// when std::variant compares two HostEvents. The variant compares the alternatives first, so
// events of different types are unequal without a call here.
bool operator==(const Load& one, const Load& other) {
    return one.folder == other.folder;
}

// The way and the entry count as well: a pick of entry 3 is not equal to a plain button that
// carries the very same command.
bool operator==(const Button& one, const Button& other) {
    return std::tie(one.panel, one.id, one.command, one.way, one.entry) ==
           std::tie(other.panel, other.id, other.command, other.way, other.entry);
}

bool operator==(const Revertive& one, const Revertive& other) {
    return std::tie(one.device, one.index, one.text) ==
           std::tie(other.device, other.index, other.text);
}

bool operator==(const Route& one, const Route& other) {
    return std::tie(one.device, one.destination, one.source) ==
           std::tie(other.device, other.destination, other.source);
}

// Two ticks of one timer at different clock times are different events.
bool operator==(const Timer& one, const Timer& other) {
    return one.id == other.id && one.clock == other.clock;
}

// The texts are compared as optionals: null data equals null data, but not an empty text.
bool operator==(const Query& one, const Query& other) {
    return one.text == other.text && one.hold == other.hold;
}

// A block held as 0 differs from one handed back as it comes, even when their texts are the same.
bool operator==(const HandBack& one, const HandBack& other) {
    return one.held == other.held && one.text == other.text;
}

bool operator==(const RawCallback& one, const RawCallback& other) {
    return one.reason == other.reason && one.withRecord == other.withRecord;
}

bool operator==(const Tick& one, const Tick& other) {
    return one.ms == other.ms;
}

// With no members to differ in, two of these are equal; the operator is still needed, as
// std::variant's == requires one of every alternative.
bool operator==(const Rebuild&, const Rebuild&) {
    return true;
}

bool operator==(const Destroy&, const Destroy&) {
    return true;
}

}  // namespace event

// The destination comes before the source: device 1, destination 5, source 12 gives "route 1 5
// 12". HostState::route() takes the source first, so the two orders are easily swapped.
std::string routeLine(const event::Route& route) {
    return "route " + std::to_string(route.device) + " " + std::to_string(route.destination) + " " +
           std::to_string(route.source);
}

namespace {

using kit::quotedShown;

// Used by both visitors, so that the line and its fields describe the data in the same words. The
// literals last as long as the process.
const char* dataOf(const event::RawCallback& callback) {
    return callback.withRecord ? "(a zeroed record)" : "(data null)";
}

// Words for a person: strings go through quotedShown(), numbers are written as they are. An
// overload that returns nullopt makes traceEvent() write no line.
struct TraceTexts {
    std::optional<std::string> operator()(const event::Load& load) const {
        return "load_vorn_client_script(host, " + quotedShown(load.folder) + ")";
    }
    std::optional<std::string> operator()(const event::Button& button) const {
        return "button panel " + quotedShown(button.panel) + " id " + quotedShown(button.id) +
               " command " + quotedShown(button.command);
    }
    std::optional<std::string> operator()(const event::Revertive& revertive) const {
        return "revertive device " + std::to_string(revertive.device) + " index " +
               std::to_string(revertive.index) + " text " + quotedShown(revertive.text);
    }
    // A route reads as the script line that sets it.
    std::optional<std::string> operator()(const event::Route& route) const {
        return routeLine(route);
    }
    std::optional<std::string> operator()(const event::Timer& timer) const {
        return "timer " + std::to_string(timer.id) + " ticks at " + std::to_string(timer.clock) +
               " ms";
    }
    // Null data is the bare word null, not passed through quotedShown(). Whether the host holds
    // the answer block is not told here.
    std::optional<std::string> operator()(const event::Query& query) const {
        return "parent query " + (query.text ? quotedShown(*query.text) : std::string("null"));
    }
    std::optional<std::string> operator()(const event::HandBack& handBack) const {
        return "hand back answer block " + quotedShown(handBack.text);
    }
    std::optional<std::string> operator()(const event::RawCallback& callback) const {
        return "callback reason " + std::to_string(callback.reason) + " " + dataOf(callback);
    }
    std::optional<std::string> operator()(const event::Tick&) const { return std::nullopt; }
    std::optional<std::string> operator()(const event::Rebuild&) const { return std::nullopt; }
    std::optional<std::string> operator()(const event::Destroy&) const {
        return std::string("destroy the panel");
    }
};

// The same events as typed fields. A line's first field is "event" with its kind, and strings are
// handed over as they are, without quotedShown().
struct TraceFieldsOf {
    std::vector<TraceField> operator()(const event::Load& load) const {
        return {TraceField::text("event", "load"), TraceField::text("folder", load.folder)};
    }
    std::vector<TraceField> operator()(const event::Button& button) const {
        return {TraceField::text("event", "button"), TraceField::text("panel", button.panel),
                TraceField::text("id", button.id), TraceField::text("command", button.command)};
    }
    std::vector<TraceField> operator()(const event::Revertive& revertive) const {
        return {
            TraceField::text("event", "revertive"), TraceField::number("device", revertive.device),
            TraceField::number("index", revertive.index), TraceField::text("text", revertive.text)};
    }
    std::vector<TraceField> operator()(const event::Route& route) const {
        return {TraceField::text("event", "route"), TraceField::number("device", route.device),
                TraceField::number("destination", route.destination),
                TraceField::number("source", route.source)};
    }
    std::vector<TraceField> operator()(const event::Timer& timer) const {
        return {TraceField::text("event", "timer"), TraceField::number("timer", timer.id),
                TraceField::number("clock", timer.clock)};
    }
    // A null pointer stands for null data, so that it stays distinct from an empty text. The other
    // pointer is into the event's own string, which outlives this call.
    std::vector<TraceField> operator()(const event::Query& query) const {
        return {TraceField::text("event", "query"),
                TraceField::textOrNull("query", query.text ? query.text->c_str() : nullptr)};
    }
    // The kind is "release" here, while the text of the same line says "hand back".
    std::vector<TraceField> operator()(const event::HandBack& handBack) const {
        return {TraceField::text("event", "release"), TraceField::text("text", handBack.text)};
    }
    std::vector<TraceField> operator()(const event::RawCallback& callback) const {
        return {TraceField::text("event", "callback"),
                TraceField::number("reason", callback.reason),
                TraceField::text("data", dataOf(callback))};
    }
    // Empty to match the nullopt of TraceTexts; traceEvent() does not get as far as asking for
    // these.
    std::vector<TraceField> operator()(const event::Tick&) const { return {}; }
    std::vector<TraceField> operator()(const event::Rebuild&) const { return {}; }
    std::vector<TraceField> operator()(const event::Destroy&) const {
        return {TraceField::text("event", "destroy")};
    }
};

}  // namespace

std::optional<std::string> traceText(const HostEvent& event) {
    return std::visit(TraceTexts{}, event);
}

std::vector<TraceField> traceFields(const HostEvent& event) {
    return std::visit(TraceFieldsOf{}, event);
}

void traceEvent(Trace& trace, const HostEvent& event) {
    // Tested first, so that a run without a trace does not pay for building the strings.
    if (trace.style() == TraceStyle::none) {
        return;
    }
    // The text alone decides whether there is a line; the fields are built only once there is one.
    if (const std::optional<std::string> text = traceText(event)) {
        trace.write(TraceKind::host, *text, traceFields(event));
    }
}

}  // namespace vorn::panelhost
