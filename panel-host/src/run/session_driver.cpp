/*
 * Runs a session's lines against the panel and keeps the parent process told of where it stands.
 * `start` comes first, then `runLine` for the lines and `catchUp` for the clock, and `finish`
 * last, which goes through `runLine` again. Calls into the panel are wrapped in a `Step`, whose
 * lifetime marks the time that is reported and watched. `playScript` feeds a whole script through
 * the driver, while `reportUnreadableLines` looks a script over without running a line of it.
 */
#include "run/session_driver.h"

#include <cstdio>
#include <optional>

#include "exit_codes.h"
#include "host/session_summary.h"
#include "text/counted.h"
#include "text/line_words.h"

namespace vorn::panelhost {

// One step: told to the parent as it begins and as it ends, so that the
// parent knows a session that ends between steps for idle, and timed while
// it lasts.
class SessionDriver::Step {
  public:
    Step(SessionDriver& driver, const Location& where, std::string_view what)
        : progress_(driver.progress_), watchdog_(driver.watchdog_) {
        // Told before the watchdog is armed, so the step is already named when its time starts to
        // count.
        progress_.beginStep(where, what);
        watchdog_.arm();
    }
    // Undoes the constructor in reverse order, on an early return or an exception as well, so the
    // watchdog never stays armed between steps.
    ~Step() {
        watchdog_.disarm();
        progress_.idle();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

  private:
    ChildReporter& progress_;
    ProgressWatchdog& watchdog_;
};

SessionDriver::SessionDriver(Session& session, ScriptRunner& runner, ChildReporter& progress,
                             ProgressWatchdog& watchdog)
    : session_(session), runner_(runner), progress_(progress), watchdog_(watchdog) {}

bool SessionDriver::start(const std::string& folder) {
    Step step(*this, Location{"start-up"}, "load_vorn_client_script");
    return session_.deliver(event::Load{folder}).built;
}

ScriptRunner::Outcome SessionDriver::runLine(std::string_view line, const Location& where) {
    // The count before the line; a different count afterwards shows that the line checked an
    // expectation.
    const std::uint64_t checked = runner_.tally().expectations;
    // Stays empty for a line that calls no panel, which is then neither reported as a step nor
    // timed.
    std::optional<Step> step;
    if (ScriptRunner::callsAPanel(line)) {
        step.emplace(*this, where, trimmed(line));
    }
    const ScriptRunner::Outcome outcome = runner_.runLine(line, where);
    // Ends the step before the reports below, so that they do not count towards the panel's time.
    step.reset();
    if (runner_.tally().expectations != checked) {
        tellExpectations();
    }
    tellContract();
    return outcome;
}

void SessionDriver::tellExpectations() {
    const ScriptRunner::Tally& tally = runner_.tally();
    std::vector<std::string> failedAt;
    for (const Location& where : tally.failedExpectations) {
        failedAt.push_back(where.text());
    }
    progress_.expectations(
        tally.expectations,
        expectationSummary(ExpectationCount{tally.expectations, tally.failedExpectations}),
        failedAt);
}

void SessionDriver::tellContract() {
    const std::pair<std::uint64_t, std::uint64_t> contract{runner_.expectedViolations(),
                                                           session_.host().unreadCommands().size()};
    // The pair starts as 0 and 0, so nothing is sent until one of the two numbers first moves.
    if (contract != contractTold_) {
        contractTold_ = contract;
        progress_.contract(contract.first, contract.second);
    }
}

void SessionDriver::catchUp(std::int64_t time, const Location& where) {
    // A tick carries a span, not a moment: with the clock at 4200 and `time` 5000 it is 800
    // milliseconds.
    const event::Tick tick{time - session_.host().state().now()};
    const std::optional<std::int64_t> next = session_.host().state().nextTickTime();
    // With no timer due by `time`, or no living panel, the clock just moves on and no step is
    // told. A timer due exactly at `time` counts as due.
    if (!next || *next > time || !session_.alive()) {
        session_.deliver(tick);
        return;
    }
    Step step(*this, where, "the running timers tick on the real clock");
    session_.deliver(tick);
}

ScriptRunner::Outcome SessionDriver::finish(const Location& where) {
    return session_.alive() ? runLine("quit", where) : ScriptRunner::Outcome::done;
}

std::size_t reportUnreadableLines(const ScriptFile& script, const Facility& facility,
                                  Trace& trace) {
    const KnownCrosspoints known = KnownCrosspoints::of(facility);
    std::size_t unreadable = 0;
    // The loop ends one past the limit: were it 3, the fourth unreadable line would be counted but
    // not written, and 4 returned.
    for (std::size_t at = 0; at < script.lineCount() && unreadable <= kMostWrongLinesTold; ++at) {
        const std::string problem = ScriptRunner::problemOf(script.line(at), &known);
        if (!problem.empty() && ++unreadable <= kMostWrongLinesTold) {
            ScriptRunner::writeUnreadable(trace, Location{script.name(), static_cast<int>(at + 1)},
                                          problem);
        }
    }
    if (unreadable > 0) {
        trace.writeMessage(
            TraceKind::info, Tone::plain,
            "panel-host: the script has " + linesThatCannotBeRead(unreadable) +
                "; nothing was played",
            {TraceField::number("unreadableLines", static_cast<std::int64_t>(unreadable)),
             TraceField::number("exit", kExitWrongInput), TraceField::boolean("passed", false)});
    }
    return unreadable;
}

ScriptRunner::Outcome playScript(const ScriptFile& script, SessionDriver& driver, bool keepGoing) {
    ScriptRunner::Outcome result = ScriptRunner::Outcome::done;
    for (std::size_t at = 0; at < script.lineCount(); ++at) {
        const ScriptRunner::Outcome outcome =
            driver.runLine(script.line(at), Location{script.name(), static_cast<int>(at + 1)});
        if (outcome == ScriptRunner::Outcome::done) {
            continue;
        }
        // Wrong input ends the script even with `keepGoing`, which covers failed lines alone.
        if (outcome == ScriptRunner::Outcome::wrongInput || !keepGoing) {
            return outcome;
        }
        // Kept to the end, so lines that succeed later do not turn a failed script into `done`.
        result = outcome;
    }
    return result;
}

}  // namespace vorn::panelhost
