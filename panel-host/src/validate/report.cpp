/*
 * Turns the outcome of a check into a CheckReport and prints it. runCheckHere() builds the report
 * from the problems that the check's context gathered, while judgeChild() builds it from what a
 * child said, weighed against how the child ended. ReportPrinter counts a report first and then
 * writes it as text, as JSON or to the parent. A replay has to be added before the report is
 * printed, since print() notes from it whether summary() should name the replays' folder.
 */
#include "validate/report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "exit_codes.h"
#include "kit/host_memory.h"
#include "kit/panel_library.h"
#include "text/counted.h"
#include "text/json.h"
#include "text/terminal_colour.h"
#include "validate/replay.h"

namespace vorn::panelhost {

namespace {

// The result in --json and to a parent: pass, fail or skip.
const char* jsonWord(CheckReport::Result result) {
    // A failed result leaves the switch for the return below it, so a value that matches no case
    // is also told as a failure.
    switch (result) {
        case CheckReport::Result::passed:
            return "pass";
        case CheckReport::Result::skipped:
            return "skip";
        case CheckReport::Result::failed:
            break;
    }
    return "fail";
}

CheckReport::Result resultOf(const std::string& word) {
    // This reads back what jsonWord() wrote in the child, so the two must change together. A word
    // that is neither pass nor skip counts as a failure.
    return word == "pass"   ? CheckReport::Result::passed
           : word == "skip" ? CheckReport::Result::skipped
                            : CheckReport::Result::failed;
}

const char* resultWord(CheckReport::Result result) {
    switch (result) {
        case CheckReport::Result::passed:
            return "PASS";
        case CheckReport::Result::skipped:
            return "SKIP";
        case CheckReport::Result::failed:
            break;
    }
    return "FAIL";
}

// What came after the first cause, which follows from it as often as not,
// in one line: how many problems, and the next of them.
void addLaterProblems(const std::vector<Problem>& problems, std::vector<std::string>& details) {
    // The first problem is already the reason of the report, so a single one leaves nothing to
    // add.
    if (problems.size() < 2) {
        return;
    }
    const std::string& next = problems[1].text;
    // With three problems this counts 2 and quotes the second, cut to 200 bytes if it is longer.
    details.push_back(
        "  and " + counted(problems.size() - 1, "more problem") +
        " after it, the next: " + (next.size() > 200 ? next.substr(0, 200) + "..." : next));
}

}  // namespace

void addReplay(CheckReport& report, const WrittenReplay& replay) {
    if (!replay.error.empty()) {
        report.details.push_back("  no replay: " + replay.error);
        return;
    }
    if (!replay.lastLines.empty()) {
        report.details.push_back("  events up to it:");
        for (const std::string& line : replay.lastLines) {
            report.details.push_back("    " +
                                     (line.size() > 200 ? line.substr(0, 200) + "..." : line));
        }
    }
    // The path is set only for a replay that was written; after an error it stays empty, and JSON
    // then gives null.
    report.replay = replay.path;
    report.details.push_back("  replay: " + replay.command);
}

CheckReport runCheckHere(const Check& check, const ValidateOptions& options, PanelFactory factory,
                         const Facility& facility, const ChildReporter* parent) {
    Trace trace(stdout, options.verbose ? TraceStyle::full : TraceStyle::none);
    CheckContext context(options, factory, facility, trace);
    CheckReport report;
    report.name = check.info.name;
    // The watch has to be in place before the check runs, or a crash in its first event would not
    // reach the parent. Without a parent there is nobody to tell.
    if (parent != nullptr) {
        watchCheck(context.log, *parent);
    }
    // The steady clock does not jump when the system's time is set, so the duration cannot come
    // out negative.
    const auto began = std::chrono::steady_clock::now();
    check.run(context);
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Called right after the run, so that an ordinary exit later on is not reported as a death.
    // Without a parent it clears a pointer that is already null.
    checkEnded();
    // Problems outweigh a skip: a check that marked itself skipped but also gathered a problem is
    // reported as failed.
    if (context.problems.empty()) {
        report.result =
            context.skipped ? CheckReport::Result::skipped : CheckReport::Result::passed;
        report.reason = context.summary;
        return report;
    }
    // The first cause heads the report, whoever found it.
    std::stable_sort(
        context.problems.begin(), context.problems.end(),
        [](const Problem& one, const Problem& other) { return one.order < other.order; });
    // The sort is stable, so among problems of equal order the one gathered first stays first and
    // becomes the cause.
    const Problem& first = context.problems.front();
    report.result = CheckReport::Result::failed;
    report.reason = first.text;
    report.event = first.event;
    // A problem at event 41 that ends the replay gives "41"; one without an event, or that does
    // not end the replay, gives "all". Without a folder the text stays empty, and the callers then
    // record no replay.
    if (context.replayFolder) {
        report.replayThrough =
            first.event && first.endsReplay ? std::to_string(*first.event) : std::string("all");
    }
    addLaterProblems(context.problems, report.details);
    return report;
}

namespace {

bool outputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

}  // namespace

void ProgressLine::show(const std::string& text) {
    if (shown_) {
        // Back to the start of the line, the text, the rest of the line cleared.
        std::printf("\r  %s\x1b[K", text.c_str());
        // The text ends in no newline, so without a flush it could sit in the buffer and not be
        // seen until later.
        std::fflush(stdout);
        showing_ = true;
    }
}

void ProgressLine::clear() {
    // Nothing is written unless a line is showing, so callers may clear without knowing whether
    // show() drew anything.
    if (showing_) {
        std::printf("\r\x1b[K");
        std::fflush(stdout);
        showing_ = false;
    }
}

// The progress line and the colours are off in a child and with JSON, where their escape codes
// would mix with output that another program reads.
ReportPrinter::ReportPrinter(const ValidateOptions& options, ChildReporter* parent)
    : options_(options),
      parent_(parent),
      progressLine_(parent == nullptr && !options.json && outputIsTerminal()),
      colour_(parent == nullptr && !options.json && colourWanted(stdout)) {}

void ReportPrinter::heading() {
    if (options_.json) {
        return;
    }
    // The heading says guarded only when guarding is both wanted and available here; otherwise it
    // says checked.
    const bool guarded = !options_.noGuard && kit::HostMemory::guardingAvailable();
    // The layout the checks drive the library with; where it cannot be
    // settled, the first check says why.
    std::string layout;
    try {
        layout = ", " + kit::describe(
                            kit::chooseLayout(options_.library, kit::layoutNamed(options_.layout)));
    } catch (const kit::LoadError&) {
    }
    std::printf(
        "validate %s%s%s%s, folder \"%s\", seed %llu, %llu random events, host memory %s%s\n",
        options_.library.c_str(), layout.c_str(),
        options_.facilityPath.empty() ? "" : ", facility ", options_.facilityPath.c_str(),
        options_.folder.c_str(), static_cast<unsigned long long>(options_.seed),
        static_cast<unsigned long long>(options_.events), guarded ? "guarded" : "checked",
        options_.memcheck ? ", each check under memcheck" : "");
    std::fflush(stdout);
}

void ReportPrinter::print(const CheckReport& report) {
    // Counted before the report goes anywhere, because a child prints no summary but still takes
    // its exit code from failed().
    switch (report.result) {
        case CheckReport::Result::passed:
            ++passed_;
            break;
        case CheckReport::Result::skipped:
            ++skipped_;
            break;
        case CheckReport::Result::failed:
            ++failed_;
            break;
    }
    // Both flags only ever turn on, so one such report among many is enough.
    cannotLoad_ = cannotLoad_ || report.cannotLoad;
    replays_ = replays_ || !report.replay.empty();
    if (parent_ != nullptr) {
        tellParent(report);
        return;
    }
    // JSON carries the reason but not the details, and it gives null for a missing event or replay
    // so that each object has the same keys.
    if (options_.json) {
        std::printf(
            "{\"name\":%s,\"result\":\"%s\",\"reason\":%s,\"event\":%s,\"seed\":%llu,"
            "\"duration\":%.3f,\"replay\":%s}\n",
            jsonString(report.name).c_str(), jsonWord(report.result),
            jsonString(report.reason).c_str(),
            report.event ? std::to_string(*report.event).c_str() : "null",
            static_cast<unsigned long long>(options_.seed), report.seconds,
            report.replay.empty() ? "null" : jsonString(report.replay).c_str());
        // Flushed after each check, so that a reader at the other end of a pipe gets the result
        // while later checks still run.
        std::fflush(stdout);
        return;
    }
    const Tone tone = report.result == CheckReport::Result::failed ? Tone::failure : Tone::plain;
    const std::string line =
        std::string(resultWord(report.result)) + " " + report.name + ": " + report.reason;
    // Only the result line is coloured; the details below it stay plain.
    std::printf("%s\n", toned(line, tone, colour_).c_str());
    for (const std::string& line : report.details) {
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

// The duration and cannotLoad are not sent: the parent times the whole child itself, and learns of
// a failed load from the exit code.
void ReportPrinter::tellParent(const CheckReport& report) {
    parent_->check(report.name, jsonWord(report.result), report.reason);
    for (const std::string& line : report.details) {
        parent_->detail(line);
    }
    if (report.event) {
        parent_->event(*report.event);
    }
    if (!report.replayThrough.empty()) {
        parent_->replayThrough(report.replayThrough);
    }
}

void ReportPrinter::note(const std::string& what) {
    if (options_.json) {
        std::printf("{\"note\":%s}\n", jsonString(what).c_str());
    } else {
        std::printf("%s\n", toned("-- " + what, Tone::note, colour_).c_str());
    }
    std::fflush(stdout);
}

void ReportPrinter::summary() {
    if (options_.json) {
        std::printf("{\"passed\":%d,\"failed\":%d,\"skipped\":%d}\n", passed_, failed_, skipped_);
    } else {
        std::string line = std::to_string(passed_) + " passed, " + std::to_string(failed_) +
                           " failed" +
                           (skipped_ > 0 ? ", " + std::to_string(skipped_) + " skipped" : "");
        const Tone tone = failed_ > 0 ? Tone::failure : Tone::plain;
        std::printf("%s\n", toned(line, tone, colour_).c_str());
        if (replays_) {
            std::printf("the replays of the failed checks are in %s\n",
                        options_.replayFolder.c_str());
        }
    }
    std::fflush(stdout);
}

namespace {

bool startsWith(const std::string& text, const std::string& start) {
    // A text shorter than the start compares as unequal, so it needs no length test of its own.
    return text.compare(0, start.size(), start) == 0;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further newline the end is the end of the text, so an unfinished last line is
        // kept. "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The last `most` lines of `text` that hold anything, each cut short and
// shown as a person reads it.
std::vector<std::string> lastLines(const std::string& text, std::size_t most) {
    std::vector<std::string> lines;
    const std::vector<std::string> all = linesOf(text);
    // Walks back from the end and inserts at the front, so the lines keep their order: from "a",
    // "b", "" and "c" with two wanted come "b" and "c".
    for (auto it = all.rbegin(); it != all.rend() && lines.size() < most; ++it) {
        if (!it->empty()) {
            // The cut comes before shown(), so the limit of 200 counts the bytes that were written
            // and not their readable form.
            lines.insert(lines.begin(),
                         it->size() > 200 ? shown(it->substr(0, 200)) + "..." : shown(*it));
        }
    }
    return lines;
}

// How a child ended, when that is not the result line it should have given.
std::string howChildEnded(const ChildResult& result, const ChildReport& said, bool saidPass) {
    // Asked first, because a child that found the hang itself ends with an exit status and would
    // otherwise read as an ordinary exit.
    if (said.hungAfter) {
        return "the panel hung: no progress for " + std::to_string(*said.hungAfter) +
               " s (--timeout)";
    }
    switch (result.kind) {
        case ChildResult::Kind::exited:
            return "the check ended with exit status " + std::to_string(result.exitCode) +
                   (saidPass ? " after it passed" : " before it gave a result");
        case ChildResult::Kind::crashed:
            return "the panel crashed: " + result.description;
        case ChildResult::Kind::timedOut:
            return "the panel hung: " + result.description;
        case ChildResult::Kind::notStarted:
            break;
    }
    return result.description;
}

// What the child said of its check; false when it said nothing of it.
bool readChildReport(const ChildReport& said, CheckReport& report) {
    // Taken before the test below, since a child that died in the middle of its check has told its
    // event but no result.
    report.event = said.eventNumber;
    report.replayThrough = said.replayThrough;
    // The caller must have set the report's name, as a result under another name is not taken for
    // this check's.
    if (!said.check || said.check->name != report.name) {
        return false;
    }
    report.result = resultOf(said.check->result);
    report.reason = said.check->reason;
    report.details = said.check->details;
    return true;
}

// What the child wrote to standard output, such as its trace with --verbose.
void passOnOutput(const std::string& output, std::FILE* passOn) {
    for (const std::string& line : linesOf(output)) {
        if (!line.empty()) {
            std::fprintf(passOn, "%s\n", line.c_str());
        }
    }
}

// The first error that memcheck reported.
void addMemcheckErrors(const std::string& errors, std::vector<std::string>& details) {
    details.push_back("  memcheck reported:");
    std::size_t shown = 0;
    for (const std::string& line : linesOf(errors)) {
        // Memcheck starts its lines with the process number between pairs of equals signs. Other
        // lines on standard error are passed over, and at most 12 are kept.
        if (startsWith(line, "==") && line.find("== ") != std::string::npos && shown < 12) {
            details.push_back("    " + line);
            ++shown;
        }
    }
}

}  // namespace

CheckReport judgeChild(const std::string& name, const ChildResult& result,
                       const ChildReport& childSaid, const ValidateOptions& options,
                       std::FILE* passOn) {
    CheckReport report;
    report.name = name;
    if (options.verbose) {
        std::fputs(result.errors.c_str(), stderr);
    }
    passOnOutput(result.output, passOn);
    const bool said = readChildReport(childSaid, report);
    const bool exited = result.kind == ChildResult::Kind::exited;
    // A pass or a skip needs all of it: an ordinary exit, a result that was told, and the status
    // that goes with it. A told pass with any other status goes on to the cases below.
    if (exited && said && result.exitCode == kExitPassed &&
        report.result != CheckReport::Result::failed) {
        return report;
    }
    // The reason is the one the child told. The flag makes the parent stop, as the other checks
    // could not load the library either.
    if (exited && said && result.exitCode == kExitCannotLoad) {
        report.cannotLoad = true;
        return report;
    }
    if (exited && said && result.exitCode == kExitFailed &&
        report.result == CheckReport::Result::failed) {
        return report;
    }
    // Memcheck puts its own status in place of the check's, so a check that failed by itself can
    // end up here too. It then keeps its own reason, and the memcheck lines join its details.
    if (exited && result.exitCode == kExitMemcheckErrors && options.memcheck) {
        if (!said || report.result != CheckReport::Result::failed) {
            report.reason = "memcheck reported errors while the check ran";
        }
        report.result = CheckReport::Result::failed;
        addMemcheckErrors(result.errors, report.details);
        return report;
    }
    // Kept before the result is overwritten below, since the wording, the event and the replay all
    // depend on whether the check had passed.
    const bool saidPass = said && report.result == CheckReport::Result::passed;
    report.result = CheckReport::Result::failed;
    report.reason = howChildEnded(result, childSaid, saidPass);
    // Either the child's own watch or the parent's may have found the hang. The flag makes the
    // recording child put the time limit into the replay command.
    report.hung = childSaid.hungAfter.has_value() || result.kind == ChildResult::Kind::timedOut;
    // What the child told before does not explain this end, so its details make way for its last
    // words on standard error.
    report.details.clear();
    // After a pass the event is no cause, so it is named only for a check that had not passed, as
    // in ", at event 57".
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
    return report;
}

}  // namespace vorn::panelhost
