// What a child process of panel-host is given beside the options a user
// gives its command: the channel it reports on, and for validate's child
// that plays a failed check again, through which event it records the
// replay. These options are hidden: only panel-host writes them.
#pragma once

#include <string>

#include "text/option_table.h"

namespace vorn::panelhost {

struct ChildPlumbing {
    // The channel to the parent (process/child_report.h): a descriptor's
    // number, or on Windows a handle's value; empty in a process that is no
    // child of panel-host.
    std::string channel;
    // validate's: play the check again, recording its events as a replay
    // through this event ("all": through its end), and write the replay;
    // with `replayHung`, one that plays a hang, under the time limit that
    // found it.
    std::string recordThrough;
    bool replayHung = false;

    bool inChild() const noexcept { return !channel.empty(); }
};

// The plumbing of run's and serve's children: the channel.
const OptionTable<ChildPlumbing>& sessionPlumbingOptions();
// The plumbing of validate's: the channel and the replay's.
const OptionTable<ChildPlumbing>& checkPlumbingOptions();

}  // namespace vorn::panelhost
