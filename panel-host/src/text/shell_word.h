// A text as one word of a shell command line, for the commands panel-host
// prints for a person to run (a record's play-back, a replay).
#pragma once

#include <string>

namespace vorn::panelhost {

// `text` as it is where it holds only letters, digits and _./=:,+-, else
// between single quotes, each single quote of it written '\''.
std::string shellWord(const std::string& text);

}  // namespace vorn::panelhost
