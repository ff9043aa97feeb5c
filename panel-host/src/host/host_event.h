// A host event as a value: one call of the host into the panel (the
// factory, callback() with each kind of data, the destructor), or one step of
// the host that makes such calls (a move of the clock, a rebuild). An event
// reaches the panel only as one of these (Session::deliver), and the session
// makes one of each thing it delivers of its own accord (a revertive, a
// timer's tick); the trace writes it from here, and scripts from
// script/script_writer.h, so that the trace, a recorded session and
// validate's replays write every event the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/facility.h"
#include "host/trace.h"

namespace vorn::panelhost {

namespace event {

// The factory builds the panel with `folder`.
struct Load {
    std::string folder;
};

// callback() with a button record. A script names a pick of an entry in the
// shown panel's list, and a press of a control of the shown panel with no
// command, by verbs of their own.
struct Button {
    enum class Way { button, press, pick };
    std::string panel;
    std::string id;
    std::string command;
    Way way = Way::button;
    std::int32_t entry = 0;  // of a pick

    static Button plain(std::string panel, std::string id, std::string command);
    static Button press(std::string panel, std::string id);
    // The host's own button command for a pick: "index=" and the entry.
    static Button pick(const ListControl& list, std::int32_t entry);
};

// callback() with a revertive record.
struct Revertive {
    std::int32_t device = 0;
    std::int32_t index = 0;
    std::string text;
};

// A crosspoint set from outside the panel: router `device` routes `source`
// to `destination`, as an operator elsewhere would; where the panel has
// registered for the destination, the router's revertive follows.
struct Route {
    std::int32_t device = 0;
    std::int32_t destination = 0;
    std::int32_t source = 0;
};

// callback() with a timer's tick, at `clock` ms of the simulated clock: the
// session's clock, which it gives the ticks it delivers.
struct Timer {
    std::int32_t id = 0;
    std::int64_t clock = 0;
};

// A parent query: its text, or null data; with `hold` the host keeps the
// answer block until it hands it back on its own.
struct Query {
    std::optional<std::string> text;
    bool hold = false;
};

// RELEASE_TEXT of an answer block with `text`: the one the host held as
// `held` (0 the oldest), or, without, one it hands back as it comes. The
// text is what the host read of the block, which the session gives.
struct HandBack {
    std::optional<std::size_t> held;
    std::string text = std::string();
};

// callback() with any reason, data null or a zeroed host record.
struct RawCallback {
    int reason = 0;
    bool withRecord = false;
};

// The clock moves on `ms`, ticking the running timers on the way.
struct Tick {
    std::int64_t ms = 0;
};

// The panel is destroyed, if it lives, and a new one built on a fresh host.
struct Rebuild {};

// The panel's destructor.
struct Destroy {};

// Events are equal when every member is.
bool operator==(const Load& one, const Load& other);
bool operator==(const Button& one, const Button& other);
bool operator==(const Revertive& one, const Revertive& other);
bool operator==(const Route& one, const Route& other);
bool operator==(const Timer& one, const Timer& other);
bool operator==(const Query& one, const Query& other);
bool operator==(const HandBack& one, const HandBack& other);
bool operator==(const RawCallback& one, const RawCallback& other);
bool operator==(const Tick& one, const Tick& other);
bool operator==(const Rebuild& one, const Rebuild& other);
bool operator==(const Destroy& one, const Destroy& other);

}  // namespace event

using HostEvent = std::variant<event::Load, event::Button, event::Revertive, event::Route,
                               event::Timer, event::Query, event::HandBack, event::RawCallback,
                               event::Tick, event::Rebuild, event::Destroy>;

// The script line of a route, "route DEVICE DESTINATION SOURCE": the one
// form the trace, a recorded session and a replay write it in.
std::string routeLine(const event::Route& route);

// The event's line of the trace, for a person: none for a step whose calls
// have lines of their own (a tick, a rebuild).
std::optional<std::string> traceText(const HostEvent& event);
// The same line's fields in JSON, after its type.
std::vector<TraceField> traceFields(const HostEvent& event);
// Writes the event's line, if it has one, to `trace`.
void traceEvent(Trace& trace, const HostEvent& event);

}  // namespace vorn::panelhost
