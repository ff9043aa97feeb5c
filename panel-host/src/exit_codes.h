// The exit codes of panel-host, the same for every command, and those by
// which a child process of panel-host tells its parent how it ended.
#pragma once

namespace vorn::panelhost {

inline constexpr int kExitPassed = 0;      // every line and check passed, no violation
inline constexpr int kExitFailed = 1;      // a failure, a violation, a crash or a hang
inline constexpr int kExitWrongInput = 2;  // an option, a file or a script line is wrong

// How a child process ends, for its parent.
inline constexpr int kExitCannotLoad = 3;       // validate's: the library cannot be loaded
inline constexpr int kExitMemcheckErrors = 97;  // memcheck found errors (its --error-exitcode)
inline constexpr int kExitHung = 124;           // run's, ended by its watchdog (as timeout(1))

// The codes as --help lists them.
inline constexpr char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  passed: every script line and check passed, with no violation of the contract\n"
    "  1  failed: an expectation or a check failed, the contract was violated, or the\n"
    "     panel library could not be loaded, crashed or hung\n"
    "  2  wrong input: an option is wrong, the panel library's file is not there or is\n"
    "     no panel library, the facility, the script or one of its lines is wrong or\n"
    "     past its limits, or the record cannot be written\n";

}  // namespace vorn::panelhost
