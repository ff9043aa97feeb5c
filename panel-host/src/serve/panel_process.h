// serve's child process that carries the panel (serve_child.h), as the
// parent sees it: started on the library, the facility and the folder; sent
// the pages' events and the stop; read as it tells what it does; and, once
// it has ended, how it ended and what it reported.
#pragma once

#include <optional>
#include <string>

#include "process/child_process.h"
#include "process/child_report.h"
#include "process/temporary_file.h"
#include "serve/page_event.h"
#include "serve/serve.h"

namespace vorn::panelhost {

class PanelProcess {
  public:
    PanelProcess();
    ~PanelProcess();
    PanelProcess(const PanelProcess&) = delete;
    PanelProcess& operator=(const PanelProcess&) = delete;

    // False, with `error` set, when it cannot start.
    bool start(const ServeOptions& options, std::string& error);
    // What it tells, as it goes (a LiveReader reads it).
    int feedDescriptor() const noexcept { return fromChild_; }
    // False once the child no longer takes them.
    bool send(const PageForm& event);
    bool stop();
    // Ends it at once.
    void kill();
    // Waits for it to end: how it ended, and what it reported.
    ChildResult wait();
    ChildReport report() const;

  private:
    TemporaryFile reportFile_;
    RunningChild child_;
    int toChild_ = -1;
    int fromChild_ = -1;
};

}  // namespace vorn::panelhost
