#include "run/run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "exit_codes.h"
#include "host/coverage_report.h"
#include "host/facility.h"
#include "host/session_coverage.h"
#include "host/session_summary.h"
#include "host/trace.h"
#include "kit/panel_library.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/program_command.h"
#include "process/progress_watchdog.h"
#include "run/prompt.h"
#include "run/run_child.h"
#include "run/session_driver.h"
#include "script/script_writer.h"
#include "text/counted.h"
#include "text/new_file.h"
#include "text/shell_word.h"

namespace vorn::panelhost {

namespace {

// What a session reads besides the library.
struct RunInputs {
    Facility facility;
    std::optional<ScriptFile> lines;  // the script, read whole before the panel is loaded;
                                      // none: the prompt
};

// The text of the record (--record) as the recorder writes it. In a child
// each flush of it goes to the parent, which writes the record as the
// session ends, however it ends; in panel-host's own process it is kept,
// and written here at the end. Either way no file is open while the panel
// runs, and a record is written whole or not at all.
class RecordText : public std::streambuf {
  public:
    RecordText(ChildReporter& parent, bool toParent) : parent_(parent), toParent_(toParent) {}

    const std::string& kept() const noexcept { return kept_; }

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending_ += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override {
        if (toParent_ && !pending_.empty()) {
            parent_.recordText(pending_);
        } else {
            kept_ += pending_;
        }
        pending_.clear();
        return 0;
    }

