// The replay scripts of validate. A failed check is played again with its
// events recorded, through the event of the failure (or, for a failure
// found only after the events, to its end), and the events go to a script
// that `panel-host run` plays to the same failure.
#pragma once

#include <cstddef>
#include <string>

#include "host/facility.h"
#include "process/child_report.h"
#include "validate/checks.h"
#include "validate/validate_options.h"

namespace vorn::panelhost {

// Where the script of `check` goes: CHECK.script in the replays' folder.
std::string replayPathFor(const ValidateOptions& options, const std::string& check);

// The command line that plays the script at `path` for a panel built with
// `folder`; the replay of a hang (`hung`) with the time limit that found it.
std::string replayCommand(const ValidateOptions& options, const std::string& folder,
                          const std::string& path, bool hung);

// The lines of a replay shown in a report, the last before the failure.
inline constexpr std::size_t kReplayLinesShown = 8;

// Plays `check` again, recording its events through event `through` ("all":
// through its end), and writes them as a script to `path`, its folder made
// where there is none. The error says why there is none when the check has
// no host to replay or the file cannot be written.
WrittenReplay recordReplay(const Check& check, const ValidateOptions& options, PanelFactory factory,
                           const Facility& facility, const std::string& through,
                           const std::string& path, bool hung);

}  // namespace vorn::panelhost
