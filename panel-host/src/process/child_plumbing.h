// What a child process of panel-host is given beside the options a user
// gives its command: the channel it reports on and the name its parent was
// started by. These options are hidden: only panel-host writes them.
#pragma once

#include <string>

#include "text/option_table.h"

namespace vorn::panelhost {

struct ChildPlumbing {
    // The channel to the parent (process/child_report.h): a descriptor's
    // number, or on Windows a handle's value; empty in a process that is no
    // child of panel-host.
    std::string channel;
    // The parent's programName() (process/program_command.h), which the
    // commands the child prints start with.
    std::string program;

    bool inChild() const noexcept { return !channel.empty(); }
};

// The plumbing of run's and serve's children: the channel and the program.
const OptionTable<ChildPlumbing>& sessionPlumbingOptions();
// The plumbing of validate's: the same; validate writes the replays
// itself, from what each child tells of its check.
const OptionTable<ChildPlumbing>& checkPlumbingOptions();

}  // namespace vorn::panelhost
