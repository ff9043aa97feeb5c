// The interactive prompt: the script language typed line by line, with the
// running timers ticking on the real clock between lines.
#pragma once

#include "script.h"
#include "session.h"
#include "trace.h"

namespace vorn::panelhost {

// True when standard input is a terminal.
bool inputIsTerminal();

// Reads and runs lines until "quit" or the end of input. With line editing
// (libedit) the line is edited in place and earlier lines are recalled with
// the arrow keys; without it (Windows, or no libedit) plain lines are read,
// and on Windows timers catch up on the real clock when a line is entered.
void runPrompt(Session& session, ScriptRunner& runner, Trace& trace);

}  // namespace vorn::panelhost
