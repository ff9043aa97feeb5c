// What a user gives diff, and the table of its options (text/option_table.h),
// from which the command line reads them and each build's run is given
// those it shares with run.
#pragma once

#include <string>

#include "panel_folder.h"
#include "run/run_options.h"
#include "text/option_table.h"
#include "text/terminal_colour.h"

namespace vorn::panelhost {

struct DiffOptions {
    std::string oldLibrary;  // the build the other is held against
    std::string newLibrary;
    std::string layout;        // the --layout word; empty: the one each library's file shows
    std::string facilityPath;  // empty: a facility that knows nothing
    std::string folder = kDefaultFolder;
    std::string colour = kColourByTerminal;  // the --color word
    std::string scriptPath;                  // a file: both builds play it
    bool keepGoing = false;
    bool json = false;
    int timeoutSeconds = kRunTimeoutSeconds;
};

const OptionTable<DiffOptions>& diffOptionTable();

// The options of run that play `library` as `options` say.
RunOptions runOptionsFor(const DiffOptions& options, const std::string& library);

}  // namespace vorn::panelhost
