// diff: plays one script on two builds of a panel, each in a child process
// of its own as run plays it, and compares their sessions event by event:
// the first event in which the host's call, the panel's commands, the
// answers or the findings (violations, a crash) differ is shown from both
// builds, with the events before it.
#pragma once

#include "diff/diff_options.h"

namespace vorn::panelhost {

// Gives the exit code: passed where the builds agree, failed where they
// differ or one cannot be loaded, wrong input for a facility or a script
// that cannot be read (exit_codes.h).
int runDiff(const DiffOptions& options);

}  // namespace vorn::panelhost
