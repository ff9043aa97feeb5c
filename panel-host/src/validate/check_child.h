// One check run in a child process of its own: the child is given the
// check and the options of its table, watched while it runs (how far it has
// got, on a terminal; a child that gives no sign of life for longer than
// the time allowed is ended), and judged by how it ended and what it said.
// A failed check is played again in a child that records its replay.
#pragma once

#include <string>

#include "validate/checks.h"
#include "validate/report.h"
#include "validate/validate_options.h"

namespace vorn::panelhost {

// Runs `check` in its child, under memcheck with `suppressions` where the
// options ask for it.
CheckReport runCheckInChild(const Check& check, const ValidateOptions& options,
                            const std::string& suppressions, ReportPrinter& printer);

// Plays the failed `check` again in a child that records its events to the
// check's replay script, and adds the replay, or why there is none, to
// `report`.
void recordReplayInChild(const ValidateOptions& options, const std::string& check,
                         CheckReport& report, ProgressLine& line);

}  // namespace vorn::panelhost
