// serve's child process that carries the panel (serve_child.h), as the
// parent sees it: started on the library, the facility and the folder; sent
// the pages' events and the stop; read as it tells what it does, in the
// records of process/records.h; and, once it has ended, how it ended. Once
// it has ended, it may be started again: a new process, the same options.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "host/host_event.h"
#include "process/child_process.h"
#include "process/record_channel.h"
#include "serve/page_event.h"
#include "serve/serve.h"

namespace vorn::panelhost {

class PanelProcess {
  public:
    // False, with `error` set, when it cannot start.
    bool start(const ServeOptions& options, std::string& error);
    // What it tells, as it goes (a RecordReader reads it).
    int feedDescriptor() const noexcept { return child_->fromChild(); }
    // False once the child no longer takes them.
    bool send(const HostEvent& event);
    bool stop();
    // Ends it at once.
    void kill();
    // How long something outside has kept it stopped, looked at now;
    // nullopt while it is not (process/child_process.h).
    std::optional<std::chrono::steady_clock::duration> stoppedFor();
    // Waits for it to end: how it ended.
    ChildResult wait();

  private:
    std::unique_ptr<RunningChild> child_ = std::make_unique<RunningChild>();
    std::optional<RecordWriter> toChild_;
};

}  // namespace vorn::panelhost
