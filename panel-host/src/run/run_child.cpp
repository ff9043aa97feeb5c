#include "run/run_child.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "exit_codes.h"
#include "host/coverage_report.h"
#include "host/trace.h"
#include "process/child_ending.h"
#include "process/child_process.h"
#include "process/child_report.h"

namespace vorn::panelhost {

namespace {

// While the child runs, Ctrl-C (and Ctrl-\) is the child's: the prompt
// clears its line, and a panel that is busy is ended there and reported here.
class InterruptsIgnored {
  public:
    // std::signal gives back the handler it replaces, and that is kept so the destructor can put
    // it back. SIGQUIT does not exist on Windows, hence the guards here and in the destructor.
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

void report(const ChildResult& result, const ChildReport& progress, const RunOptions& options) {
    Trace trace(stdout, stderr, options.json ? TraceStyle::json : TraceStyle::full);
    ChildEnding ending = childEnding(result, progress);
    if (result.kind == ChildResult::Kind::notStarted) {
        ending.how += " (--in-process runs it here)";
    }
    const Location where = endingPlace(progress);
    const std::string text = where.text() + ": " + ending.how;
    trace.write(TraceKind::failure, endingReport(ending, progress),
                {TraceField::text("text", text), TraceField::text("file", where.file),
                 TraceField::number("line", where.line), TraceField::text("source", progress.what),
                 TraceField::text("ended", ending.word), TraceField::text("how", ending.how),
                 progress.event ? TraceField::text("event", *progress.event)
                                : TraceField::textOrNull("event", nullptr),
                 TraceField::texts("trace", progress.trace)});
    // The summary's fields as a session that ends as it should has them,
    // with what the session counted before it ended, and how it ended.
    std::string line = endedEarlyLine(ending);
    const ChildReport::Contract& contract = progress.contract;
    const ChildReport::Expectations expectations =
        progress.expectations.value_or(ChildReport::Expectations{});
    if (progress.expectations) {
        line += "; " + expectations.summary;
    }
    const std::vector<TraceField> fields = {
        TraceField::number("violations", static_cast<std::int64_t>(contract.violations)),
        TraceField::number("expected", static_cast<std::int64_t>(contract.expected)),
        TraceField::number("unread", static_cast<std::int64_t>(contract.unread)),
        TraceField::number("expectations", static_cast<std::int64_t>(expectations.checked)),
        TraceField::texts("failedExpectations", expectations.failedAt),
        TraceField::number("exit", kExitFailed),
        TraceField::boolean("passed", false),
        TraceField::text("ended", ending.word)};
    trace.writeMessage(TraceKind::info, Tone::failure, line, fields);
}

}  // namespace

int runInChild(const RunOptions& options) {
    ChildOptions child;
    child.keepOutput = false;  // the child owns the terminal; it watches the panel itself
    child.stoppedLimit = std::chrono::seconds(options.timeoutSeconds);
    // The parent writes the record, where the path named it as the session
    // began, whatever the panel does to its working folder.
    std::error_code failed;
    const std::string recordPath =
        options.recordPath.empty() ? std::string()
                                   : std::filesystem::absolute(options.recordPath, failed).string();
    ChildResult result;
    {
        InterruptsIgnored ignored;
        result = runSelf(ChildCommand{"run", childArguments(runOptionTable(), options), {}}, child);
    }
    const ChildReport& progress = result.report;
    // The summary the child made, printed here with its coverage.
    if (progress.coverage) {
        writeSummaryWithCoverage(
            options.json ? stdout : stderr, options.json ? TraceStyle::json : TraceStyle::full,
            progress.coverage->summaryLine, coverageOfFields(progress.coverage->items));
    }
    int code = kExitFailed;
    if (result.kind == ChildResult::Kind::exited && progress.exitCode &&
        *progress.exitCode == result.exitCode) {
        code = result.exitCode;
    } else {
        report(result, progress, options);
    }
    // A record the session began, as far as it came.
    if (!recordPath.empty() && !progress.recordText.empty()) {
        code = writeRecord(failed ? options.recordPath : recordPath, options.recordPath,
                           progress.recordText, code);
    }
    return code;
}

}  // namespace vorn::panelhost
