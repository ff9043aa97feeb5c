// validate: a battery of named checks of a panel library against the plug-in
// contract (validate/checks.h), each run in a child process of its own so
// that a panel that crashes or hangs fails its check, and the rest still
// run. Every failure names the check, the reason, the event and the events
// before it, and leaves a script that `panel-host run` plays to the same
// failure. A check's way: validate.cpp runs the checks, here or each in its
// child (check_child.h); check_here.h runs one in this process; report.h
// prints what came of it; replay.h writes its replay.
#pragma once

#include <string>

#include "process/child_plumbing.h"
#include "validate/validate_options.h"

namespace vorn::panelhost {

// Runs the checks and writes one line per check (or one JSON object) and
// "N passed, N failed". The exit code: 0 when every check passed, 1
// otherwise, 2 when the options are wrong or the checks could not be run.
// The library is named unless `list`. In a check's child, `plumbing` names
// the channel to the parent, and what the child is to replay.
int runValidate(ValidateOptions options, const ChildPlumbing& plumbing);

// The checks, each with a line saying what it does, for --list and help.
std::string checkListText();
// The same for --list --json: an object a line, {"name":...,"what":...}.
std::string checkListJson();

}  // namespace vorn::panelhost
