// What the prompt's two ways of reading lines share (with line editing,
// line_editing.cpp; plain lines, plain_lines.cpp): the real clock that the
// timers tick on while it waits, the tally of the lines typed, and Ctrl-C.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "host/real_clock.h"
#include "host/trace.h"
#include "run/session_driver.h"
#include "script/script.h"

namespace vorn::panelhost {

inline constexpr char kPromptText[] = "panel-host> ";

// The prompt's clock: the session's timers catch up with the real clock
// while the prompt waits.
class PromptClock {
  public:
    explicit PromptClock(SessionDriver& driver)
        : driver_(driver), clock_(driver.session().host().state()) {}

    void catchUp() { driver_.catchUp(clock_.simulatedNow(), Location{"prompt"}); }

    // Milliseconds until the next timer tick (at most a minute), or -1 when
    // no timer runs.
    int untilNextTick() const {
        const std::int64_t wait = clock_.untilNextTick();
        return static_cast<int>(wait > 60000 ? 60000 : wait);
    }

  private:
    SessionDriver& driver_;
    RealClock clock_;
};

// The lines typed, and whether one failed.
struct LineTally {
    int number = 0;
    bool failed = false;

    void run(SessionDriver& driver, const std::string& text);
    ScriptRunner::Outcome outcome() const {
        return failed ? ScriptRunner::Outcome::failed : ScriptRunner::Outcome::done;
    }
};

// Ctrl-C while the prompt runs. While the prompt waits for a key it is a
// key of its own; while the panel is busy, a first Ctrl-C is noted (a typed
// line stops at its next event) and a second ends panel-host with SIGINT,
// which the parent process reports with the line and the event.
class InterruptCatcher {
  public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // Whether Ctrl-C came since the last call.
    static bool take();
    // Whether Ctrl-C came while the typed line that runs now ran: the
    // session stops the line at its next event (Session::setStopAsked).
    static bool lineStopAsked();
    // A descriptor that is ready to read once Ctrl-C comes, so that a wait
    // for a key wakes; -1 where there is none (Windows).
    static int wakeDescriptor();

  private:
#if !defined(_WIN32)
    struct sigaction before_ {};
#endif
};

// The panel is busy while one lives: a line runs, or the timers tick.
class BusyPanel {
  public:
    // What a first Ctrl-C does besides the note: nothing more (the timers
    // of the real clock), or stop the typed line at its next event.
    enum class OnInterrupt { wait, stopAtNextEvent };
    explicit BusyPanel(OnInterrupt onInterrupt = OnInterrupt::wait);
    ~BusyPanel();
    BusyPanel(const BusyPanel&) = delete;
    BusyPanel& operator=(const BusyPanel&) = delete;
};

// Runs a typed line; a Ctrl-C while it ran was meant for it, not for the
// next line.
void runTyped(LineTally& tally, SessionDriver& driver, PromptClock& clock, const std::string& text);

// Reads and runs lines until the panel is gone or the input ends, with
// line editing (only where it is built), or as plain lines.
ScriptRunner::Outcome editLines(SessionDriver& driver, PromptClock& clock, Trace& trace);
ScriptRunner::Outcome plainLines(SessionDriver& driver, PromptClock& clock, const Trace& trace);

}  // namespace vorn::panelhost
