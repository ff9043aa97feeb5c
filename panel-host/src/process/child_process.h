// Running this program again as a child process, so that a panel that
// crashes or hangs ends the child and not the program that reports on it.
// The child reports on a channel of its own (process/child_report.h), which
// the parent reads as the records come, while it waits for the child to end.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process/child_plumbing.h"
#include "process/child_report.h"
#include "process/record_channel.h"

namespace vorn::panelhost {

// What a child of panel-host is asked to do: its command, the arguments of
// its options (text/option_table.h) and its plumbing, whose channel is set
// as it starts.
struct ChildCommand {
    std::string command;  // run, validate or serve
    std::vector<std::string> arguments;
    ChildPlumbing plumbing;
};

// How a child that something outside stopped, and that stood stopped for
// `duration`, is told: "it stood stopped (SIGSTOP) for 10 s".
std::string stoppedFor(std::chrono::steady_clock::duration duration);

// The child's arguments, its channel named `channel`: the command, the
// plumbing, then the arguments of its options.
std::vector<std::string> childArgumentsOf(const ChildCommand& command, const std::string& channel);

struct ChildResult {
    enum class Kind {
        exited,      // exitCode holds its exit code
        crashed,     // ended by a signal or an exception; description says which
        timedOut,    // ended by the parent's watch; description says why
        stopped,     // stopped from outside and left so past the time allowed,
                     // then ended; description says how long
        notStarted,  // description says why
    };
    Kind kind = Kind::notStarted;
    int exitCode = 0;
    int signal = 0;  // of a child a signal ended (not on Windows)
    std::string description;
    std::string output;  // what it wrote to standard output
    std::string errors;  // what it wrote to standard error
    ChildReport report;  // what it said on its channel
};

// The parent's watch on a child while it runs.
class ChildWatch {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~ChildWatch() = default;
    // A record the child sent, as it comes, before it is applied to the
    // report: for a watch that keeps more than the report does.
    virtual void took(const Record& /*record*/) {}
    // The child said more: its report as it stands.
    virtual void heard(const ChildReport& report) = 0;
    // When to look at the child again if it says nothing; nullopt: not
    // before it does.
    virtual std::optional<Clock::time_point> nextLook() const = 0;
    // A text ends the child and says why.
    virtual std::string look() = 0;
};

struct ChildOptions {
    // Keep what the child writes to standard output and error in the result;
    // otherwise it writes where this program does (a prompt's terminal).
    bool keepOutput = true;
    // A program and its arguments that run this program's file, such as
    // valgrind; empty to run it directly. Found on the PATH. Not on Windows.
    std::vector<std::string> launcher;
    // Where given, sees the child as it runs, and may end it: a child asked
    // to end is killed a moment later if it has not.
    ChildWatch* watch = nullptr;
    // A child stopped from outside (SIGSTOP, not a stop of the terminal's
    // job control, which the user ends) and still stopped after this long is
    // ended as a child the watch ends; 0: never. Not on Windows, where no
    // child is stopped so.
    std::chrono::seconds stoppedLimit{0};
};

// Runs this program's own file as `command` says and `options` say, and
// waits for it to end.
ChildResult runSelf(const ChildCommand& command, const ChildOptions& options);

#if !defined(_WIN32)
// The descriptors a child of this program has its channel and its doorbell
// under.
inline constexpr int kChildChannelDescriptor = 3;
inline constexpr int kChildDoorbellDescriptor = 4;

// This program's own file as a child process that runs beside its parent,
// which goes on meanwhile and talks to it in records: the child's standard
// input comes from the parent, its channel goes to the parent, and it gets
// the parent's standard output and error.
class RunningChild {
  public:
    RunningChild();
    // A child still running when this goes is killed.
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // False, with `error` set, when it cannot start.
    bool start(const ChildCommand& command, std::string& error);
    // Where the parent writes to the child's standard input, and reads its
    // channel; -1 once closed.
    int toChild() const noexcept { return toChild_; }
    int fromChild() const noexcept { return fromChild_; }
    // Sends it `signal` while it has not been waited for.
    void signal(int signal) const;
    // How long it has been stopped from outside (as above), looked at now;
    // nullopt while it is not.
    std::optional<std::chrono::steady_clock::duration> stoppedFor();
    // Closes its standard input and waits for it to end: how it ended.
    ChildResult wait();

  private:
    int pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    struct Status;
    std::unique_ptr<Status> status_;
};
#endif

// In a child: the channel that --child names (a descriptor, and a doorbell
// after a comma where the parent waits on one; on Windows a handle's value).
RecordChannel childChannel(const std::string& channel);

// Called first in a child: a crash ends it at once, with no core file and no
// error dialog.
void prepareChildProcess();

// In a child: `report` runs when the child is about to die of a crash, an
// abort or the parent's request to end, before it dies. It may only write
// with the system's own calls.
void reportBeforeDying(void (*report)());

}  // namespace vorn::panelhost
