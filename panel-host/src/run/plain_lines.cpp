// The prompt without line editing: plain lines, read whole, with the timers
// ticking while it waits for one (not on Windows, where they catch up when a
// line is entered).
#include <cstdio>
#include <iostream>
#include <string>

#if !defined(_WIN32)
#include <poll.h>
#include <unistd.h>
#endif

#include "run/prompt_loop.h"

namespace vorn::panelhost {

namespace {

void showPrompt() {
    std::fputs(kPromptText, stdout);
    std::fflush(stdout);
}

// Waits for a whole line while the timers tick, and shows the prompt again
// after what their ticks printed; false at Ctrl-C.
bool waitForLine(PromptClock& clock, SessionDriver& driver, const Trace& trace) {
#if !defined(_WIN32)
    for (;;) {
        const int wake = InterruptCatcher::wakeDescriptor();
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = poll(waits, wake >= 0 ? 2 : 1, clock.untilNextTick());
        if (InterruptCatcher::take()) {
            return false;
        }
        if (ready != 0 || !driver.session().alive()) {
            return driver.session().alive();
        }
        const std::uint64_t printed = trace.printedLines();
        {
            BusyPanel busy;
            clock.catchUp();
        }
        if (trace.printedLines() != printed) {
            showPrompt();
        }
    }
#else
    // Timers catch up on the real clock when a line is entered.
    (void)clock;
    (void)trace;
    return driver.session().alive();
#endif
}

}  // namespace

ScriptRunner::Outcome plainLines(SessionDriver& driver, PromptClock& clock, const Trace& trace) {
    LineTally tally;
    std::string text;
    while (driver.session().alive()) {
        showPrompt();
        if (!waitForLine(clock, driver, trace) || !std::getline(std::cin, text) ||
            InterruptCatcher::take()) {
            std::fputs("\n", stdout);
            break;
        }
        runTyped(tally, driver, clock, text);
    }
    return tally.outcome();
}

}  // namespace vorn::panelhost
