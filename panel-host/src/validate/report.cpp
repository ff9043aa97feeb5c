/*
 * Turns the outcome of each check into output and keeps the running totals that decide the exit
 * code. Each report goes through print(), which counts it first and then takes one of three ways:
 * to the parent process, to standard output as a JSON object, or there as text. The heading comes
 * before the reports and the summary after them, since the summary reads the totals and the replay
 * flag that print() has gathered. The progress line shares the terminal with the text but is not
 * cleared by print(), so whoever shows it clears it first.
 */
#include "validate/report.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "host/coverage_report.h"
#include "kit/host_memory.h"
#include "kit/panel_library.h"
#include "text/counted.h"
#include "text/json.h"
#include "text/shell_word.h"
#include "text/terminal_colour.h"

namespace vorn::panelhost {

namespace {

// The failed case leaves the switch for the return below it, so a value outside the enumerators
// also reads as FAIL, never as a pass.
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

}  // namespace

const char* resultName(CheckReport::Result result) {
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

// A name that is neither "pass" nor "skip" becomes failed, the empty one included, so a garbled
// result cannot count as a pass. The comparison goes through resultName(), which keeps both
// directions in step.
CheckReport::Result resultNamed(const std::string& name) {
    return name == resultName(CheckReport::Result::passed)    ? CheckReport::Result::passed
           : name == resultName(CheckReport::Result::skipped) ? CheckReport::Result::skipped
                                                              : CheckReport::Result::failed;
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
        // The text ends in no newline, so a line-buffered terminal would hold it back without the
        // flush.
        std::fflush(stdout);
        showing_ = true;
    }
}

void ProgressLine::clear() {
    // Writes only when show() has put something there, so calling it twice, or with the line
    // switched off, sends no control sequences to the output.
    if (showing_) {
        std::printf("\r\x1b[K");
        std::fflush(stdout);
        showing_ = false;
    }
}

ReportPrinter::ReportPrinter(const ValidateOptions& options, ChildReporter* parent)
    : options_(options),
      parent_(parent),
      progressLine_(parent == nullptr && !options.json && outputIsTerminal()),
      colour_(parent == nullptr && !options.json && colourWanted(stdout)) {}

void ReportPrinter::heading() {
    if (options_.json) {
        return;
    }
    const bool guarded = !options_.noGuard && kit::HostMemory::guardingAvailable();
    // The layout the checks drive the library with; where it cannot be
    // settled, the first check says why.
    std::string layout;
    try {
        layout = ", " + kit::describe(
                            kit::chooseLayout(options_.library, kit::layoutNamed(options_.layout)));
    } catch (const kit::LoadError&) {
    }
    std::printf("validate %s%s%s%s, folder \"%s\", seed %llu, %s, host memory %s%s\n",
                options_.library.c_str(), layout.c_str(),
                options_.facilityPath.empty() ? "" : ", facility ", options_.facilityPath.c_str(),
                options_.folder.c_str(), static_cast<unsigned long long>(options_.seed),
                counted(options_.events, "random event").c_str(), guarded ? "guarded" : "checked",
                options_.memcheck ? ", each check under memcheck" : "");
    std::fflush(stdout);
}

// The counting comes before the choice of output because a check's child needs it too:
// runInCheckChild() takes its exit code from failed() and cannotLoad().
void ReportPrinter::print(const CheckReport& report) {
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
    // Both flags stay set once a report has set them, whatever later reports say.
    cannotLoad_ = cannotLoad_ || report.cannotLoad;
    replays_ = replays_ || !report.replay.empty();
    if (parent_ != nullptr) {
        tellParent(report);
        return;
    }
    if (options_.json) {
        // The strings made in the arguments live until the call ends, which keeps their c_str()
        // pointers valid. A missing event is written as null, while event 0 is written as 0.
        std::printf(
            "{\"name\":%s,\"result\":\"%s\",\"reason\":%s,\"event\":%s,\"seed\":%llu,"
            "\"duration\":%.3f,\"replay\":%s%s}\n",
            jsonString(report.name).c_str(), resultName(report.result),
            jsonString(report.reason).c_str(),
            report.event ? std::to_string(*report.event).c_str() : "null",
            static_cast<unsigned long long>(options_.seed), report.seconds,
            report.replay.empty() ? "null" : jsonString(report.replay).c_str(),
            coverageMember(report).c_str());
        std::fflush(stdout);
        return;
    }
    const Tone tone = report.result == CheckReport::Result::failed ? Tone::failure : Tone::plain;
    const std::string line =
        std::string(resultWord(report.result)) + " " + report.name + ": " + report.reason;
    std::printf("%s\n", toned(line, tone, colour_).c_str());
    for (const std::string& line : report.details) {
        std::printf("%s\n", line.c_str());
    }
    if (options_.coverage) {
        std::printf("  %s\n", report.coverage ? coverageTotals(*report.coverage).c_str()
                                              : "coverage: none told");
    }
    std::fflush(stdout);
}

// Brings its own leading comma, so the object stays valid when this is empty: with --coverage and
// nothing told, it ends in ,"coverage":null}.
std::string ReportPrinter::coverageMember(const CheckReport& report) const {
    if (!options_.coverage) {
        return "";
    }
    return ",\"coverage\":" + (report.coverage ? coverageJson(*report.coverage) : "null");
}

// The duration is not sent, as runChecksInChildren() measures it around the whole child; a library
// that cannot be loaded shows in the child's exit code instead.
void ReportPrinter::tellParent(const CheckReport& report) {
    parent_->check(report.name, resultName(report.result), report.reason);
    for (const std::string& line : report.details) {
        parent_->detail(line);
    }
    if (report.event) {
        parent_->event(*report.event);
    }
    if (!report.replayThrough.empty()) {
        parent_->replayThrough(report.replayThrough);
    }
    if (report.coverage) {
        parent_->coverage("", coverageFields(*report.coverage));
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

// With 3 passed, 1 failed and none skipped, the text reads "3 passed, 1 failed", while the JSON
// still gives "skipped":0. The skipped count includes the checks added by leftOut(), which had no
// report of their own.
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
                        shellWord(options_.replayFolder).c_str());
        }
    }
    std::fflush(stdout);
}

}  // namespace vorn::panelhost
