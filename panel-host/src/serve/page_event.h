// What a page asks the host to deliver to the panel: a button event (a
// press, or a pick in a list), a revertive, a route from outside the panel,
// a parent query or a tick of the clock. Each comes as the body of a POST, form-encoded, and is
// read whole, once, into the host event it asks for before anything is queued: a request that
// cannot be read is refused with the reason, and the panel never hears of it. The event goes on to
// the panel's process as its record: the script line that delivers it, read back there by the
// script's reader.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/facility.h"
#include "host/host_event.h"
#include "host/known_crosspoints.h"
#include "script/script.h"

namespace vorn::panelhost {

// What the host holds that a page may act on: the controls it can press,
// the lists it can pick in, and the crosspoints it can route.
struct PanelOutline {
    std::set<ControlName> controls;
    std::set<ControlName> lists;
    KnownCrosspoints crosspoints;
};

// The outline as the fields of a record between processes: PANEL, ID and
// "list" or "control" for each control, DEVICE, "" and "router" for each
// router, DEVICE, INDEX and "destination" or "source" for each of its
// crosspoints' ends; and back.
std::vector<std::string> outlineFields(const PanelOutline& outline);
PanelOutline outlineOfFields(const std::vector<std::string>& fields);

// The fields of a form-encoded body (application/x-www-form-urlencoded):
// NAME=VALUE pairs joined by '&', '+' for a space, %XX for any byte. A name
// given twice, a pair without '=' or a broken %XX is an error.
struct FormReading {
    std::map<std::string, std::string> fields;
    std::string error;  // empty when the body was read
};
FormReading readForm(std::string_view body);

// The host event of `kind` ("press", "pick", "revertive", "route", "query"
// or "tick") from its fields, against what the host holds: a press or a pick
// as the button event the host sends for it (a pick's command "index=N"), a
// route only to a crosspoint the facility knows.
struct PageEventReading {
    std::optional<HostEvent> event;
    std::string error;  // empty when the event was read
};
PageEventReading readPageEvent(std::string_view kind,
                               const std::map<std::string, std::string>& fields,
                               const PanelOutline& outline);

// A page's event as its record to the panel's process: the script line that
// delivers it (script/script_writer.h); and the record read back into the
// event by the script's reader, or what is wrong with it.
std::string eventRecordOf(const HostEvent& event);
EventReading eventOfRecord(std::string_view record);

}  // namespace vorn::panelhost
