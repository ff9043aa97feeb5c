// One build's session for diff: the script played by run's child process,
// as run plays it, and each event of it kept as the child's records tell it.
#pragma once

#include <string>
#include <vector>

#include "diff/diff_options.h"
#include "text/location.h"

namespace vorn::panelhost {

// One call of the host into the panel, and every line of the trace after
// it up to the next call: the commands, replies, hand-backs, answers and
// findings of that event.
struct SessionEvent {
    Location where;      // the step it came in
    std::string source;  // what the step does: its script line
    std::string host;    // the trace's [host] line of the call
    std::vector<std::string> lines;

    bool sameAs(const SessionEvent& other) const {
        return host == other.host && lines == other.lines;
    }
    // Its lines of the trace: the host's call (where there is one), then
    // the rest.
    std::vector<std::string> traceLines() const {
        std::vector<std::string> trace;
        if (!host.empty()) {
            trace.push_back(host);
        }
        trace.insert(trace.end(), lines.begin(), lines.end());
        return trace;
    }
};

struct PlayedBuild {
    std::string library;
    std::vector<SessionEvent> events;
    // How the session ended where it did not end as it should (a crash, a
    // hang, an exit of the panel's own), which is in its last event; empty
    // where the child ended on its own with `exitCode`.
    std::string ending;
    int exitCode = 0;
    // Calls into the host refused once the session's own account was over
    // (at process exit, or from a process the panel forked).
    std::vector<std::string> refusedCalls;
    std::string output;  // what the child wrote to standard output
    std::string errors;  // and to standard error

    bool endsIn(std::size_t event) const { return event + 1 >= events.size(); }
    bool endsAlike(const PlayedBuild& other) const {
        return exitCode == other.exitCode && ending == other.ending &&
               refusedCalls == other.refusedCalls;
    }
    // How it ended, where that is in `event`: its ending; empty for an
    // event it went on past.
    std::string endingIn(std::size_t event) const { return endsIn(event) ? ending : ""; }
};

// Plays the script of `options` on `library` in a child process of its own.
PlayedBuild playBuild(const DiffOptions& options, const std::string& library);

}  // namespace vorn::panelhost
