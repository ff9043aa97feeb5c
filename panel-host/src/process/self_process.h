// The platform's part of running this program as a child process
// (process/child_process.h): starting it with its channel and its output
// kept, waiting for what it says or for its end, and ending it. The one
// loop over these is runSelf's.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "process/child_process.h"
#include "process/record_channel.h"

namespace vorn::panelhost {

class SelfProcess {
  public:
    using Clock = std::chrono::steady_clock;

    struct News {
        bool said = false;   // the channel holds more, or has ended
        bool ended = false;  // the child has ended
    };

    SelfProcess();
    ~SelfProcess();
    SelfProcess(const SelfProcess&) = delete;
    SelfProcess& operator=(const SelfProcess&) = delete;

    // False, with `error` set, when it cannot start.
    bool start(const ChildCommand& command, const ChildOptions& options, std::string& error);
    // Waits until the child says more, ends, or `until` passes; a spurious
    // wake gives neither.
    News wait(std::optional<Clock::time_point> until);
    // Reads what the channel holds into `reader`, without waiting for more;
    // `drain`: all of it, the child having ended.
    void read(RecordReader& reader, bool drain);
    // Since when the child has stood stopped from outside (SIGSTOP), looked
    // at now; nullopt while it is not. A look may find that it has ended,
    // which the next wait() tells.
    std::optional<Clock::time_point> stoppedSince();
    // Asks the child to end, so that it can say where it was (a stopped one
    // is continued to do so); kill() ends it at once.
    void askToEnd();
    void kill();
    // Once it has ended: how it ended, and what it wrote where that is kept.
    void finish(ChildResult& result);

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vorn::panelhost
