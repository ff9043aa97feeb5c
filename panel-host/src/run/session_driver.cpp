#include "run/session_driver.h"

#include <climits>
#include <cstdio>

#include "text/line_words.h"

namespace vorn::panelhost {

// One step: marked in the progress file and timed while it lasts.
class SessionDriver::Step {
  public:
    Step(SessionDriver& driver, const Location& where, std::string_view what)
        : watchdog_(driver.watchdog_) {
        driver.progress_.beginStep(where, what);
        watchdog_.arm();
    }
    ~Step() { watchdog_.disarm(); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

  private:
    StepWatchdog& watchdog_;
};

SessionDriver::SessionDriver(Session& session, ScriptRunner& runner, ProgressWriter& progress,
                             StepWatchdog& watchdog, SessionRecorder* recorder)
    : session_(session),
      runner_(runner),
      progress_(progress),
      watchdog_(watchdog),
      recorder_(recorder) {}

bool SessionDriver::start(const std::string& folder) {
    bool started = false;
    {
        Step step(*this, Location{"start-up"}, "load_vorn_client_script");
        started = session_.start(folder);
    }
    if (started && recorder_ != nullptr) {
        recorder_->comment("The start-up, before the first line:");
        record("", false);
    }
    return started;
}

ScriptRunner::Outcome SessionDriver::runLine(std::string_view line, const Location& where) {
    if (!ScriptRunner::isEventLine(line)) {
        return runner_.runLine(line, where);
    }
    if (recorder_ != nullptr) {
        recordClock();
    }
    const std::string text(trimmed(line));
    const std::uint64_t queriesBefore = runner_.queries();
    const std::uint64_t eventLinesBefore = runner_.eventLines();
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::done;
    {
        Step step(*this, where, text);
        outcome = runner_.runLine(line, where);
    }
    if (runner_.eventLines() == eventLinesBefore) {
        return outcome;  // no event was delivered
    }
    recordedCommands_ = 0;  // the runner's commands start again with the event
    if (recorder_ != nullptr) {
        record(text, runner_.queries() != queriesBefore);
    }
    return outcome;
}

void SessionDriver::catchUp(std::int64_t time, const Location& where) {
    const std::optional<std::int64_t> next = session_.host().state().nextTickTime();
    if (!next || *next > time || !session_.alive()) {
        session_.advanceTo(time);
        return;
    }
    if (recorder_ != nullptr) {
        recordClock();
    }
    const std::int64_t before = session_.host().state().now();
    {
        Step step(*this, where, "the running timers tick on the real clock");
        session_.advanceTo(time);
    }
    if (recorder_ != nullptr) {
        record("tick " + std::to_string(time - before), false);
    }
}

ScriptRunner::Outcome SessionDriver::finish(const Location& where) {
    return session_.alive() ? runLine("quit", where) : ScriptRunner::Outcome::done;
}

void SessionDriver::recordClock() {
    std::int64_t moved = session_.host().state().now() - recordedClock_;
    while (moved > 0) {
        const std::int64_t step = moved < INT32_MAX ? moved : INT32_MAX;
        recorder_->write(RecordedEvent{"tick " + std::to_string(step), {}, {}, false, {}});
        moved -= step;
    }
    recordedClock_ = session_.host().state().now();
}

void SessionDriver::record(std::string line, bool queried) {
    RecordedEvent event;
    event.line = std::move(line);
    const std::vector<std::string>& sent = runner_.eventCommands();
    if (recordedCommands_ < sent.size()) {
        event.commands.assign(sent.begin() + static_cast<std::ptrdiff_t>(recordedCommands_),
                              sent.end());
    }
    const std::vector<Finding>& violations = session_.host().violations();
    for (std::size_t i = recordedViolations_; i < violations.size(); ++i) {
        event.violations.push_back(violations[i].text);
    }
    event.queried = queried;
    event.answer = runner_.lastAnswer();
    recorder_->write(event);
    recordedCommands_ = sent.size();
    recordedViolations_ = violations.size();
    recordedClock_ = session_.host().state().now();
}

ScriptRunner::Outcome playScript(std::istream& in, const std::string& name, SessionDriver& driver) {
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const ScriptRunner::Outcome outcome = driver.runLine(line, Location{name, lineNumber});
        if (outcome != ScriptRunner::Outcome::done) {
            return outcome;
        }
    }
    if (in.bad()) {
        std::fprintf(stderr, "panel-host: %s: read error after line %d\n", name.c_str(),
                     lineNumber);
        return ScriptRunner::Outcome::wrongInput;
    }
    return ScriptRunner::Outcome::done;
}

}  // namespace vorn::panelhost
