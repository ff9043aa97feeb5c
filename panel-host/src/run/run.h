// run: loads a panel library, plays a script on it or opens a prompt, and
// traces every call and command. The session runs in a child process, so
// that a panel that crashes or hangs is reported with the line, the event
// and the trace before it; --in-process keeps it in this process, for a
// debugger.
#pragma once

#include <string>

#include "panel_folder.h"

namespace vorn::panelhost {

struct RunOptions {
    std::string library;
    std::string layout;        // the --layout word; empty: the one the library's file shows
    std::string facilityPath;  // empty: a facility that knows nothing
    std::string folder = kDefaultFolder;
    std::string scriptPath;  // "-" for standard input; empty: the prompt, or standard input
    std::string recordPath;  // empty: no record
    // Plays a script on past an expectation or line that fails, to its end.
    bool keepGoing = false;
    bool quiet = false;
    bool json = false;
    // Seconds the panel may go without returning from a call (in a line,
    // the start-up or the teardown) before it counts as hung; 0 for no limit.
    int timeoutSeconds = 120;
    bool inProcess = false;
    // In the child that carries the session: the file it reports to
    // (process/child_report.h).
    std::string childReport;
};

// Runs the session; gives the exit code (exit_codes.h).
int runCommand(const RunOptions& options);

// The session itself, in this process; in the child, `options.childReport`
// names the file that the parent reads.
int runHere(const RunOptions& options);

}  // namespace vorn::panelhost
