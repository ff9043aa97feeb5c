// The panel as a page draws it, in JSON: each panel with the layout it
// shows and its controls, each control's properties as the host shows them
// (a "text" as a label, a "statesheet" as the colour the facility names for
// it, the "select" of a list as its highlighted entry, with the entries'
// names from the facility); the routers' crosspoints and registrations; the
// clock and the running timers; and the count of violations.
#pragma once

#include <string>

#include "host/session.h"
#include "serve/page_event.h"

namespace vorn::panelhost {

struct ViewTitle {
    std::string library;
    std::string facility;
    std::string folder;
};

// Texts are JSON strings as the --json trace writes them: each byte as the
// character of the same number. `summary` is the last line of the run, once
// the panel is destroyed, else empty.
std::string panelView(const Session& session, const ViewTitle& title, const std::string& summary);

// What a page may press and pick in, as the host holds it now.
PanelOutline outlineOf(const Session& session);

}  // namespace vorn::panelhost
