// Running this program again as a child process, so that a panel that
// crashes or hangs ends the child and not the program that reports on it.
#pragma once

#include <functional>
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

struct ChildOptions {
    // Seconds the child may take before it is stopped; 0 for no limit. A
    // child past its time is asked to end, and killed a moment later.
    int timeoutSeconds = 0;
    // Keep what the child writes to standard output and error in the result;
    // otherwise it writes where this program does (a prompt's terminal).
    bool keepOutput = true;
    // A program and its arguments that run this program's file, such as
    // valgrind; empty to run it directly. Found on the PATH. Not on Windows.
    std::vector<std::string> launcher;
    // Where given, called a few times a second while the child runs; a text
    // it gives ends the child as a time limit does, and says why.
    std::function<std::string()> watch;
};

// Runs this program's own file with `arguments` (not counting the program
// name) as `options` say, and waits for it to end.
ChildResult runSelf(const std::vector<std::string>& arguments, const ChildOptions& options);

#if !defined(_WIN32)
// This program's own file as a child process that runs beside its parent,
// which goes on meanwhile. The child gets the parent's standard output and
// error, and the descriptors it is handed, each at a number of its own.
class RunningChild {
  public:
    struct Descriptor {
        int parent;  // the parent's descriptor
        int child;   // the number the child has it under
    };

    RunningChild() = default;
    // A child still running when this goes is killed.
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Starts it with `arguments` (not counting the program name); false,
    // with `error` set, when it cannot.
    bool start(const std::vector<std::string>& arguments,
               const std::vector<Descriptor>& descriptors, std::string& error);
    // Sends it `signal` while it has not been waited for.
    void signal(int signal) const;
    // Waits for it to end: how it ended.
    ChildResult wait();

  private:
    int pid_ = -1;
};
#endif

// Called first in a child: a crash ends it at once, with no core file and no
// error dialog.
void prepareChildProcess();

// In a child: `report` runs when the child is about to die of a crash, an
// abort or the parent's request to end (on a time limit), before it dies. It
// may only write with the system's own calls.
void reportBeforeDying(void (*report)());

}  // namespace vorn::panelhost
