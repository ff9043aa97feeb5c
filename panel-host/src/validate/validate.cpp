#include "validate/validate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>

#include "exit_codes.h"
#include "host/facility.h"
#include "kit/panel_library.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/progress_watchdog.h"
#include "process/temporary_file.h"
#include "validate/check_child.h"
#include "validate/check_here.h"
#include "validate/checks.h"
#include "validate/memcheck.h"
#include "validate/memcheck_suppressions.h"
#include "validate/replay.h"
#include "validate/report.h"

namespace vorn::panelhost {

namespace {

// The checks the options name (every check when they name none) less those
// they skip, and how many of those named the skipping left out; false, with
// the unknown name reported, when one names no check.
bool chooseChecks(const ValidateOptions& options, std::vector<const Check*>& chosen,
                  std::size_t& skipped) {
    for (const std::vector<std::string>* names : {&options.checks, &options.skipped}) {
        for (const std::string& name : *names) {
            if (findCheck(name) == nullptr) {
                std::fprintf(stderr, "panel-host: no check \"%s\"; the checks are:\n%s",
                             name.c_str(), checkListText().c_str());
                return false;
            }
        }
    }
    skipped = 0;
    for (const Check& check : allChecks()) {
        bool named = options.checks.empty();
        for (const std::string& name : options.checks) {
            named = named || name == check.info.name;
        }
        bool skip = false;
        for (const std::string& name : options.skipped) {
            skip = skip || name == check.info.name;
        }
        if (named && !skip) {
            chosen.push_back(&check);
        }
        skipped += named && skip ? 1 : 0;
    }
    return true;
}

// A seed for a run that names none, printed in its heading so that the run
// can be played again.
std::uint64_t freshSeed() {
    std::random_device device;
    const auto time =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return ((static_cast<std::uint64_t>(device()) << 32) ^ device() ^ time) % 1000000000ull;
}

// The numbers the options leave to validate: a fresh seed, and a longer
// time limit under memcheck, which runs a program tens of times slower. A
// check's child takes those its parent settled.
void settleNumbers(ValidateOptions& options) {
    if (options.memcheck && !options.timeoutGiven) {
        options.timeoutSeconds *= kMemcheckSlowdown;
    }
    if (!options.seedGiven) {
        options.seed = freshSeed();
    }
}

// Runs each check in a child process of its own.
void runChecksInChildren(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                         ReportPrinter& printer) {
    // Memcheck's suppressions of what the system's own code does.
    std::optional<TemporaryFile> suppressions;
    if (options.memcheck) {
        suppressions.emplace(kMemcheckSuppressions);
    }
    const std::string suppressionsPath = suppressions ? suppressions->path() : "";
    for (const Check* check : chosen) {
        const auto began = std::chrono::steady_clock::now();
        CheckReport report = runCheckInChild(*check, options, suppressionsPath, printer);
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (report.result == CheckReport::Result::failed && !report.replayThrough.empty()) {
            recordReplayInChild(options, check->info.name, report, printer.progressLine());
        }
        printer.print(report);
        if (report.cannotLoad) {
            // Every other check would fail the same way.
            printer.note("the library cannot be loaded; the other checks are not run");
            return;
        }
    }
}

// In a child, the watch on the panel while the checks run: a panel that
// makes no progress for the time allowed ends the child, which tells its
// parent the event; and a beat once a second with the event reached.
std::unique_ptr<ProgressWatchdog> watchForParent(ChildReporter* parent, int seconds) {
    if (parent == nullptr) {
        return nullptr;
    }
    parent->progress(0);
    return std::make_unique<ProgressWatchdog>(
        seconds,
        [parent, seconds] {
            parent->hung(seconds);
            parent->event(parent->eventEntered());
            std::_Exit(kExitHung);
        },
        [parent] { parent->progress(parent->eventEntered()); });
}

// Runs the checks in this process, the child's way or --in-process; a
// child that records a replay only records it, and tells `parent` of it.
void runChecksHere(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                   const ChildPlumbing& plumbing, const Facility& facility, ReportPrinter& printer,
                   ChildReporter* parent) {
    std::unique_ptr<kit::PanelLibrary> library;
    try {
        library =
            std::make_unique<kit::PanelLibrary>(options.library, kit::layoutNamed(options.layout));
    } catch (const kit::LoadError& error) {
        CheckReport report;
        report.name = chosen.front()->info.name;
        report.result = CheckReport::Result::failed;
        report.reason = error.what();
        report.cannotLoad = true;
        printer.print(report);
        return;
    }
    const std::unique_ptr<ProgressWatchdog> watchdog =
        watchForParent(parent, options.timeoutSeconds);
    for (const Check* check : chosen) {
        const std::string& name = check->info.name;
        if (watchdog) {
            watchdog->arm();
        }
        if (parent != nullptr && !plumbing.recordThrough.empty()) {
            const WrittenReplay replay =
                recordReplay(*check, options, library->factory(), facility, plumbing.recordThrough,
                             replayPathFor(options, name), plumbing.replayHung);
            parent->replay(replay);
            if (!replay.error.empty()) {
                printer.recordingFailed();
            }
            watchdog->disarm();
            continue;
        }
        CheckReport report = runCheckHere(*check, options, library->factory(), facility, parent);
        if (watchdog) {
            watchdog->disarm();
        }
        if (parent == nullptr && report.result == CheckReport::Result::failed &&
            !report.replayThrough.empty()) {
            addReplay(report,
                      recordReplay(*check, options, library->factory(), facility,
                                   report.replayThrough, replayPathFor(options, name), false));
        }
        printer.print(report);
    }
}

// The one check a check's child runs, told to its parent; the exit code.
int runInCheckChild(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                    const ChildPlumbing& plumbing, const Facility& facility) {
    // Off the stack, which a panel may overrun: the child tells its parent
    // how it died through it.
    const auto parent = std::make_unique<ChildReporter>(plumbing.channel);
    ReportPrinter printer(options, parent.get());
    runChecksHere(chosen, options, plumbing, facility, printer, parent.get());
    const int exitCode = printer.cannotLoad() ? kExitCannotLoad
                                              : (printer.failed() == 0 ? kExitPassed : kExitFailed);
    parent->end(exitCode);
    return exitCode;
}

}  // namespace

std::string checkListText() {
    std::size_t widest = 0;
    for (const Check& check : allChecks()) {
        widest = std::max(widest, std::strlen(check.info.name));
    }
    std::string text;
    for (const Check& check : allChecks()) {
        std::string name = check.info.name;
        name.resize(widest + 2, ' ');
        text += "  " + name + check.info.what + "\n";
    }
    return text;
}

int runValidate(ValidateOptions options, const ChildPlumbing& plumbing) {
    if (options.list) {
        std::fputs(checkListText().c_str(), stdout);
        return kExitPassed;
    }
    std::vector<const Check*> chosen;
    std::size_t skipped = 0;
    if (!plumbing.inChild()) {
        settleNumbers(options);
    }
    if (!chooseChecks(options, chosen, skipped)) {
        return kExitWrongInput;
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "panel-host: every check is skipped; nothing to run\n");
        return kExitWrongInput;
    }
    if (options.memcheck && !plumbing.inChild() && !options.inProcess && !memcheckAvailable()) {
        return kExitWrongInput;
    }
    if (plumbing.inChild()) {
        prepareChildProcess();
    }
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    if (plumbing.inChild()) {
        return runInCheckChild(chosen, options, plumbing, facility);
    }
    ReportPrinter printer(options);
    printer.leftOut(skipped);
    printer.heading();
    if (options.inProcess) {
        runChecksHere(chosen, options, plumbing, facility, printer, nullptr);
    } else {
        runChecksInChildren(chosen, options, printer);
    }
    printer.summary();
    return printer.failed() == 0 ? kExitPassed : kExitFailed;
}

}  // namespace vorn::panelhost
