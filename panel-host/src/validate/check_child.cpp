#include "validate/check_child.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "exit_codes.h"
#include "host/coverage_report.h"
#include "kit/shown_text.h"
#include "process/child_ending.h"
#include "process/child_process.h"
#include "text/text_lines.h"
#include "validate/memcheck.h"

namespace vorn::panelhost {

namespace {

using Clock = ChildWatch::Clock;

// The child that runs `check`.
ChildCommand checkCommand(const ValidateOptions& options, const std::string& check) {
    ValidateOptions forChild = options;
    forChild.checks = {check};
    return ChildCommand{"validate", childArguments(validateOptionTable(), forChild), {}};
}

// The parent's watch on a check's child: it shows how far the check got on
// a terminal, and ends a child that gives no sign of life (its beat, once a
// second) for longer than the time allowed, should the child's own watch on
// the panel be stuck with it.
class CheckWatch : public ChildWatch {
  public:
    CheckWatch(const ValidateOptions& options, std::string what, ProgressLine& line)
        : options_(options), what_(std::move(what)), line_(line) {}

    void heard(const ChildReport& report) override {
        const auto now = Clock::now();
        lastSign_ = now;
        // A check that is over in a moment shows nothing.
        if (report.progress && now - started_ >= std::chrono::seconds(1)) {
            line_.show(what_ + ": event " + std::to_string(*report.progress) + ", " +
                       std::to_string(wholeSeconds(now - started_)) + " s");
        }
    }
    std::optional<Clock::time_point> nextLook() const override {
        if (options_.timeoutSeconds == 0) {
            return std::nullopt;
        }
        return lastSign_ + silence();
    }
    std::string look() override {
        if (Clock::now() - lastSign_ < silence()) {
            return {};
        }
        return "no sign of life for " + std::to_string(wholeSeconds(silence())) + " s";
    }

  private:
    // Beyond the time allowed, for the child's own watch to end it first.
    static constexpr std::chrono::seconds kGrace{5};

    static long long wholeSeconds(Clock::duration duration) {
        return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    }
    Clock::duration silence() const {
        return std::chrono::seconds(options_.timeoutSeconds) + kGrace;
    }

