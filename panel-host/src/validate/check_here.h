// One check run in this process: its events counted, its problems judged,
// the first cause at the head, and the lines of its replay told as they
// come (validate/replay_lines.h). In a check's child, the parent learns the
// event it is in should the process die in it (ChildReporter::enterEvent),
// and the event in which memcheck, where it runs beneath, counted its first
// error.
#pragma once

#include "host/facility.h"
#include "process/child_report.h"
#include "validate/checks.h"
#include "validate/replay_lines.h"
#include "validate/report.h"
#include "validate/validate_options.h"
#include "vorn/panel_entry.h"

namespace vorn::panelhost {

// Runs `check`, its replay's lines told to `replay`; in a child that reports
// to `parent`, which is told as above.
CheckReport runCheckHere(const Check& check, const ValidateOptions& options, PanelFactory factory,
                         const Facility& facility, ReplayLines& replay, ChildReporter* parent);

}  // namespace vorn::panelhost
