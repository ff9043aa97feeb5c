// One check run in a child process of its own: the child is given the
// check and the options of its table, watched while it runs (how far it has
// got, on a terminal; a child that gives no sign of life for longer than
// the time allowed, or stands stopped from outside that long, is ended),
// and judged by how it ended and what it said. A failed check's replay is
// written here, from the lines the child told as it went.
#pragma once

#include <string>

#include "validate/checks.h"
#include "validate/replay.h"
#include "validate/report.h"
#include "validate/validate_options.h"

namespace vorn::panelhost {

// Runs `check` in its child, under memcheck with `suppressions` where the
// options ask for it; a failure's replay goes into `replays`.
CheckReport runCheckInChild(const Check& check, const ValidateOptions& options,
                            const ReplayFolder& replays, const std::string& suppressions,
                            ReportPrinter& printer);

}  // namespace vorn::panelhost
