// run: loads a panel library, plays a script on it or opens a prompt, and
// traces every call and command. The session runs in a child process, so
// that a panel that crashes or hangs is reported with the line, the event
// and the trace before it; --in-process keeps it in this process, for a
// debugger.
#pragma once

#include <string>

#include "process/child_plumbing.h"
#include "run/run_options.h"

namespace vorn::panelhost {

// Runs the session; gives the exit code (exit_codes.h). In the child that
// carries it, `plumbing` names the channel to the parent.
int runCommand(const RunOptions& options, const ChildPlumbing& plumbing);

// The session itself, in this process.
int runHere(const RunOptions& options, const ChildPlumbing& plumbing);

// Writes the record of a session (--record) as a new file at `path`
// (text/new_file.h): gives `exitCode`, or, said on standard error with
// `shownPath`, the exit code of wrong input when it cannot be written.
int writeRecord(const std::string& path, const std::string& shownPath, const std::string& text,
                int exitCode);

}  // namespace vorn::panelhost