  private:
    ChildReporter& parent_;
    bool toParent_;
    std::string pending_;
    std::string kept_;
};

// Compares the files themselves, so a link or another spelling of the same path counts as the same
// file. When a path does not exist yet the answer is false, which lets a new record file through.
bool sameFile(const std::string& one, const std::string& other) {
    std::error_code error;
    return std::filesystem::equivalent(one, other, error);
}

// Reads the script: the file, or standard input for "-" and where no script
// is named and standard input is no terminal; with neither, the prompt.
bool openScript(const RunOptions& options, RunInputs& inputs) {
    const std::string& path = options.scriptPath;
    if (path.empty() && inputIsTerminal()) {
        return true;
    }
    inputs.lines = readScript(path.empty() ? "-" : path);
    return inputs.lines.has_value();
}

// Whether the record can be written where --record says: told, before
// the panel is loaded, where it cannot.
bool checkRecord(const RunOptions& options) {
    const std::string& path = options.recordPath;
    if (path.empty()) {
        return true;
    }
    if (!options.scriptPath.empty() && sameFile(path, options.scriptPath)) {
        std::fprintf(stderr, "panel-host: %s: the record would overwrite the script it plays\n",
                     path.c_str());
        return false;
    }
    return placeTakesNewFile(path, "the record");
}

void writeRecordHeader(SessionRecorder& recorder, const RunOptions& options) {
    std::string command = programCommand() + " run " + shellWord(options.library);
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
    // The outcome can be failed with no line to name: playSession starts from failed, and a start
    // that does not succeed leaves it so before any line has run.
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
    // Every violation the trace told counts, a second panel's too.
    if (const SimulatedHost* other = runner.otherHost()) {
        summary.violations += other->violations().size();
        summary.unread += other->unreadCommands().size();
    }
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
                           Trace& trace, ChildReporter& progress, ProgressWatchdog& watchdog,
                           std::ostream* record, SessionObserver* observer) {
    const bool prompt = !inputs.lines;
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::failed;
    EventLog log;
    std::optional<SessionRecorder> recorder;
    if (record != nullptr) {
        recorder.emplace(*record);
        writeRecordHeader(*recorder, options);
        log.setListener(&*recorder);
        if (prompt) {
            recorder->keepTypedChecks();
        }
    }
    SessionOptions sessionOptions;
    sessionOptions.log = &log;
    sessionOptions.observer = observer;
    sessionOptions.slow = SlowCallRule{options.slowMs, SlowCallVerdict::note};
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
        runner.setEventLineListener([&recorder] { recorder->lineEventComes(); });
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
    return summaryOf(outcome, prompt, session, runner);
}

// The summary with the coverage after it: printed here, or, in a child,
// given to `parent`, which prints them.
void tellSummaryWithCoverage(Trace& trace, const SessionSummary& summary,
                             const std::vector<CoverageItem>& items, ChildReporter* parent) {
    trace.hold();
    writeSummary(trace, summary);
    const std::string summaryLine = trace.takeHeld();
    if (parent != nullptr) {
        parent->coverage(summaryLine, coverageFields(items));
    } else {
        writeSummaryWithCoverage(trace.style() == TraceStyle::json ? stdout : stderr, trace.style(),
                                 summaryLine, items);
    }
}

TraceStyle styleOf(const RunOptions& options) {
    // When both options are set, json wins over quiet.
    return options.json ? TraceStyle::json : (options.quiet ? TraceStyle::quiet : TraceStyle::full);
}

int runSession(const RunOptions& options, bool inChild, ChildReporter& progress) {
    RunInputs inputs;
    if (!loadFacilityOption(options.facilityPath, inputs.facility) ||
        !openScript(options, inputs) || !checkRecord(options)) {
        return kExitWrongInput;
    }
    Trace trace(stdout, stderr, styleOf(options));
    // Every line of a script is read and checked before the panel is loaded.
    if (inputs.lines && reportUnreadableLines(*inputs.lines, inputs.facility, trace) > 0) {
        return kExitWrongInput;
    }
    const int seconds = inChild ? options.timeoutSeconds : 0;
    ProgressWatchdog watchdog(seconds, [&progress, seconds] {
        progress.hung(seconds);
        std::_Exit(kExitHung);
    });
    std::unique_ptr<kit::PanelLibrary> library;
    progress.beginStep(Location{"start-up"}, "load the panel library " + options.library);
    try {
        // Its constructors are the panel's code.
        const ProgressWatchdog::Armed armed(watchdog, ProgressWatchdog::Counting::everything);
        library =
            std::make_unique<kit::PanelLibrary>(options.library, kit::layoutNamed(options.layout));
    } catch (const kit::LoadError& error) {
        std::fprintf(stderr, "panel-host: %s\n", error.what());
        return kExitFailed;
    }
    // The first line says how the panel's objects are driven; it is no part
    // of the session's trace, and --quiet leaves it out.
    if (!options.quiet) {
        trace.writeMessage(
            TraceKind::info, Tone::plain,
            "panel-host: " + options.library + ": " + kit::describe(library->layout()),
            {TraceField::text("library", options.library),
             TraceField::text("layout", kit::layoutWord(library->layout().layout)),
             TraceField::text("how", library->layout().how)});
    }
    trace.setTap([&progress](TraceKind kind, const std::string& line) {
        if (kind == TraceKind::host) {
            progress.hostEvent(line);
        } else {
            progress.traceLine(kindName(kind), line);
        }
    });
    RecordText recordText(progress, inChild);
    std::ostream record(&recordText);
    std::optional<SessionCoverage> coverage;
    if (options.coverage) {
        coverage.emplace(inputs.facility);
    }
    const SessionSummary summary = playSession(
        library->factory(), inputs, options, trace, progress, watchdog,
        options.recordPath.empty() ? nullptr : &record, coverage ? &*coverage : nullptr);
    if (coverage) {
        tellSummaryWithCoverage(trace, summary, coverage->items(), inChild ? &progress : nullptr);
    } else {
        writeSummary(trace, summary);
    }
    record.flush();
    if (!inChild && !options.recordPath.empty()) {
        return writeRecord(options.recordPath, options.recordPath, recordText.kept(),
                           summary.exitCode);
    }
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
    // The kernel sends this when the parent dies, so a stuck session is not left running alone; it
    // exists only on Linux.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

}  // namespace

int writeRecord(const std::string& path, const std::string& shownPath, const std::string& text,
                int exitCode) {
    const std::string failed = writeNewFile(path, text);
    if (failed.empty()) {
        return exitCode;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "panel-host: %s: cannot write the record: %s\n", shownPath.c_str(),
                 failed.c_str());
    return kExitWrongInput;
}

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
