// Where the prompt keeps its history from one session to the next.
#pragma once

#include <optional>
#include <string>

namespace vorn::panelhost {

// panel-host/history in the user's state folder: $XDG_STATE_HOME when it is
// an absolute path (a relative one is ignored, as the XDG base directories
// say), else ~/.local/state; none when neither is known. Either argument
// may be null.
std::optional<std::string> historyFile(const char* xdgStateHome, const char* home);

// The history file of this process's environment, with its folder made (for
// the user alone); none when there is none or the folder cannot be made.
std::optional<std::string> historyFileMade();

}  // namespace vorn::panelhost
