// This program's name as the first word of a command it prints for a person
// to paste (a replay, a record's play-back): the path it was started by,
// made absolute where it holds a folder, else the name the shell found on
// the PATH; a child of panel-host is told its parent's.
#pragma once

#include <string>

namespace vorn::panelhost {

// Notes the name the program was started by (argv[0], or the parent's as
// the child plumbing hands it down); an empty one leaves "panel-host".
void noteProgramName(const std::string& started);
// The name noted, absolute where it holds a folder.
const std::string& programName();
// programName() as one word of a shell command line.
std::string programCommand();

}  // namespace vorn::panelhost
