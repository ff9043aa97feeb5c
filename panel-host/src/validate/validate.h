// validate: a battery of named checks of a panel library against the plug-in
// contract (validate/checks.h), each run in a child process of its own so
// that a panel that crashes or hangs fails its check, and the rest still
// run. Every failure names the check, the reason, the event and the events
// before it, and leaves a script that `panel-host run` plays to the same
// failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel_folder.h"

namespace vorn::panelhost {

struct ValidateOptions {
    std::string library;
    std::string layout;        // the --layout word; empty: the one the library's file shows
    std::string facilityPath;  // empty: a facility that knows nothing
    std::string folder = kDefaultFolder;
    std::uint64_t seed = 0;  // a fresh one unless seedGiven
    std::uint64_t events = 10000;
    // Seconds the panel may go without returning from a call before it
    // counts as hung; 0 for no limit. Unless timeoutGiven, 20 times as
    // long under memcheck.
    int timeoutSeconds = 10;
    bool seedGiven = false;
    bool timeoutGiven = false;
    std::vector<std::string> checks;   // empty: every check
    std::vector<std::string> skipped;  // checks not to run
    // The folder the replay scripts of failed checks go to, one CHECK.script
    // for each.
    std::string replayFolder = "validate-replays";
    bool list = false;       // list the checks and stop
    bool json = false;       // one JSON object per check
    bool memcheck = false;   // each child under valgrind's memcheck
    bool noGuard = false;    // checked host memory instead of guarded pages
    bool inProcess = false;  // run the checks here, without child processes
    // In the child process that runs one check: the file it reports to
    // (process/child_report.h).
    std::string childReport;
    // In a child: play the check again, recording its events as a replay
    // through this event ("all": through its end), and write the replay;
    // with `replayHung`, one that plays a hang, under the time limit that
    // found it.
    std::string recordThrough;
    bool replayHung = false;
    bool verbose = false;  // the full trace of each check

    bool inChild() const noexcept { return !childReport.empty(); }
};

// Runs the checks and writes one line per check (or one JSON object) and
// "N passed, N failed". The exit code: 0 when every check passed, 1
// otherwise, 2 when the options are wrong or the checks could not be run.
// The library is named unless `list`.
int runValidate(ValidateOptions options);

// The checks, each with a line saying what it does, for --list and help.
std::string checkListText();

}  // namespace vorn::panelhost
