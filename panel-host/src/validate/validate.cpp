#include "validate/validate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>

#include "exit_codes.h"
#include "host/facility.h"
#include "kit/numbers.h"
#include "kit/panel_library.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/temporary_file.h"
#include "text/json.h"
#include "validate/checks.h"
#include "validate/replay.h"
#include "validate/report.h"

namespace vorn::panelhost {

namespace {

// The checks the options name (every check when they name none) less those
// they skip; false, with the unknown name reported, when one names no check.
bool chooseChecks(const ValidateOptions& options, std::vector<const Check*>& chosen) {
    for (const std::vector<std::string>* names : {&options.checks, &options.skipped}) {
        for (const std::string& name : *names) {
            if (findCheck(name) == nullptr) {
                std::fprintf(stderr, "panel-host: no check \"%s\"; the checks are:\n%s",
                             name.c_str(), checkListText().c_str());
                return false;
            }
        }
    }
    for (const Check& check : allChecks()) {
        bool named = options.checks.empty();
        for (const std::string& name : options.checks) {
            named = named || name == check.info.name;
        }
        for (const std::string& name : options.skipped) {
            named = named && name != check.info.name;
        }
        if (named) {
            chosen.push_back(&check);
        }
    }
    return true;
}

// The whole number of `text` from 0 to `most`: a sign, a fraction or a
// number past `most` is an error, not a wrapped number.
bool readNumber(const std::string& option, const std::string& text, std::uint64_t most,
                std::uint64_t& value) {
    const std::optional<std::uint64_t> number = kit::wholeNumber<std::uint64_t>(text, 0, most);
    if (!number) {
        std::fprintf(stderr, "panel-host: %s\n",
                     kit::notAWholeNumber<std::uint64_t>(option, text, 0, most).c_str());
        return false;
    }
    value = *number;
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

bool readNumbers(ValidateOptions& options) {
    std::uint64_t timeout = static_cast<std::uint64_t>(options.timeoutSeconds);
    const bool read = (options.seedText.empty() ||
                       readNumber("--seed", options.seedText, UINT64_MAX, options.seed)) &&
                      (options.eventsText.empty() ||
                       readNumber("--events", options.eventsText, 1000000000, options.events)) &&
                      (options.timeoutText.empty() ||
                       readNumber("--timeout", options.timeoutText, 86400, timeout));
    if (read && timeout == 0) {
        std::fprintf(stderr, "panel-host: --timeout 0: a check needs at least 1 s\n");
        return false;
    }
    options.timeoutSeconds = static_cast<int>(timeout);
    if (read && options.memcheck && options.timeoutText.empty()) {
        // Memcheck runs a program tens of times slower.
        options.timeoutSeconds *= 20;
    }
    if (options.seedText.empty()) {
        options.seed = freshSeed();
    }
    return read;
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

std::vector<std::string> memcheckLauncher() {
    return {"valgrind", "--tool=memcheck", "--quiet",
            "--error-exitcode=" + std::to_string(kExitMemcheckErrors), "--leak-check=full",
            // The allocation functions are panel-host's own, which count the
            // panel's blocks; memcheck sees the malloc beneath them.
            "--soname-synonyms=somalloc=nouserintercepts"};
}

// The text of the file that a child's report goes to, when none can be made.
const char kNoReportFile[] =
    "cannot make a file in the temporary folder for the check's child process (--in-process "
    "runs the checks here)";

// Plays a failed check again in a child of its own, which records its
// events to the check's replay script.
void recordInChild(const ValidateOptions& options, const std::string& check, std::size_t checksRun,
                   CheckReport& report) {
    const TemporaryFile reportFile;
    const std::string path = replayPathFor(options, check, checksRun);
    std::vector<std::string> arguments = childArguments(options, check, reportFile.path());
    arguments.insert(arguments.end(), {"--record-through", report.replayThrough, "--replay", path});
    ChildOptions child;
    child.timeoutSeconds = options.timeoutSeconds;
    const ChildResult result =
        reportFile.path().empty() ? ChildResult{} : runSelf(arguments, child);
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
CheckReport runChildOf(const Check& check, const ValidateOptions& options, std::FILE* passOn) {
    const TemporaryFile reportFile;
    if (reportFile.path().empty()) {
        CheckReport report;
        report.name = check.info.name;
        report.reason = kNoReportFile;
        return report;
    }
    ChildOptions child;
    child.timeoutSeconds = options.timeoutSeconds;
    if (options.memcheck) {
        child.launcher = memcheckLauncher();
    }
    const ChildResult result =
        runSelf(childArguments(options, check.info.name, reportFile.path()), child);
    return judgeChild(check.info.name, result, readChildReport(reportFile.path()), options, passOn);
}

// Runs each check in a child process of its own.
void runChecksInChildren(const std::vector<const Check*>& chosen, const ValidateOptions& options,
                         ReportPrinter& printer) {
    for (const Check* check : chosen) {
        const auto began = std::chrono::steady_clock::now();
        CheckReport report = runChildOf(*check, options, printer.passOn());
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (report.result == CheckReport::Result::failed && !report.replayThrough.empty()) {
            recordInChild(options, check->info.name, chosen.size(), report);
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
    for (const Check* check : chosen) {
        if (parent != nullptr && !options.recordThrough.empty()) {
            const WrittenReplay replay = recordReplay(*check, options, library->factory(), facility,
                                                      options.recordThrough, options.replayPath);
            if (!replay.error.empty()) {
                parent->noReplay(replay.error);
                printer.recordingFailed();
            } else {
                parent->replay(replay.path, replay.command, replay.lastLines);
            }
            continue;
        }
        CheckReport report = runCheckHere(*check, options, library->factory(), facility, parent);
        if (parent == nullptr && report.result == CheckReport::Result::failed &&
            !report.replayThrough.empty()) {
            const std::string path = replayPathFor(options, check->info.name, chosen.size());
            addReplay(report, recordReplay(*check, options, library->factory(), facility,
                                           report.replayThrough, path));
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
    if (!readNumbers(options) || !chooseChecks(options, chosen)) {
        return kExitWrongInput;
    }
    if (options.library.empty()) {
        std::fprintf(stderr, "panel-host: validate needs a panel library (see --help)\n");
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
        ChildReporter parent(options.childReport);
        ReportPrinter printer(options, &parent);
        runChecksHere(chosen, options, facility, printer, &parent);
        const int exitCode = printer.cannotLoad()
                                 ? kExitCannotLoad
                                 : (printer.failed() == 0 ? kExitPassed : kExitFailed);
        parent.end(exitCode);
        return exitCode;
    }
    ReportPrinter printer(options);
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
