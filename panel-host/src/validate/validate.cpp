#include "validate/validate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "exit_codes.h"
#include "host/facility.h"
#include "kit/panel_library.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/progress_watchdog.h"
#include "process/temporary_file.h"
#include "text/json.h"
#include "validate/checks.h"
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
// time limit under memcheck, which runs a program tens of times slower.
void settleNumbers(ValidateOptions& options) {
    if (options.memcheck && !options.timeoutGiven) {
        options.timeoutSeconds *= 20;
    }
    if (!options.seedGiven) {
        options.seed = freshSeed();
    }
}

// The command line of the child that runs `check` and reports to the file
// at `report`.
std::vector<std::string> childArguments(const ValidateOptions& options, const std::string& check,
                                        const std::string& report) {
    std::vector<std::string> arguments = {"validate",
                                          options.library,
                                          "--folder=" + options.folder,
                                          "--seed",
                                          std::to_string(options.seed),
                                          "--events",
                                          std::to_string(options.events),
                                          "--check",
                                          check,
                                          "--timeout",
                                          std::to_string(options.timeoutSeconds),
                                          "--replays=" + options.replayFolder,
                                          "--child=" + report};
    if (!options.facilityPath.empty()) {
        arguments.push_back("--facility");
        arguments.push_back(options.facilityPath);
    }
    if (!options.layout.empty()) {
        arguments.push_back("--layout=" + options.layout);
    }
    if (options.noGuard) {
        arguments.push_back("--no-guard");
    }
    if (options.verbose) {
        arguments.push_back("--verbose");
    }
    return arguments;
}

std::vector<std::string> memcheckLauncher(const std::string& suppressions) {
    std::vector<std::string> launcher = {
        "valgrind", "--tool=memcheck", "--quiet",
        "--error-exitcode=" + std::to_string(kExitMemcheckErrors), "--leak-check=full",
        // The allocation functions are panel-host's own, which count the
        // panel's blocks; memcheck sees the malloc beneath them.
        "--soname-synonyms=somalloc=nouserintercepts"};
    if (!suppressions.empty()) {
        launcher.push_back("--suppressions=" + suppressions);
    }
    return launcher;
}

// The text of the file that a child's report goes to, when none can be made.
const char kNoReportFile[] =
    "cannot make a file in the temporary folder for the check's child process (--in-process "
    "runs the checks here)";

// The parent's watch on a check's child: it shows how far the check got on
// a terminal, and ends a child that gives no sign of life (its beat, once a
// second) for longer than the time allowed, should the child's own watch on
// the panel be stuck with it.
class ChildWatch {
  public:
    ChildWatch(const ValidateOptions& options, const std::string& check,
               const std::string& reportPath, ProgressLine& line)
        : options_(options), check_(check), reportPath_(reportPath), line_(line) {}

    std::string operator()() {
        const auto now = std::chrono::steady_clock::now();
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(reportPath_, error);
        if (!error && size != size_) {
            size_ = size;
            lastSign_ = now;
            // A check that is over in a moment shows nothing.
            const std::optional<std::uint64_t> event = readChildReport(reportPath_).progress;
            if (event && now - started_ >= std::chrono::seconds(1)) {
                line_.show(
                    check_ + ": event " + std::to_string(*event) + ", " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::seconds>(now - started_).count()) +
                    " s");
            }
        }
        const auto silence = std::chrono::seconds(options_.timeoutSeconds) + kGrace;
        if (options_.timeoutSeconds > 0 && now - lastSign_ > silence) {
            return "no sign of life for " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(silence).count()) +
                   " s";
        }
        return std::string();
    }

  private:
    // Beyond the time allowed, for the child's own watch to end it first.
    static constexpr std::chrono::seconds kGrace{5};

    const ValidateOptions& options_;
    const std::string& check_;
    const std::string& reportPath_;
    ProgressLine& line_;
    std::uintmax_t size_ = 0;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastSign_ = started_;
};

// Plays a failed check again in a child of its own, which records its
// events to the check's replay script.
void recordInChild(const ValidateOptions& options, const std::string& check, CheckReport& report,
                   ProgressLine& line) {
    const TemporaryFile reportFile;
    std::vector<std::string> arguments = childArguments(options, check, reportFile.path());
    arguments.insert(arguments.end(), {"--record-through", report.replayThrough});
    if (report.hung) {
        arguments.emplace_back("--replay-hung");
    }
    ChildOptions child;
    const std::string what = "the replay of " + check;
    child.watch = ChildWatch(options, what, reportFile.path(), line);
    const ChildResult result =
        reportFile.path().empty() ? ChildResult{} : runSelf(arguments, child);
    line.clear();
    const std::optional<ChildReport::Replay> said = readChildReport(reportFile.path()).replay;
    WrittenReplay replay;
    if (said) {
        replay = WrittenReplay{said->path, said->command, said->lastLines, said->error};
    } else {
        replay.error = reportFile.path().empty() ? std::string(kNoReportFile) : result.errors;
        while (!replay.error.empty() &&
               (replay.error.back() == '\n' || replay.error.back() == '\r')) {
            replay.error.pop_back();
        }
        if (replay.error.empty()) {
            replay.error = "the check could not be played again";
        }
    }
    addReplay(report, replay);
}

