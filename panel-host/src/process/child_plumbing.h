// What a child process of panel-host is given beside the options a user
// gives its command: the channel it reports on. This option is hidden: only
// panel-host writes it.
#pragma once

#include <string>

#include "text/option_table.h"

namespace vorn::panelhost {

struct ChildPlumbing {
    // The channel to the parent (process/child_report.h): a descriptor's
    // number, or on Windows a handle's value; empty in a process that is no
    // child of panel-host.
    std::string channel;

    bool inChild() const noexcept { return !channel.empty(); }
};

// The plumbing of run's and serve's children: the channel.
const OptionTable<ChildPlumbing>& sessionPlumbingOptions();
// The plumbing of validate's: the channel too; validate writes the replays
// itself, from what each child tells of its check.
const OptionTable<ChildPlumbing>& checkPlumbingOptions();

}  // namespace vorn::panelhost
