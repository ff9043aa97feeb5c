// What a user gives run, and the table of its options (text/option_table.h),
// from which the command line reads them and the session's child is given
// them.
#pragma once

#include <string>

#include "host/slow_calls.h"
#include "panel_folder.h"
#include "text/option_table.h"
#include "text/terminal_colour.h"

namespace vorn::panelhost {

// Seconds the panel may go without returning from a call, unless told.
inline constexpr int kRunTimeoutSeconds = 120;

struct RunOptions {
    std::string library;
    std::string layout;        // the --layout word; empty: the one the library's file shows
    std::string facilityPath;  // empty: a facility that knows nothing
    std::string folder = kDefaultFolder;
    std::string colour = kColourByTerminal;  // the --color word
    std::string scriptPath;  // "-" for standard input; empty: the prompt, or standard input
    std::string recordPath;  // empty: no record
    // Plays a script on past an expectation or line that fails, to its end.
    bool keepGoing = false;
    bool quiet = false;
    bool json = false;
    // Tells after the summary what the session exercised of the facility,
    // the host's commands, the reasons, the queries and the timers.
    bool coverage = false;
    // Seconds the panel may go without returning from a call (in a line,
    // the start-up or the teardown) before it counts as hung; 0 for no limit.
    int timeoutSeconds = kRunTimeoutSeconds;
    // Milliseconds one call may keep the host busy before a note says so;
    // 0 for no limit.
    int slowMs = kSlowCallMs;
    bool inProcess = false;
};

const OptionTable<RunOptions>& runOptionTable();

}  // namespace vorn::panelhost
