// What a user gives serve, and the table of its options
// (text/option_table.h), from which the command line reads them and the
// panel's child is given them.
#pragma once

#include <string>

#include "host/slow_calls.h"
#include "panel_folder.h"
#include "text/option_table.h"
#include "text/terminal_colour.h"

namespace vorn::panelhost {

// Seconds one event may keep the panel busy, unless told.
inline constexpr int kServeTimeoutSeconds = 120;
inline constexpr char kDefaultListenAddress[] = "127.0.0.1:8080";
// The name a page saves the session's script under, where no --record
// names its file.
inline constexpr char kDefaultRecordName[] = "page-session.script";

struct ServeOptions {
    std::string library;
    std::string layout;  // the --layout word; empty: the one the library's file shows
    std::string facilityPath;
    std::string folder = kDefaultFolder;
    std::string colour = kColourByTerminal;  // the --color word
    std::string listen = kDefaultListenAddress;
    // Seconds one event (one call into the panel with what it causes) may
    // take before the panel counts as hung; 0 for no limit.
    int timeoutSeconds = kServeTimeoutSeconds;
    // Milliseconds one call may keep the host busy before a note says so;
    // 0 for no limit.
    int slowMs = kSlowCallMs;
    // The page opens without a key in its address: every user of the
    // machine may work the panel.
    bool withoutKey = false;
    // Where the page's session is written as a script as the panel's
    // process ends; empty: nowhere (a page may save it all the same).
    std::string recordPath;
};

const OptionTable<ServeOptions>& serveOptionTable();

// The script of the page's session: the file it is played from (the
// --record file, or the page's name for it), and the name alone, which a
// page saves it under.
std::string recordScriptPath(const ServeOptions& options);
std::string recordName(const ServeOptions& options);

}  // namespace vorn::panelhost
