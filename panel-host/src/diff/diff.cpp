#include "diff/diff.h"

#include <cstdio>
#include <optional>
#include <string>

#include "diff/diff_report.h"
#include "diff/first_difference.h"
#include "diff/played_build.h"
#include "exit_codes.h"
#include "host/facility.h"
#include "host/trace.h"
#include "run/session_driver.h"
#include "script/script_file.h"

namespace vorn::panelhost {

namespace {

// The facility and the script, read and checked here before either build
// plays them, so that wrong input is told once.
bool inputsReadable(const DiffOptions& options) {
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return false;
    }
    if (options.scriptPath == "-") {
        std::fprintf(stderr,
                     "panel-host: --script: diff plays the script in both builds: name a file, "
                     "not standard input\n");
        return false;
    }
    const std::optional<ScriptFile> script = readScript(options.scriptPath);
    if (!script) {
        return false;
    }
    Trace trace(stdout, stderr, options.json ? TraceStyle::json : TraceStyle::full);
    return reportUnreadableLines(*script, facility, trace) == 0;
}

// A build whose child told wrong input, or ended on its own before the
// host's first call (its library cannot be loaded): said with what the
// child wrote; nullopt for a build that played.
std::optional<int> unplayed(const PlayedBuild& build, const char* side) {
    const bool wrongInput = build.ending.empty() && build.exitCode == kExitWrongInput;
    if (!wrongInput && !(build.events.empty() && build.ending.empty())) {
        return std::nullopt;
    }
    std::fputs(build.output.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(build.errors.c_str(), stderr);
    std::fprintf(stderr, "panel-host: the %s build, %s, cannot be played\n", side,
                 build.library.c_str());
    return wrongInput ? kExitWrongInput : kExitFailed;
}

}  // namespace

int runDiff(const DiffOptions& options) {
    if (!inputsReadable(options)) {
        return kExitWrongInput;
    }
    const PlayedBuild oldBuild = playBuild(options, options.oldLibrary);
    if (const std::optional<int> code = unplayed(oldBuild, "old")) {
        return *code;
    }
    const PlayedBuild newBuild = playBuild(options, options.newLibrary);
    if (const std::optional<int> code = unplayed(newBuild, "new")) {
        return *code;
    }
    const std::optional<std::size_t> difference = firstDifference(oldBuild, newBuild);
    if (!difference) {
        writeAgreement(oldBuild, options.json);
        return kExitPassed;
    }
    writeDifference(oldBuild, newBuild, *difference, options.json);
    return kExitFailed;
}

}  // namespace vorn::panelhost
