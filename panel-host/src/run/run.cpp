#include "run/run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "exit_codes.h"
#include "host/facility.h"
#include "host/session_summary.h"
#include "host/trace.h"
#include "kit/panel_library.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/progress_watchdog.h"
#include "run/prompt.h"
#include "run/run_child.h"
#include "run/session_driver.h"
#include "script/script_writer.h"
#include "text/counted.h"
#include "text/shell_word.h"

namespace vorn::panelhost {

namespace {

// What a session reads and writes besides the library.
struct RunInputs {
    Facility facility;
    std::ifstream scriptFile;
    std::istream* script = nullptr;  // null: the prompt
    std::string scriptName;
    std::optional<ScriptFile> lines;  // the script, read whole before the panel is loaded
    std::ofstream recordFile;
};

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool sameFile(const std::string& one, const std::string& other) {
    std::error_code error;
    return std::filesystem::equivalent(one, other, error);
}

bool openScript(const RunOptions& options, RunInputs& inputs) {
    const std::string& path = options.scriptPath;
    if (path.empty() || path == "-") {
        const bool prompt = path.empty() && inputIsTerminal();
        inputs.script = prompt ? nullptr : &std::cin;
        inputs.scriptName = "stdin";
        return true;
    }
    if (isFolder(path)) {
        std::fprintf(stderr, "panel-host: %s: is a folder, not a script\n", path.c_str());
        return false;
    }
    inputs.scriptFile.open(path, std::ios::binary);
    if (!inputs.scriptFile) {
        std::fprintf(stderr, "panel-host: %s: cannot open the script\n", path.c_str());
        return false;
    }
    inputs.script = &inputs.scriptFile;
    inputs.scriptName = path;
    return true;
}

bool openRecord(const RunOptions& options, RunInputs& inputs) {
    const std::string& path = options.recordPath;
    if (path.empty()) {
        return true;
    }
    if (!options.scriptPath.empty() && sameFile(path, options.scriptPath)) {
        std::fprintf(stderr, "panel-host: %s: the record would overwrite the script it plays\n",
                     path.c_str());
        return false;
    }
    if (isFolder(path)) {
        std::fprintf(stderr, "panel-host: %s: is a folder, not a file for the record\n",
                     path.c_str());
        return false;
    }
    errno = 0;
    inputs.recordFile.open(path, std::ios::binary | std::ios::trunc);
    if (!inputs.recordFile.is_open()) {
        const std::string why = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
        std::fprintf(stderr, "panel-host: %s: cannot write the record%s\n", path.c_str(),
                     why.c_str());
        return false;
    }
    return true;
}

void writeRecordHeader(SessionRecorder& recorder, const RunOptions& options) {
    std::string command = "panel-host run " + shellWord(options.library);
    if (!options.facilityPath.empty()) {
        command += " --facility " + shellWord(options.facilityPath);
    }
    command +=
        " --folder " + shellWord(options.folder) + " --script " + shellWord(options.recordPath);
    recorder.comment("A session of panel-host run, recorded as a script. To play it back:\n  " +
                     command);
}

// Which lines failed at the prompt: "2 lines failed: prompt:4, prompt:9".
std::string failedLinesText(const ScriptRunner::Tally& tally) {
    if (tally.failedLines.empty()) {
        return "a line failed";
    }
    return counted(tally.failedLines.size(), "line") +
           " failed: " + linesNamed(tally.failedLines, true);
}

// The session's summary, as its last line gives it: for a script with the
// expectations it checked, for the prompt with the lines that failed.
SessionSummary summaryOf(ScriptRunner::Outcome outcome, bool prompt, const Session& session,
                         const ScriptRunner& runner) {
    SessionSummary summary = SessionSummary::of(session.host(), runner.expectedViolations());
    const ScriptRunner::Tally& tally = runner.tally();
    if (!prompt) {
        summary.expectations = ExpectationCount{tally.expectations, tally.failedExpectations};
    }
    if (outcome == ScriptRunner::Outcome::failed) {
        summary.ending = prompt ? failedLinesText(tally) : std::string("the script failed");
    } else if (outcome == ScriptRunner::Outcome::wrongInput) {
        summary.ending = "the script has a line that cannot be read";
    }
    const bool passed =
        outcome == ScriptRunner::Outcome::done && summary.violations == summary.expected;
    summary.exitCode = outcome == ScriptRunner::Outcome::wrongInput
                           ? kExitWrongInput
                           : (passed ? kExitPassed : kExitFailed);
    return summary;
}

SessionSummary playSession(PanelFactory factory, RunInputs& inputs, const RunOptions& options,
                           Trace& trace, ChildReporter& progress, ProgressWatchdog& watchdog) {
    const bool prompt = inputs.script == nullptr;
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::failed;
    EventLog log;
    std::optional<SessionRecorder> recorder;
    if (inputs.recordFile.is_open()) {
        recorder.emplace(inputs.recordFile);
        writeRecordHeader(*recorder, options);
        log.setListener(&*recorder);
        if (prompt) {
            recorder->keepTypedChecks();
        }
    }
    SessionOptions sessionOptions;
    sessionOptions.log = &log;
    Session session(factory, inputs.facility, trace, sessionOptions);
    ScriptRunner runner(session, trace);
    // Help goes to standard error under --json, so that standard output
    // stays one JSON object per line.
    runner.setHelpOutput(options.json ? stderr : stdout);
    runner.setGoingOn(options.keepGoing && !prompt);
    runner.setAcknowledgeMet(prompt);
    if (recorder && prompt) {
        runner.setExpectationListener([&recorder](std::string_view verb, std::string_view line,
                                                  bool met) { recorder->typed(verb, line, met); });
    }
    SessionDriver driver(session, runner, progress, watchdog);
    if (driver.start(options.folder)) {
        outcome = prompt ? runPrompt(driver, trace)
                         : playScript(*inputs.lines, driver, options.keepGoing);
        const ScriptRunner::Outcome teardown = driver.finish(Location{"teardown"});
        if (outcome == ScriptRunner::Outcome::done) {
            outcome = teardown;
        }
    }
    if (recorder) {
        recorder->finish();
    }
    if (recorder && !recorder->good()) {
        std::fprintf(stderr, "panel-host: %s: cannot write the record\n",
                     options.recordPath.c_str());
        outcome = ScriptRunner::Outcome::wrongInput;
    }
    return summaryOf(outcome, prompt, session, runner);
}

TraceStyle styleOf(const RunOptions& options) {
    return options.json ? TraceStyle::json : (options.quiet ? TraceStyle::quiet : TraceStyle::full);
}

int runSession(const RunOptions& options, bool inChild, ChildReporter& progress) {
    RunInputs inputs;
    if (!loadFacilityOption(options.facilityPath, inputs.facility) ||
        !openScript(options, inputs) || !openRecord(options, inputs)) {
        return kExitWrongInput;
    }
    Trace trace(stdout, styleOf(options));
    // Every line of a script is read and checked before the panel is loaded.
    if (inputs.script != nullptr) {
        inputs.lines = readScript(*inputs.script, inputs.scriptName);
        if (!inputs.lines || reportUnreadableLines(*inputs.lines, trace) > 0) {
            return kExitWrongInput;
        }
    }
    const int seconds = inChild ? options.timeoutSeconds : 0;
    ProgressWatchdog watchdog(seconds, [&progress, seconds] {
        progress.hung(seconds);
        std::_Exit(kExitHung);
    });
    std::unique_ptr<kit::PanelLibrary> library;
    progress.beginStep(Location{"start-up"}, "load the panel library " + options.library);
    watchdog.arm();
    try {
        library =
            std::make_unique<kit::PanelLibrary>(options.library, kit::layoutNamed(options.layout));
    } catch (const kit::LoadError& error) {
        std::fprintf(stderr, "panel-host: %s\n", error.what());
        return kExitFailed;
    }
    watchdog.disarm();
    // The first line says how the panel's objects are driven; it is no part
    // of the session's trace.
    trace.write(TraceKind::info,
                "panel-host: " + options.library + ": " + kit::describe(library->layout()),
                {TraceField::text("library", options.library),
                 TraceField::text("layout", kit::layoutWord(library->layout().layout)),
                 TraceField::text("how", library->layout().how)});
    trace.setTap([&progress](TraceKind kind, const std::string& line) {
        if (kind == TraceKind::host) {
            progress.hostEvent(line);
        } else {
            progress.traceLine(kindName(kind), line);
        }
    });
    const SessionSummary summary =
        playSession(library->factory(), inputs, options, trace, progress, watchdog);
    writeSummary(trace, summary);
    return summary.exitCode;
}

// The child that carries the session starts afresh: a crash ends it without
// a core file, Ctrl-C reaches it (the parent ignores it while it waits, and
// the child inherits that), and it ends with the parent.
void prepareSessionChild() {
    prepareChildProcess();
    std::signal(SIGINT, SIG_DFL);
#if !defined(_WIN32)
    std::signal(SIGQUIT, SIG_DFL);
#endif
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

}  // namespace

int runHere(const RunOptions& options, const ChildPlumbing& plumbing) {
    if (plumbing.inChild()) {
        prepareSessionChild();
    }
    // The records are held, and written before each call into the panel.
    ChildReporter progress(plumbing.channel, RecordWriter::Flushing::whenAsked);
    const int code = runSession(options, plumbing.inChild(), progress);
    std::fflush(stdout);
    progress.end(code);
    return code;
}

int runCommand(const RunOptions& options, const ChildPlumbing& plumbing) {
    return options.inProcess || plumbing.inChild() ? runHere(options, plumbing)
                                                   : runInChild(options);
}

}  // namespace vorn::panelhost
