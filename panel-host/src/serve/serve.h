// serve: the panel on the simulated facility, as run runs it, with a page on
// which it can be seen and worked. The panel lives in a child process of its
// own (serve_child.h), as in run, so that a panel that crashes, hangs or
// ends the process is reported on the page and in the terminal, and the
// threads that serve the pages never share a process with it. The parent
// serves the pages, hands their events on to the child one at a time, and
// watches it. SIGINT, SIGTERM or SIGHUP (the terminal closed) destroys the
// panel (with its "AS" and the checks) and stops the server.
#pragma once

#include <string>

#include "process/child_plumbing.h"
#include "serve/serve_options.h"

namespace vorn::panelhost {

// 0 when the panel broke no rule of the plug-in contract, 1 when it did or
// when it crashed, hung or ended the process, 2 when the input is wrong
// (the library, the facility, the address). In the panel's child,
// `plumbing` names the channel to the parent.
int runServe(const ServeOptions& options, const ChildPlumbing& plumbing);

}  // namespace vorn::panelhost
