// Where the sessions of two builds first part, event by event.
#pragma once

#include <cstddef>
#include <optional>

#include "diff/played_build.h"

namespace vorn::panelhost {

// The index of the first event in which the two differ: in the host's
// call, a line of the trace after it, how the session ended in it, or one
// having the event and the other not. Where every event agrees but the
// sessions end otherwise (their exit codes, calls refused after the
// session), the count of events: the end.
// nullopt where they agree.
std::optional<std::size_t> firstDifference(const PlayedBuild& oldBuild,
                                           const PlayedBuild& newBuild);

// In the event at `event`, the index of the first line of the trace
// (traceLines) in which the two builds differ, where one has a line the
// other has not or has otherwise; nullopt where their lines are the same
// or one has no such event.
std::optional<std::size_t> firstDifferentLine(const PlayedBuild& oldBuild,
                                              const PlayedBuild& newBuild, std::size_t event);

}  // namespace vorn::panelhost
