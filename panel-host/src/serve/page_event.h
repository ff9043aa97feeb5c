// What a page asks the host to deliver to the panel: a button event (a
// press, or a pick in a list), a revertive, a parent query or a tick of the
// clock. Each comes as the body of a POST, form-encoded, and is read whole
// before anything is queued: a request that cannot be read is refused with
// the reason, and the panel never hears of it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/facility.h"

namespace vorn::panelhost {

struct PageEvent {
    enum class Kind { press, pick, revertive, query, tick };
    Kind kind = Kind::press;
    std::string panel;        // press, pick
    std::string id;           // press, pick
    std::string text;         // press: the button's command; revertive, query: the text
    std::int32_t device = 0;  // revertive
    std::int32_t number = 0;  // pick: the entry; revertive: the index; tick: milliseconds
};

// A page's event as its request gives it: its kind (the last word of its
// address) and the fields of its form, to be read by readPageEvent.
struct PageForm {
    std::string kind;
    std::map<std::string, std::string> fields;
};

// What the host holds that a page may act on: the controls it can press and
// the lists it can pick in.
struct PanelOutline {
    std::set<ControlName> controls;
    std::set<ControlName> lists;
};

// The outline as the fields of a record between processes: PANEL, ID and
// "list" or "control" for each control; and back.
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

// The event of `kind` ("press", "pick", "revertive", "query" or "tick") from
// its fields, against what the host holds.
struct PageEventReading {
    PageEvent event;
    std::string error;  // empty when the event was read
};
PageEventReading readPageEvent(std::string_view kind,
                               const std::map<std::string, std::string>& fields,
                               const PanelOutline& outline);

}  // namespace vorn::panelhost
