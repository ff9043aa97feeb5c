// The interactive prompt: the script language typed line by line, with the
// running timers ticking on the real clock while it waits.
#pragma once

#include "host/trace.h"
#include "run/session_driver.h"
#include "script/script.h"

namespace vorn::panelhost {

// True when standard input is a terminal.
bool inputIsTerminal();

// Reads and runs lines until the panel is gone ("quit"), the end of input, or
// Ctrl-C at an empty line; the caller then tears the panel down. With line
// editing (libedit) a line is edited in place, Tab completes verbs and the
// ids the host knows, the arrow keys recall earlier lines, also of earlier
// sessions (see run/prompt_history.h), and Ctrl-C clears the line. Without it
// (Windows, or no libedit) plain lines are read and Ctrl-C leaves. While the
// panel is busy with a line, Ctrl-C stops the line at its next event, and
// Ctrl-C twice ends panel-host there.
//
// failed when a line failed (an expectation not met, an event that could not
// be delivered), done otherwise: a line that cannot be read is reported and
// typed again, and does not count.
ScriptRunner::Outcome runPrompt(SessionDriver& driver, Trace& trace);

}  // namespace vorn::panelhost
