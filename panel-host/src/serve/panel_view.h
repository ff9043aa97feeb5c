// The panel as a page draws it, in JSON: each panel with the layout it
// shows and its controls, each control's properties as the host shows them
// (a "text" as a label, a "statesheet" as the colour the facility names for
// it, the "select" of a list as its highlighted entry, with the entries'
// names from the facility and the entry the page picked last); the routers'
// crosspoints and registrations; the host's clock and the running timers;
// the parent queries the facility names; and the count of violations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host/session.h"
#include "serve/page_event.h"

namespace vorn::panelhost {

struct ViewTitle {
    std::string library;
    std::string facility;
    std::string folder;
};

// How the panel ended, where it has: the last line of the run, once the
// panel is destroyed at its end; or why the host destroyed it before that.
struct PanelEnd {
    std::string summary;
    std::string gone;
};

// Why the host destroyed a panel it built, before the end of the run: it
// asked to be closed, or touched host memory it must not.
std::string whyGone(const Session& session);

// What serve adds to what the session holds.
struct ViewContext {
    ViewTitle title;
    PanelEnd end;
    // The host's clock, in simulated milliseconds, and whether it follows
    // the real clock from there (while the panel lives and takes events).
    std::int64_t clock = 0;
    bool clockRuns = false;
    // The entry each list was last picked at from a page.
    std::map<ControlName, std::int32_t> picks;
};

// Texts are JSON strings as the --json trace writes them: each byte as the
// character of the same number.
std::string panelView(const Session& session, const ViewContext& context);

// The host as a page shows it: whether it runs, stops or has stopped; the
// step that keeps the panel busy; where the panel's process ended before
// its session did, how (a word for it, the line that says it, and the
// report with the event and the trace before it); and whether a page may
// start the panel again.
struct HostView {
    enum class State { running, stopping, stopped };
    State state = State::running;
    std::optional<std::string> busy;  // what the panel is called for
    struct Ending {
        std::string word;                  // crashed, hung, exited, interrupted, not-started
        std::string text;                  // WHERE: HOW
        std::string at;                    // what the step did
        std::optional<std::string> event;  // the event it was in
        std::string report;                // all of it, with the trace before it
    };
    std::optional<Ending> ended;
    bool restart = false;
};
std::string hostView(const HostView& host);

// What a page may press and pick in, as the host holds it now.
PanelOutline outlineOf(const Session& session);

}  // namespace vorn::panelhost
