#include "run/session_driver.h"

#include <cstdio>

#include "text/line_words.h"

namespace vorn::panelhost {

// One step: told to the parent and timed while it lasts.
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
    ProgressWatchdog& watchdog_;
};

SessionDriver::SessionDriver(Session& session, ScriptRunner& runner, ChildReporter& progress,
                             ProgressWatchdog& watchdog)
    : session_(session), runner_(runner), progress_(progress), watchdog_(watchdog) {}

bool SessionDriver::start(const std::string& folder) {
    Step step(*this, Location{"start-up"}, "load_vorn_client_script");
    return session_.start(folder);
}

ScriptRunner::Outcome SessionDriver::runLine(std::string_view line, const Location& where) {
    if (!ScriptRunner::isEventLine(line)) {
        return runner_.runLine(line, where);
    }
    Step step(*this, where, trimmed(line));
    return runner_.runLine(line, where);
}

void SessionDriver::catchUp(std::int64_t time, const Location& where) {
    const std::optional<std::int64_t> next = session_.host().state().nextTickTime();
    if (!next || *next > time || !session_.alive()) {
        session_.advanceTo(time);
        return;
    }
    Step step(*this, where, "the running timers tick on the real clock");
    session_.advanceTo(time);
}

ScriptRunner::Outcome SessionDriver::finish(const Location& where) {
    return session_.alive() ? runLine("quit", where) : ScriptRunner::Outcome::done;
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