    const ValidateOptions& options_;
    const std::string what_;
    ProgressLine& line_;
    const Clock::time_point started_ = Clock::now();
    Clock::time_point lastSign_ = started_;
};

// The last `most` lines of `text` that hold anything, each cut short and
// shown as a person reads it.
std::vector<std::string> lastLines(const std::string& text, std::size_t most) {
    std::vector<std::string> lines;
    const std::vector<std::string> all = textLines(text);
    for (auto it = all.rbegin(); it != all.rend() && lines.size() < most; ++it) {
        if (!it->empty()) {
            lines.insert(lines.begin(), it->size() > 200 ? kit::shown(it->substr(0, 200)) + "..."
                                                         : kit::shown(*it));
        }
    }
    return lines;
}

// How a child that did not end as it should ended, where that is the
// panel's doing or came from outside: a hang, a stop, a kill, an abort or a
// crash; empty for an exit, or a child never started, whose description
// says why.
std::string panelEnding(const ChildResult& result) {
    const std::optional<ChildEnding> ending = endingFromPanelOrOutside(
        result, result.report, result.report.exitCode ? " after the check ended" : "");
    return ending ? ending->how : std::string();
}

// Whether it ended from outside, which no replay plays.
bool endedFromOutside(const ChildResult& result) {
    const std::optional<ChildEnding> ending = endingFromPanelOrOutside(result, result.report);
    return ending && ending->fromOutside;
}

// How a check's child ended, when that is not the result it should have given.
std::string howCheckEnded(const ChildResult& result, bool saidPass) {
    const std::string panel = panelEnding(result);
    if (!panel.empty()) {
        return panel;
    }
    if (result.kind == ChildResult::Kind::exited) {
        return "the check ended with exit status " + std::to_string(result.exitCode) +
               (saidPass ? " after it passed" : " before it gave a result");
    }
    return result.description;
}

// What the child said of its check; false when it said nothing of it.
bool readCheck(const ChildReport& said, CheckReport& report) {
    report.event = said.eventNumber;
    report.replayThrough = said.replayThrough;
    if (!said.check || said.check->name != report.name) {
        return false;
    }
    report.result = resultNamed(said.check->result);
    report.reason = said.check->reason;
    report.details = said.check->details;
    if (said.coverage) {
        report.coverage = coverageOfFields(said.coverage->items);
    }
    return true;
}

// What the child wrote to standard output, such as its trace with --verbose.
void passOnOutput(const std::string& output, std::FILE* passOn) {
    for (const std::string& line : textLines(output)) {
        if (!line.empty()) {
            std::fprintf(passOn, "%s\n", line.c_str());
        }
    }
}

// memcheck's first error, with the event the child counted it in.
void addMemcheckError(const std::optional<MemcheckError>& error, std::optional<std::uint64_t> event,
                      std::vector<std::string>& details) {
    if (!error) {
        return;
    }
    details.push_back("  memcheck reported: " + error->what +
                      (event ? ", at event " + std::to_string(*event) : std::string()));
    for (const std::string& frame : error->frames) {
        details.push_back("    " + frame);
    }
}

// A check's child that memcheck ended with its errors: failed, with the
// first of them.
CheckReport failedUnderMemcheck(CheckReport report, bool said, const ChildResult& result,
                                const MemcheckRun& memcheck) {
    if (!said || report.result != CheckReport::Result::failed) {
        report.reason = "memcheck reported errors while the check ran";
        report.event = result.report.memcheckError;
    }
    report.result = CheckReport::Result::failed;
    addMemcheckError(memcheck.firstError(), result.report.memcheckError, report.details);
    return report;
}

// The report of a check that ran in a child: what the child said, judged by
// how it ended. It passed only when it exited with 0 after it said it
// passed; any other end it did not report itself fails with how it ended.
CheckReport judgeChild(const std::string& name, const ChildResult& result,
                       const std::optional<MemcheckRun>& memcheck, const ValidateOptions& options,
                       std::FILE* passOn) {
    CheckReport report;
    report.name = name;
    if (options.verbose) {
        std::fputs(result.errors.c_str(), stderr);
    }
    passOnOutput(result.output, passOn);
    const bool said = readCheck(result.report, report);
    const bool exited = result.kind == ChildResult::Kind::exited;
    const bool failed = report.result == CheckReport::Result::failed;
    if (exited && said &&
        ((result.exitCode == kExitPassed && !failed) ||
         (result.exitCode == kExitFailed && failed))) {
        return report;
    }
    if (exited && said && result.exitCode == kExitCannotLoad) {
        report.cannotLoad = true;
        return report;
    }
    if (exited && result.exitCode == kExitMemcheckErrors && memcheck) {
        return failedUnderMemcheck(std::move(report), said, result, *memcheck);
    }
    const bool saidPass = said && report.result == CheckReport::Result::passed;
    report.result = CheckReport::Result::failed;
    report.reason = howCheckEnded(result, saidPass);
    report.hung = result.report.hungAfter.has_value() || result.kind == ChildResult::Kind::timedOut;
    report.details.clear();
    if (report.event && !saidPass) {
        report.reason += ", at event " + std::to_string(*report.event);
    }
    const std::vector<std::string> errors = lastLines(result.errors, 5);
    if (!errors.empty()) {
        report.details.push_back("  the last lines it wrote to standard error:");
        for (const std::string& line : errors) {
            report.details.push_back("    " + line);
        }
    }
    // A child that died tells the event it died in; its replay stops there.
    report.replayThrough =
        report.event && !saidPass ? std::to_string(*report.event) : std::string();
    if (endedFromOutside(result)) {
        report.replayThrough.clear();
        report.details.push_back("  no replay: it was ended from outside, which no replay plays");
    }
    return report;
}

// The replay of a failed check, from the lines its child told.
void addChildsReplay(const ValidateOptions& options, const ReplayFolder& replays,
                     const ChildResult& result, CheckReport& report) {
    if (report.result != CheckReport::Result::failed || report.replayThrough.empty()) {
        return;
    }
    ReplaySource source;
    source.lines = result.report.scriptLines;
    source.folder = result.report.replayFolder;
    source.ranToItsEnd = result.report.check.has_value();
    addReplay(report, writeReplay(options, replays, report.name, source, report.replayThrough,
                                  report.hung));
}

}  // namespace

CheckReport runCheckInChild(const Check& check, const ValidateOptions& options,
                            const ReplayFolder& replays, const std::string& suppressions,
                            ReportPrinter& printer) {
    const std::string name = check.info.name;
    std::optional<MemcheckRun> memcheck;
    ChildOptions child;
    if (options.memcheck) {
        memcheck.emplace(suppressions);
        child.launcher = memcheck->launcher();
    }
    CheckWatch watch(options, name, printer.progressLine());
    child.watch = &watch;
    child.stoppedLimit = std::chrono::seconds(options.timeoutSeconds);
    const ChildResult result = runSelf(checkCommand(options, name), child);
    printer.progressLine().clear();
    CheckReport report = judgeChild(name, result, memcheck, options, printer.passOn());
    addChildsReplay(options, replays, result, report);
    return report;
}

}  // namespace vorn::panelhost
