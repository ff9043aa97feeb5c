#include "run/run_child.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "host/trace.h"
#include "process/child_process.h"
#include "process/child_report.h"
#include "process/temporary_file.h"

namespace vorn::panelhost {

namespace {

// While the child runs, Ctrl-C (and Ctrl-\) is the child's: the prompt
// clears its line, and a panel that is busy is ended there and reported here.
class InterruptsIgnored {
  public:
    InterruptsIgnored() {
        interrupt_ = std::signal(SIGINT, SIG_IGN);
#if !defined(_WIN32)
        quit_ = std::signal(SIGQUIT, SIG_IGN);
#endif
    }
    ~InterruptsIgnored() {
        std::signal(SIGINT, interrupt_);
#if !defined(_WIN32)
        std::signal(SIGQUIT, quit_);
#endif
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

  private:
    void (*interrupt_)(int) = SIG_DFL;
    void (*quit_)(int) = SIG_DFL;
};

std::vector<std::string> childArguments(const RunOptions& options, const std::string& progress) {
    std::vector<std::string> arguments = {"run", options.library, "--child=" + progress,
                                          "--folder=" + options.folder,
                                          "--timeout=" + std::to_string(options.timeoutSeconds)};
    const std::pair<const char*, const std::string*> paths[] = {
        {"--facility=", &options.facilityPath},
        {"--script=", &options.scriptPath},
        {"--record=", &options.recordPath}};
    for (const auto& [option, path] : paths) {
        if (!path->empty()) {
            arguments.push_back(option + *path);
        }
    }
    if (!options.layout.empty()) {
        arguments.push_back("--layout=" + options.layout);
    }
    if (options.quiet) {
        arguments.emplace_back("--quiet");
    }
    if (options.json) {
        arguments.emplace_back("--json");
    }
    return arguments;
}

bool endedByInterrupt(const ChildResult& result) {
#if defined(_WIN32)
    return result.kind == ChildResult::Kind::crashed &&
           result.description.rfind("exception 0xC000013A", 0) == 0;  // STATUS_CONTROL_C_EXIT
#else
    return result.kind == ChildResult::Kind::crashed &&
           result.description.rfind("signal " + std::to_string(SIGINT) + " ", 0) == 0;
#endif
}

// How the child ended, when that was not the end of the session it reports
// itself.
struct Ending {
    std::string how;
    const char* word;  // for --json
};

Ending howItEnded(const ChildResult& result, const ChildReport& progress) {
    if (progress.hungAfter) {
        return {"the panel hung: no progress for " + std::to_string(*progress.hungAfter) +
                    " s (--timeout)",
                "hung"};
    }
    if (endedByInterrupt(result)) {
        return {"interrupted with Ctrl-C while the panel was busy", "interrupted"};
    }
    const std::string after = progress.exitCode ? " after the session ended" : "";
    switch (result.kind) {
        case ChildResult::Kind::crashed:
            return {"the panel crashed" + after + ": " + result.description, "crashed"};
        case ChildResult::Kind::exited:
            return {"the panel ended panel-host" + after + " with exit status " +
                        std::to_string(result.exitCode),
                    "exited"};
        case ChildResult::Kind::timedOut:
            return {"the panel hung: " + result.description, "hung"};
        case ChildResult::Kind::notStarted:
            break;
    }
    return {"the session could not run in a child process (--in-process runs it here): " +
                result.description,
            "not-started"};
}

void report(const ChildResult& result, const ChildReport& progress, const RunOptions& options) {
    Trace trace(stdout, options.json ? TraceStyle::json : TraceStyle::full);
    const auto [how, ended] = howItEnded(result, progress);
    const Location where = progress.where.value_or(Location{"start-up"});
    std::string human = where.text() + ": " + how;
    if (!progress.what.empty()) {
        human += "\n  at: " + progress.what;
    }
    if (progress.event) {
        human += "\n  in the event: " + *progress.event;
    }
    if (!progress.trace.empty()) {
        human += "\n  the trace before it:";
        for (const std::string& line : progress.trace) {
            human += "\n    " + line;
        }
    }
    const std::string text = where.text() + ": " + how;
    trace.write(TraceKind::failure, human,
                {TraceField::text("text", text), TraceField::text("file", where.file),
                 TraceField::number("line", where.line), TraceField::text("source", progress.what),
                 TraceField::text("ended", ended), TraceField::text("how", how),
                 progress.event ? TraceField::text("event", *progress.event)
                                : TraceField::textOrNull("event", nullptr),
                 TraceField::texts("trace", progress.trace)});
    trace.write(TraceKind::info, std::string("panel-host: the session ended early: ") + ended,
                {TraceField::text("ended", ended), TraceField::number("exit", kExitFailed),
                 TraceField::boolean("passed", false)});
}

}  // namespace

int runInChild(const RunOptions& options) {
    TemporaryFile reportFile;
    if (reportFile.path().empty()) {
        std::fprintf(stderr,
                     "panel-host: cannot make a file in the temporary folder for the session's "
                     "child process (--in-process runs the session here)\n");
        return kExitFailed;
    }
    ChildOptions child;
    child.timeoutSeconds = 0;  // the child's watchdog watches the panel
    child.keepOutput = false;  // the child owns the terminal
    ChildResult result;
    {
        InterruptsIgnored ignored;
        result = runSelf(childArguments(options, reportFile.path()), child);
    }
    const ChildReport progress = readChildReport(reportFile.path());
    if (result.kind == ChildResult::Kind::exited && progress.exitCode &&
        *progress.exitCode == result.exitCode) {
        return result.exitCode;
    }
    report(result, progress, options);
    return kExitFailed;
}

}  // namespace vorn::panelhost
