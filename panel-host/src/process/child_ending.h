// How a child process of panel-host ended, when it did not end as it
// reported itself (with its "end" record), worded once for every command:
// the panel hung, aborted or crashed, the child was killed or stopped from
// outside, interrupted, ended panel-host, or never started; and, for run and
// serve, the report of it for a person, with the step, its event and the
// trace before it, or, for a child that was idle between steps, where it
// stood.
#pragma once

#include <optional>
#include <string>

#include "process/child_process.h"
#include "process/child_report.h"

namespace vorn::panelhost {

struct ChildEnding {
    std::string how;   // "the panel crashed: signal 11 (Segmentation fault)"
    const char* word;  // one word for it, for --json: hung, interrupted, crashed, ...
    // Killed or stopped from outside: no fault of the panel's, which no
    // replay plays.
    bool fromOutside = false;
};

// How the child ended where the panel or something outside ended it: a
// hang (the report's hungAfter, or the parent's watch), a stop from
// outside, a kill from outside (a signal no fault raises: SIGKILL,
// SIGTERM, ...), an abort (named by the last lines the child wrote to
// standard error, where the C library puts its reason, when they were
// kept), or a crash; nullopt for an exit of its own or a child never
// started, which each command words itself. `when` follows what ended it,
// where it was in no step (" while idle, after prompt:3").
std::optional<ChildEnding> endingFromPanelOrOutside(const ChildResult& result,
                                                    const ChildReport& progress,
                                                    const std::string& when = "");

// run's and serve's: how the child ended, from how it died and what it
// reported. A parent that ended it itself says why: `interrupted` for
// Ctrl-C, and a hang by setting the report's hungAfter.
ChildEnding childEnding(const ChildResult& result, const ChildReport& progress,
                        bool interrupted = false);

// Whether the child of a session was between steps as it ended.
bool endedIdle(const ChildReport& progress);

// Where it ended: the step of the report, the start-up, or "idle".
Location endingPlace(const ChildReport& progress);

// "WHERE: HOW", then, a line each, what the step did, the event it was in
// and the trace before it.
std::string endingReport(const ChildEnding& ending, const ChildReport& progress);

// The last line of such a session: "panel-host: the session ended early: WORD".
std::string endedEarlyLine(const ChildEnding& ending);

}  // namespace vorn::panelhost
