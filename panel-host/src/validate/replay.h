// The replay scripts of validate, written by validate itself from the lines
// a check's run told as it went (validate/replay_lines.h), never in the
// panel's process: the events through the one the check failed in (or, for
// a failure found only after the events, all of them), which `panel-host
// run` plays to the same failure. Each goes into the replays' folder as a
// new file (text/new_file.h), whatever the panel did to its working folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/child_report.h"
#include "validate/report.h"
#include "validate/validate_options.h"

namespace vorn::panelhost {

// The folder the replays go to: as the user gave it, for what validate
// prints, and made absolute before any check runs, for what it writes.
struct ReplayFolder {
    std::string given;
    std::string absolute;
};

// The replays' folder of the options, checked before any check runs: it is
// a folder, or can be made as one in a folder that is there. Nullopt, with
// `error` set, when it cannot be.
std::optional<ReplayFolder> replayFolderOf(const ValidateOptions& options, std::string& error);

// What a check's run told of its replay.
struct ReplaySource {
    ScriptLines lines;
    // The folder of the check's first panel; none when the check calls the
    // panel without a host, which run always gives it.
    std::optional<std::string> folder;
    // The check ran to its end; else its process ended in it.
    bool ranToItsEnd = true;
};

// A replay script of a failed check: where it is, the command that plays it
// and its last lines; or why there is none.
struct WrittenReplay {
    std::string path;
    std::string command;
    std::vector<std::string> lastLines;
    std::string error;  // empty when it was written
};

// The lines of a replay through event `through` ("all", or an event the
// lines do not hold such as 0 for the start-up: every line), each with its
// line end, and how many events they deliver.
struct ReplayScript {
    std::string_view text;
    std::size_t events = 0;
    bool stopped = false;  // they end with the event `through`
};
ReplayScript replayScriptOf(const ScriptLines& lines, const std::string& through);

// The command line that plays the script at `path` for a panel built with
// `folder`; the replay of a hang (`hung`) with the time limit that found it.
std::string replayCommand(const ValidateOptions& options, const std::string& folder,
                          const std::string& path, bool hung);

// The lines of a replay shown in a report, the last before the failure.
inline constexpr std::size_t kReplayLinesShown = 8;

// Writes the replay of the failed `check` through event `through` into the
// folder, as CHECK.script, the folder made where there is none; the error
// says why there is none.
WrittenReplay writeReplay(const ValidateOptions& options, const ReplayFolder& folder,
                          const std::string& check, const ReplaySource& source,
                          const std::string& through, bool hung);

// The replay of a failed check, shown in its report: the events up to the
// failure and the command that plays it; or why there is none.
void addReplay(CheckReport& report, const WrittenReplay& replay);

}  // namespace vorn::panelhost
