// serve: the panel on the simulated facility, as run runs it, with a page on
// which it can be seen and worked. The panel lives in a child process of its
// own (serve_child.h), as in run, so that a panel that crashes, hangs or
// ends the process is reported on the page and in the terminal, and the
// threads that serve the pages never share a process with it. The parent
// serves the pages, hands their events on to the child one at a time, and
// watches it. SIGINT or SIGTERM destroys the panel (with its "AS" and the
// checks) and stops the server.
#pragma once

#include <string>

#include "panel_folder.h"

namespace vorn::panelhost {

struct ServeOptions {
    std::string library;
    std::string layout;  // the --layout word; empty: the one the library's file shows
    std::string facilityPath;
    std::string folder = kDefaultFolder;
    std::string listen = "127.0.0.1:8080";
    // Seconds one event (one call into the panel with what it causes) may
    // take before the panel counts as hung; 0 for no limit.
    int timeoutSeconds = 120;
    // The page opens without a key in its address: every user of the
    // machine may work the panel.
    bool withoutKey = false;
    // In the child that carries the panel: the file it reports to
    // (process/child_report.h).
    std::string childReport;
};

// 0 when the panel broke no rule of the plug-in contract, 1 when it did or
// when it crashed, hung or ended the process, 2 when the input is wrong
// (the library, the facility, the address).
int runServe(const ServeOptions& options);

}  // namespace vorn::panelhost
