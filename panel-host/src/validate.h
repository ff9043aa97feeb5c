// validate: a battery of named checks of a panel library against the plug-in
// contract, each run in a child process of its own so that a panel that
// crashes or hangs fails its check, and the rest still run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel_folder.h"

namespace vorn::panelhost {

struct ValidateOptions {
    std::string library;
    std::string facilityPath;  // empty: a facility that knows nothing
    std::string folder = kDefaultFolder;
    std::uint64_t seed = 0;
    std::uint64_t events = 10000;
    int timeoutSeconds = 120;
    std::vector<std::string> checks;  // empty: every check
    bool inProcess = false;           // run the checks here, without child processes
    bool child = false;               // this process is the child that runs one check
    bool verbose = false;             // the full trace of each check
};

struct CheckInfo {
    const char* name;
    const char* what;
};
const std::vector<CheckInfo>& checkList();

// Runs the checks and writes one line per check and "N passed, N failed".
// The exit code: 0 when every check passed, 1 otherwise, 2 when the checks
// could not be run at all.
int runValidate(const ValidateOptions& options);

}  // namespace vorn::panelhost
