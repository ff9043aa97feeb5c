/*
 * Runs the interactive prompt around one of two line readers, chosen at build time: runPrompt sets
 * up the clock, the Ctrl-C handler and the session's stop check, hands control to the reader, then
 * clears the stop check and passes on the reader's outcome.
 */
#include "run/prompt.h"

#include <clocale>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "run/prompt_loop.h"

namespace vorn::panelhost {

namespace {

void printBanner(bool editing) {
    std::fputs(editing ? "Type help for the commands, Tab to complete. Ctrl-C clears the line, "
                         "and at an empty\nline destroys the panel and leaves (as quit and "
                         "Ctrl-D do).\n"
                       : "Type help for the commands. quit, the end of input or Ctrl-C destroys "
                         "the panel and leaves.\n",
               stdout);
}

}  // namespace

bool inputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

ScriptRunner::Outcome runPrompt(SessionDriver& driver, Trace& trace) {
    PromptClock clock(driver);
    InterruptCatcher interrupts;
    driver.session().setStopAsked(&InterruptCatcher::lineStopAsked);
#if defined(VORN_LINE_EDITING)
    printBanner(true);
    // Keys are read as characters of the terminal's own encoding.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    // The old name is copied into a string first, because this call may overwrite the text that
    // setlocale returned.
    std::setlocale(LC_CTYPE, "");
    const ScriptRunner::Outcome outcome = editLines(driver, clock, trace);
    std::setlocale(LC_CTYPE, locale.c_str());
#else
    printBanner(false);
    const ScriptRunner::Outcome outcome = plainLines(driver, clock, trace);
#endif
    // The session outlives this call: the caller runs the teardown on it next, without the
    // prompt's stop check.
    driver.session().setStopAsked(nullptr);
    return outcome;
}

}  // namespace vorn::panelhost
