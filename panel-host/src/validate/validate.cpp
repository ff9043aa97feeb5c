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
#include "kit/shown_text.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/progress_watchdog.h"
#include "process/temporary_file.h"
#include "text/json.h"
#include "text/nearest_word.h"
#include "text/wrong_input.h"
#include "validate/check_child.h"
#include "validate/check_here.h"
#include "validate/checks.h"
#include "validate/memcheck.h"
#include "validate/memcheck_suppressions.h"
#include "validate/replay.h"
#include "validate/replay_lines.h"
#include "validate/report.h"

namespace vorn::panelhost {

namespace {

std::vector<std::string> checkNames() {
    std::vector<std::string> names;
    for (const Check& check : allChecks()) {
        names.push_back(check.info.name);
    }
    return names;
}

// A message told as "panel-host: TEXT\n", as TEXT.
std::string withoutProgramName(const std::string& told) {
    constexpr char kProgram[] = "panel-host: ";
    std::string text = told.rfind(kProgram, 0) == 0 ? told.substr(sizeof kProgram - 1) : told;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// What panel-host says of `name`, which names no check: the check it is a
// mistyping of, else every check.
std::string unknownCheck(const std::string& name) {
    const std::string nearest = didYouMean(name, checkNames(), "");
    return "panel-host: no check " + kit::briefQuoted(name) +
           (nearest.empty() ? "; the checks are:\n" + checkListText() : nearest + "\n");
}

// The checks the options name (every check when they name none) less those
// they skip, and how many of those named the skipping left out; false, with
// the unknown name reported, when one names no check.
bool chooseChecks(const ValidateOptions& options, std::vector<const Check*>& chosen,
                  std::size_t& skipped) {
    for (const std::vector<std::string>* names : {&options.checks, &options.skipped}) {
        for (const std::string& name : *names) {
            if (findCheck(name) == nullptr) {
                std::fputs(unknownCheck(name).c_str(), stderr);
                noteWrongInput(withoutProgramName(unknownCheck(name)));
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

// The numbers the options leave to validate: a fresh seed, and longer time
// limits under memcheck, which runs a program tens of times slower. A
// check's child takes those its parent settled.
void settleNumbers(ValidateOptions& options) {
    if (options.memcheck && !options.timeoutGiven) {
        options.timeoutSeconds *= kMemcheckSlowdown;
    }
    if (options.memcheck && !options.slowGiven) {
        options.slowMs *= kMemcheckSlowdown;
    }
    if (!options.seedGiven) {
        options.seed = freshSeed();
    }
}

// Runs each check in a child process of its own.
void runChecksInChildren(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                         const ReplayFolder& replays, ReportPrinter& printer) {
    // Memcheck's suppressions of what the system's own code does.
    std::optional<TemporaryFile> suppressions;
    if (options.memcheck) {
        suppressions.emplace(kMemcheckSuppressions);
    }
    const std::string suppressionsPath = suppressions ? suppressions->path() : "";
    for (const Check* check : chosen) {
        const auto began = std::chrono::steady_clock::now();
        CheckReport report = runCheckInChild(*check, options, replays, suppressionsPath, printer);
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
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
// parent the event; and a beat once a second with the event reached, from
// before the facility is read, so that the parent hears the child whatever
// the host's own work takes.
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

// The library, loaded for the checks; a report of the first check where it
// cannot be. Its constructors are the panel's code, which the watchdog
// watches as it watches a call into the panel.
std::unique_ptr<kit::PanelLibrary> loadLibrary(const std::vector<const Check*>& chosen,
                                               const ValidateOptions& options,
                                               ReportPrinter& printer, ProgressWatchdog* watchdog) {
    std::optional<ProgressWatchdog::Armed> armed;
    if (watchdog != nullptr) {
        armed.emplace(*watchdog, ProgressWatchdog::Counting::everything);
    }
    try {
        return std::make_unique<kit::PanelLibrary>(options.library,
                                                   kit::layoutNamed(options.layout));
    } catch (const kit::LoadError& error) {
        CheckReport report;
        report.name = chosen.front()->info.name;
        report.result = CheckReport::Result::failed;
        report.reason = error.what();
        report.cannotLoad = true;
        printer.print(report);
    }
    return nullptr;
}

// Where a check run here tells the lines of its replay: to the parent, in a
// check's child, or into `kept`.
ReplayLines replayLinesFor(ChildReporter* parent, ReplaySource& kept) {
    if (parent != nullptr) {
        return ReplayLines(
            [parent](const ScriptLine& line) { parent->scriptLine(line.event, line.text); },
            [parent](const std::string& folder) { parent->replayFolder(folder); });
    }
    return ReplayLines([&kept](const ScriptLine& line) { kept.lines.add(line); },
                       [&kept](const std::string& folder) { kept.folder = folder; });
}

// Runs the checks in this process, the child's way or --in-process; with
// --in-process a failure's replay is written here, into `replays`.
void runChecksHere(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                   const Facility& facility, const ReplayFolder* replays, ReportPrinter& printer,
                   ChildReporter* parent, ProgressWatchdog* watchdog) {
    const std::unique_ptr<kit::PanelLibrary> library =
        loadLibrary(chosen, options, printer, watchdog);
    if (!library) {
        return;
    }
    for (const Check* check : chosen) {
        std::optional<ProgressWatchdog::Armed> armed;
        if (watchdog != nullptr) {
            armed.emplace(*watchdog, ProgressWatchdog::Counting::panelCalls);
        }
        ReplaySource kept;
        ReplayLines lines = replayLinesFor(parent, kept);
        CheckReport report =
            runCheckHere(*check, options, library->factory(), facility, lines, parent);
        armed.reset();
        if (replays != nullptr && report.result == CheckReport::Result::failed &&
            !report.replayThrough.empty()) {
            addReplay(report, writeReplay(options, *replays, check->info.name, kept,
                                          report.replayThrough, false));
        }
        printer.print(report);
    }
}

// The one check a check's child runs, told to its parent; the exit code.
int runInCheckChild(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                    const ChildPlumbing& plumbing) {
    // Off the stack, which a panel may overrun: the child tells its parent
    // how it died through it.
    const auto parent = std::make_unique<ChildReporter>(plumbing.channel);
    const std::unique_ptr<ProgressWatchdog> watchdog =
        watchForParent(parent.get(), options.timeoutSeconds);
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        parent->end(kExitWrongInput);
        return kExitWrongInput;
    }
    ReportPrinter printer(options, parent.get());
    runChecksHere(chosen, options, facility, nullptr, printer, parent.get(), watchdog.get());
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

std::string checkListJson() {
    std::string text;
    for (const Check& check : allChecks()) {
        text += "{\"name\":" + jsonString(check.info.name) +
                ",\"what\":" + jsonString(check.info.what) + "}\n";
    }
    return text;
}

int runValidate(ValidateOptions options, const ChildPlumbing& plumbing) {
    if (options.list) {
        std::fputs((options.json ? checkListJson() : checkListText()).c_str(), stdout);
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
        noteWrongInput("every check is skipped; nothing to run");
        return kExitWrongInput;
    }
    if (plumbing.inChild()) {
        prepareChildProcess();
        return runInCheckChild(chosen, options, plumbing);
    }
    if (options.memcheck && !options.inProcess && !memcheckAvailable()) {
        return kExitWrongInput;
    }
    std::string error;
    const std::optional<ReplayFolder> replays = replayFolderOf(options, error);
    if (!replays) {
        std::fprintf(stderr, "panel-host: %s\n", error.c_str());
        noteWrongInput(error);
        return kExitWrongInput;
    }
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    ReportPrinter printer(options);
    printer.leftOut(skipped);
    printer.heading();
    if (options.inProcess) {
        runChecksHere(chosen, options, facility, &*replays, printer, nullptr, nullptr);
    } else {
        runChecksInChildren(chosen, options, *replays, printer);
    }
    printer.summary();
    return printer.failed() == 0 ? kExitPassed : kExitFailed;
}

}  // namespace vorn::panelhost
