// serve: the panel on the simulated facility, as run runs it, with a page on
// which it can be seen and worked. The thread that built the panel is the one
// that calls it, as on the host: events from the pages are queued and carried
// out one at a time, timers tick on the real clock, and revertives and ticks
// follow each callback. SIGINT or SIGTERM destroys the panel (with its
// "AS" and the checks) and stops the server.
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
};

// 0 when the panel broke no rule of the plug-in contract, 1 when it did, 2
// when the input is wrong (the library, the facility, the address).
int runServe(const ServeOptions& options);

}  // namespace vorn::panelhost
