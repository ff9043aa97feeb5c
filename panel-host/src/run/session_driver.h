// One session of `run`, carried out step by step: the start-up, each line of
// a script or of the prompt, the timer ticks of the real clock at the prompt,
// and the teardown at the end. Each step that calls into the panel is told
// to the parent process (process/child_report.h) and watched by the
// watchdog, which ends a panel that makes no progress in it (both do nothing
// when the session runs in panel-host's own process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/session.h"
#include "host/trace.h"
#include "process/child_report.h"
#include "process/progress_watchdog.h"
#include "script/script.h"
#include "script/script_file.h"
#include "text/location.h"

namespace vorn::panelhost {

class SessionDriver {
  public:
    SessionDriver(Session& session, ScriptRunner& runner, ChildReporter& progress,
                  ProgressWatchdog& watchdog);

    // Builds the panel; false when the factory gives none.
    bool start(const std::string& folder);
    ScriptRunner::Outcome runLine(std::string_view line, const Location& where);
    // Moves the simulated clock to `time` (milliseconds), with the ticks of
    // the running timers due on the way, as the real clock does at the prompt.
    void catchUp(std::int64_t time, const Location& where);
    // Tears the panel down, if it still lives, as a "quit" line would.
    ScriptRunner::Outcome finish(const Location& where);

    Session& session() noexcept { return session_; }
    ScriptRunner& runner() noexcept { return runner_; }

  private:
    class Step;
    // Tells the parent the expectations checked so far.
    void tellExpectations();
    // Tells the parent the violations expected and the commands unread,
    // where a line changed them.
    void tellContract();

    Session& session_;
    ScriptRunner& runner_;
    ChildReporter& progress_;
    ProgressWatchdog& watchdog_;
    std::pair<std::uint64_t, std::uint64_t> contractTold_{0, 0};
};

// Writes the lines of `script` that cannot be read (ScriptRunner::problemOf,
// a route to a crosspoint `facility` does not know too) to the trace, each with where it stands
// (the first kMostWrongLinesTold of them: the script is looked at no further than the next,
// text/line_file.h), and then the line that ends the session with how many
// there were; gives that count.
std::size_t reportUnreadableLines(const ScriptFile& script, const Facility& facility, Trace& trace);

// Plays a whole script: every line in order, stopping at the first that
// fails, or with `keepGoing` going on to the end past every line that fails.
ScriptRunner::Outcome playScript(const ScriptFile& script, SessionDriver& driver, bool keepGoing);

}  // namespace vorn::panelhost
