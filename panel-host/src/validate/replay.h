// The replay scripts of validate. A failed check is played again with its
// events recorded, through the event of the failure (or, for a failure
// found only after the events, to its end), and the events go to a script
// that `panel-host run` plays to the same failure. The first run of a check
// only counts its events; should it die with the panel (a crash, a hang, an
// exit), it tells its parent the event it died in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/event_log.h"
#include "host/facility.h"
#include "process/child_report.h"
#include "validate/checks.h"
#include "validate/validate.h"

namespace vorn::panelhost {

// Where the script of `check` goes: CHECK.script in the replays' folder.
std::string replayPathFor(const ValidateOptions& options, const std::string& check);

// The command line that plays the script at `path` for a panel built with
// `folder`; the replay of a hang with the time limit that found it.
std::string replayCommand(const ValidateOptions& options, const std::string& folder,
                          const std::string& path);

// The lines of a replay shown in a report, the last before the failure.
inline constexpr std::size_t kReplayLinesShown = 8;

// A replay script written, for its report: where it is, the command that
// plays it and its last lines; or why there is none.
struct WrittenReplay {
    std::string path;
    std::string command;
    std::vector<std::string> lastLines;  // at most kReplayLinesShown
    std::string error;                   // empty when it was written
};

// Plays `check` again, recording its events through event `through` ("all":
// through its end), and writes them as a script to `path`, its folder made
// where there is none. The error says why there is none when the check has
// no host to replay or the file cannot be written.
WrittenReplay recordReplay(const Check& check, const ValidateOptions& options, PanelFactory factory,
                           const Facility& facility, const std::string& through,
                           const std::string& path);

// While a check runs with `log` in a child that reports to `parent`: the
// event it is at is kept where the panel cannot overwrite it, and should the
// process die before checkEnded() (a crash, an abort, the parent's request
// to end), the parent learns the event it died in.
void watchCheck(EventLog& log, const ChildReporter& parent);
void checkEnded();
// The event the watched check is at (0 before its first).
std::uint64_t watchedEvent() noexcept;

}  // namespace vorn::panelhost
