// What a user gives serve, and the table of its options
// (text/option_table.h), from which the command line reads them and the
// panel's child is given them.
#pragma once

#include <string>

#include "panel_folder.h"
#include "text/option_table.h"

namespace vorn::panelhost {

// Seconds one event may keep the panel busy, unless told.
inline constexpr int kServeTimeoutSeconds = 120;
inline constexpr char kDefaultListenAddress[] = "127.0.0.1:8080";

struct ServeOptions {
    std::string library;
    std::string layout;  // the --layout word; empty: the one the library's file shows
    std::string facilityPath;
    std::string folder = kDefaultFolder;
    std::string listen = kDefaultListenAddress;
    // Seconds one event (one call into the panel with what it causes) may
    // take before the panel counts as hung; 0 for no limit.
    int timeoutSeconds = kServeTimeoutSeconds;
    // The page opens without a key in its address: every user of the
    // machine may work the panel.
    bool withoutKey = false;
};

const OptionTable<ServeOptions>& serveOptionTable();

}  // namespace vorn::panelhost
