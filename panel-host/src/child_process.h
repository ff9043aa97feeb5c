// Running this program again as a child process, so that a panel that
// crashes or hangs ends the child and not the program that reports on it.
#pragma once

#include <string>
#include <vector>

namespace vorn::panelhost {

struct ChildResult {
    enum class Kind {
        exited,      // exitCode holds its exit code
        crashed,     // ended by a signal or an exception; description says which
        timedOut,    // stopped after the time allowed
        notStarted,  // description says why
    };
    Kind kind = Kind::notStarted;
    int exitCode = 0;
    std::string description;
    std::string output;  // what it wrote to standard output
    std::string errors;  // what it wrote to standard error
};

// Runs this program's own file with `arguments` (not counting the program
// name), and waits for it at most `timeoutSeconds`. What it writes to its
// standard output and error is kept in the result.
ChildResult runSelf(const std::vector<std::string>& arguments, int timeoutSeconds);

// Called first in a child: a crash ends it at once, with no core file and no
// error dialog.
void prepareChildProcess();

}  // namespace vorn::panelhost
