// The lines of a check's replay, told as the check runs: the script line of
// each event that its hosts begin, as they begin it and before the call
// into the panel ("other" before those of a second panel), the lines the
// check adds between them (odd-replies, mark-blocks, expect...), and the
// folder its first panel is built with. Nothing of them is kept here: in a
// check's child they go to the parent at once, where the panel cannot reach
// them, and validate writes the replay from them (validate/replay.h).
#pragma once

#include <functional>
#include <string>

#include "host/event_log.h"
#include "process/child_report.h"

namespace vorn::panelhost {

class ReplayLines : public EventListener {
  public:
    using LineTold = std::function<void(const ScriptLine&)>;
    using FolderTold = std::function<void(const std::string&)>;

    ReplayLines(LineTold line, FolderTold folder)
        : line_(std::move(line)), folder_(std::move(folder)) {}

    bool began(const LoggedEvent& event) override;
    void ended(const LoggedEvent&, const EventOutcome&) override {}
    // A line that is no event.
    void add(const std::string& line);

  private:
    LineTold line_;
    FolderTold folder_;
    bool folderTold_ = false;
};

}  // namespace vorn::panelhost
