// What a user gives validate, and the table of its options
// (text/option_table.h), from which the command line reads them and each
// check's child is given them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/slow_calls.h"
#include "panel_folder.h"
#include "text/option_table.h"
#include "text/terminal_colour.h"

namespace vorn::panelhost {

// Random events and the seconds a panel may take, unless told.
inline constexpr std::uint64_t kValidateEvents = 20000;
inline constexpr int kValidateTimeoutSeconds = 10;
// How many times as long a panel may take under memcheck, unless told.
inline constexpr int kMemcheckSlowdown = 20;
// Where the replays of failed checks go, unless told.
inline constexpr char kDefaultReplayFolder[] = "validate-replays";

struct ValidateOptions {
    std::string library;
    std::string layout;        // the --layout word; empty: the one the library's file shows
    std::string facilityPath;  // empty: a facility that knows nothing
    std::string folder = kDefaultFolder;
    std::string colour = kColourByTerminal;  // the --color word
    std::uint64_t seed = 0;                  // a fresh one unless seedGiven
    std::uint64_t events = kValidateEvents;
    // Seconds the panel may go without returning from a call before it
    // counts as hung; 0 for no limit. Unless timeoutGiven, kMemcheckSlowdown
    // times as long under memcheck.
    int timeoutSeconds = kValidateTimeoutSeconds;
    // Milliseconds one call may keep the host busy before the check fails;
    // 0 for no limit. Unless slowGiven, kMemcheckSlowdown times as long
    // under memcheck.
    int slowMs = kSlowCallMs;
    bool slowGiven = false;
    bool seedGiven = false;
    bool timeoutGiven = false;
    std::vector<std::string> checks;   // empty: every check
    std::vector<std::string> skipped;  // checks not to run
    // The folder the replay scripts of failed checks go to, one CHECK.script
    // for each.
    std::string replayFolder = kDefaultReplayFolder;
    bool list = false;       // list the checks and stop
    bool json = false;       // one JSON object per check
    bool memcheck = false;   // each child under valgrind's memcheck
    bool noGuard = false;    // checked host memory instead of guarded pages
    bool inProcess = false;  // run the checks here, without child processes
    bool verbose = false;    // the full trace of each check
    bool coverage = false;   // what each check exercised, in its report
};

// The options; a check's child is given the one check it runs as --check.
const OptionTable<ValidateOptions>& validateOptionTable();

}  // namespace vorn::panelhost
