// The child process of serve that carries the panel: it builds the panel,
// takes the pages' events from its parent on standard input, one at a time,
// ticks the running timers on the real clock, and tells the parent each step
// as it goes (process/child_report.h): the trace, the view after each step,
// and which step keeps the panel busy; so that when the panel crashes or
// hangs, the parent can say where. Ctrl-C is the parent's: a stop from it
// destroys the panel.
#pragma once

#include "serve/serve.h"

namespace vorn::panelhost {

// The session of the panel, as the parent asked for it; its exit code.
int serveInChild(const ServeOptions& options, const ChildPlumbing& plumbing);

}  // namespace vorn::panelhost
