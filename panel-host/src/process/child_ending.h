// How a child process that carried a session ended, when it did not end as
// it reported itself (with its "end" record), worded once for run and serve:
// the panel hung, was interrupted, crashed, ended panel-host, or the child
// never started; and the report of it for a person, with the step, its
// event and the trace before it.
#pragma once

#include <string>

#include "process/child_process.h"
#include "process/child_report.h"

namespace vorn::panelhost {

struct ChildEnding {
    std::string how;   // "the panel crashed: signal 11 (Segmentation fault)"
    const char* word;  // one word for it, for --json: hung, interrupted, crashed, ...
};

// How the child ended, from how it died and what it reported. A parent that
// ended it itself says why: `interrupted` for Ctrl-C, and a hang by setting
// the report's hungAfter.
ChildEnding childEnding(const ChildResult& result, const ChildReport& progress,
                        bool interrupted = false);

// Where it ended: the step of the report, or the start-up.
Location endingPlace(const ChildReport& progress);

// "WHERE: HOW", then, a line each, what the step did, the event it was in
// and the trace before it.
std::string endingReport(const ChildEnding& ending, const ChildReport& progress);

// The last line of such a session: "panel-host: the session ended early: WORD".
std::string endedEarlyLine(const ChildEnding& ending);

}  // namespace vorn::panelhost
