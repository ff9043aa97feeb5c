// The parent's side of run: it starts the child process that carries the
// session, waits while the child owns the terminal, and when the child ends
// in a crash, a hang or an exit of the panel's own, reports the line, the
// event and the trace before it from what the child reported.
#pragma once

#include "run/run.h"

namespace vorn::panelhost {

// Gives the child's exit code when the session ended as it should, else
// reports how it ended and gives 1.
int runInChild(const RunOptions& options);

}  // namespace vorn::panelhost
