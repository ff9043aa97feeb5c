// panel-host's command line: the command it names run with its options, and
// every mistake on it told in the words of mistakes.h with the exit code of
// wrong input.
#pragma once

#include <string>

namespace vorn::panelhost {

// `version` is what --version prints. Gives the exit code (exit_codes.h).
int runCommandLine(int argc, char** argv, const std::string& version);

}  // namespace vorn::panelhost
