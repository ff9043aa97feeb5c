// The checks of validate, each a function over a context that gives it the
// panel's factory, the facility and the options, and takes its findings:
// problems with the event they came at, a summary when it passed, and the
// events to replay.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/event_log.h"
#include "host/facility.h"
#include "host/finding.h"
#include "host/session.h"
#include "host/session_coverage.h"
#include "host/trace.h"
#include "validate/replay_lines.h"
#include "validate/validate.h"
#include "vorn/panel_entry.h"

namespace vorn::panelhost {

struct Problem {
    std::string text;
    std::optional<std::uint64_t> event;  // the event it came at, where there is one
    // The replay ends with that event; otherwise it plays every event, for
    // a problem that the check finds only afterwards.
    bool endsReplay = true;
    // When it was found, among the host's findings: a check reports the
    // first first, and what followed from it after it.
    std::uint64_t order = nextFindingOrder();

    // A problem that the check finds once the events are over, at `event`.
    static Problem foundAfterTheEvents(std::string text, std::uint64_t event) {
        return Problem{std::move(text), event, false};
    }
};

class CheckContext {
  public:
    // With `replay`, the log's events and the lines the check adds are
    // recorded there, as the check's replay.
    CheckContext(const ValidateOptions& options, PanelFactory factory, const Facility& facility,
                 Trace& trace, ReplayLines* replay = nullptr)
        : options(options), factory(factory), facility(facility), trace(trace), replay_(replay) {
        log.setListener(replay);
        if (options.coverage) {
            coverage.emplace(facility);
        }
    }
    CheckContext(const CheckContext&) = delete;
    CheckContext& operator=(const CheckContext&) = delete;

    void problem(const std::string& what, std::optional<std::uint64_t> event = std::nullopt) {
        problems.push_back(Problem{what, event});
    }
    void problem(Problem found) { problems.push_back(std::move(found)); }
    // The host's findings about one session, each marked with what the
    // check was doing and the event it came at.
    void collect(const Session& session, const std::string& during);
    // A session on the check's facility, built with `folder`, its events in
    // the check's log. The first one a check builds is the panel its replay
    // begins with. A problem when the factory gives no panel.
    std::unique_ptr<Session> started(const std::string& folder, const std::string& during);
    // The session options of the check: its host memory and its log; and
    // those of a second panel beside the first.
    SessionOptions sessionOptions();
    SessionOptions secondPanelOptions();
    // A line of the replay that is no event (odd-replies, mark-blocks, ...).
    void replayLine(const std::string& line) {
        if (replay_ != nullptr) {
            replay_->add(line);
        }
    }

    const ValidateOptions& options;
    PanelFactory factory;
    const Facility& facility;
    Trace& trace;
    EventLog log;
    std::vector<Problem> problems;
    std::string summary;
    bool skipped = false;  // the check cannot run here; summary says why
    // The folder of the first panel the check built, which `run` builds
    // before a replay; none when the check has no host to replay.
    std::optional<std::string> replayFolder;
    // What the check's sessions exercised, with --coverage.
    std::optional<SessionCoverage> coverage;

  private:
    ReplayLines* replay_;
};

struct CheckInfo {
    const char* name;
    const char* what;
};

struct Check {
    CheckInfo info;
    void (*run)(CheckContext&);
};

// A button event on each known control, a pick of a known entry, and a
// little time, so that a panel has timers and routes in hand.
void exercise(Session& session);

// The parent queries every check may ask: the common ones, then those the
// facility names for the panel.
std::vector<std::string> parentQueries(const Facility& facility);

// The checks of files of their own: two panels side by side
// (validate/independence.cpp), the panel's blocks (validate/memory.cpp).
void checkTwoPanels(CheckContext& context);
void checkMemory(CheckContext& context);
// One panel through --events random events, twice (validate/long_life.cpp).
void checkLongLife(CheckContext& context);

// Rounds of the `answered` queries, each answer handed back at once, after
// which the panel's blocks must not have grown at every round
// (validate/answer_rounds.cpp); a problem of the check when they did.
void checkAnswerGrowth(CheckContext& context, Session& session,
                       const std::vector<event::Query>& answered);

// Every check, in the order they run.
const std::vector<Check>& allChecks();
const Check* findCheck(const std::string& name);

}  // namespace vorn::panelhost