// Runs `check` in a child of its own, and judges how it went.
CheckReport runChildOf(const Check& check, const ValidateOptions& options,
                       const std::string& suppressions, ReportPrinter& printer) {
    const TemporaryFile reportFile;
    if (reportFile.path().empty()) {
        CheckReport report;
        report.name = check.info.name;
        report.reason = kNoReportFile;
        return report;
    }
    ChildOptions child;
    if (options.memcheck) {
        child.launcher = memcheckLauncher(suppressions);
    }
    const std::string name = check.info.name;
    child.watch = ChildWatch(options, name, reportFile.path(), printer.progressLine());
    const ChildResult result = runSelf(childArguments(options, name, reportFile.path()), child);
    printer.progressLine().clear();
    return judgeChild(name, result, readChildReport(reportFile.path()), options, printer.passOn());
}

// Runs each check in a child process of its own.
void runChecksInChildren(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                         ReportPrinter& printer) {
    // Memcheck's suppressions of what the system's own code does.
    std::optional<TemporaryFile> suppressions;
    if (options.memcheck) {
        suppressions.emplace(kMemcheckSuppressions);
    }
    for (const Check* check : chosen) {
        const auto began = std::chrono::steady_clock::now();
        CheckReport report =
            runChildOf(*check, options, suppressions ? suppressions->path() : "", printer);
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (report.result == CheckReport::Result::failed && !report.replayThrough.empty()) {
            recordInChild(options, check->info.name, report, printer.progressLine());
        }
        printer.print(report);
        if (report.cannotLoad) {
            // Every other check would fail the same way.
            printer.note("the library cannot be loaded; the other checks are not run");
            return;
        }
    }
}

// Runs the checks in this process, the child's way or --in-process; a
// child that records a replay only records it, and tells `parent` of it.
void runChecksHere(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                   const Facility& facility, ReportPrinter& printer, ChildReporter* parent) {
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
    // In a child, the watch on the panel while the checks run: a panel that
    // makes no progress for the time allowed ends the child, which tells its
    // parent the event; and a beat once a second with the event reached.
    std::unique_ptr<ProgressWatchdog> watchdog;
    if (parent != nullptr) {
        // The file is open before the watchdog's beat writes to it.
        parent->progress(0);
        const int seconds = options.timeoutSeconds;
        watchdog = std::make_unique<ProgressWatchdog>(
            seconds,
            [parent, seconds] {
                parent->hung(seconds);
                parent->eventAsItDies(watchedEvent());
                std::_Exit(kExitHung);
            },
            [parent] { parent->progress(watchedEvent()); });
    }
    for (const Check* check : chosen) {
        if (watchdog) {
            watchdog->arm();
        }
        if (parent != nullptr && !options.recordThrough.empty()) {
            const WrittenReplay replay =
                recordReplay(*check, options, library->factory(), facility, options.recordThrough,
                             replayPathFor(options, check->info.name));
            if (!replay.error.empty()) {
                parent->noReplay(replay.error);
                printer.recordingFailed();
            } else {
                parent->replay(replay.path, replay.command, replay.lastLines);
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
                                   report.replayThrough, replayPathFor(options, check->info.name)));
        }
        printer.print(report);
    }
}

bool memcheckAvailable() {
#if defined(_WIN32)
    std::fprintf(stderr, "panel-host: --memcheck needs valgrind, which Windows does not have\n");
    return false;
#else
    const char* path = std::getenv("PATH");
    std::string folders = path == nullptr ? "" : path;
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string file = folders.substr(start, end - start) + "/valgrind";
        if (end > start && std::ifstream(file).good()) {
            return true;
        }
        start = end + 1;
    }
    std::fprintf(stderr,
                 "panel-host: --memcheck needs valgrind, which is not installed (apt-get "
                 "install valgrind)\n");
    return false;
#endif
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

int runValidate(ValidateOptions options) {
    if (options.list) {
        std::fputs(checkListText().c_str(), stdout);
        return kExitPassed;
    }
    std::vector<const Check*> chosen;
    std::size_t skipped = 0;
    settleNumbers(options);
    if (!chooseChecks(options, chosen, skipped)) {
        return kExitWrongInput;
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "panel-host: every check is skipped; nothing to run\n");
        return kExitWrongInput;
    }
    if (options.memcheck && !options.inChild() && !options.inProcess && !memcheckAvailable()) {
        return kExitWrongInput;
    }
    if (options.inChild()) {
        prepareChildProcess();
    }
    Facility facility;
    if (!loadFacilityOption(options.facilityPath, facility)) {
        return kExitWrongInput;
    }
    if (options.inChild()) {
        // Off the stack, which a panel may overrun: the child tells its
        // parent how it died through it.
        const auto parent = std::make_unique<ChildReporter>(options.childReport);
        ReportPrinter printer(options, parent.get());
        runChecksHere(chosen, options, facility, printer, parent.get());
        const int exitCode = printer.cannotLoad()
                                 ? kExitCannotLoad
                                 : (printer.failed() == 0 ? kExitPassed : kExitFailed);
        parent->end(exitCode);
        return exitCode;
    }
    ReportPrinter printer(options);
    printer.leftOut(skipped);
    printer.heading();
    if (options.inProcess) {
        runChecksHere(chosen, options, facility, printer, nullptr);
    } else {
        runChecksInChildren(chosen, options, printer);
    }
    printer.summary();
    return printer.failed() == 0 ? kExitPassed : kExitFailed;
}

}  // namespace vorn::panelhost
