#include "process/child_ending.h"

#include <algorithm>
#include <csignal>
#include <vector>

#include "kit/shown_text.h"
#include "text/text_lines.h"

namespace vorn::panelhost {

namespace {

bool endedByInterrupt(const ChildResult& result) {
#if defined(_WIN32)
    return result.kind == ChildResult::Kind::crashed &&
           result.description.rfind("exception 0xC000013A", 0) == 0;  // STATUS_CONTROL_C_EXIT
#else
    return result.kind == ChildResult::Kind::crashed && result.signal == SIGINT;
#endif
}

#if !defined(_WIN32)
// A signal that a fault of the process's own raises in it; any other that
// ends it (SIGKILL, SIGTERM, SIGHUP, ...) came from outside.
bool raisedByAFault(int signal) {
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
        if (signal == fault) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> linesHolding(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string& line : textLines(text)) {
        if (line.find_first_not_of(" \t") != std::string::npos) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// Why the process aborted, as it was said on standard error just before:
// by a sanitizer, the summary of the crash it found ("SUMMARY: ..."), or
// the runtime error it names; else by the C library or the C++ runtime,
// the last line, with the one before where the last goes on from it,
// indented ("  what():  ..."). Empty where nothing was kept.
struct AbortReason {
    std::string text;
    bool bySanitizer = false;
};
AbortReason abortReason(const std::string& errors) {
    const std::vector<std::string> lines = linesHolding(errors);
    const auto lastHolding = [&lines](const char* text, std::size_t at) {
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const std::size_t found = line->find(text);
            if (found != std::string::npos && (at == std::string::npos || found == at)) {
                return &*line;
            }
        }
        return static_cast<const std::string*>(nullptr);
    };
    AbortReason reason;
    if (const std::string* summary = lastHolding("SUMMARY: ", 0)) {
        reason = AbortReason{summary->substr(9), true};
    } else if (const std::string* error = lastHolding(": runtime error: ", std::string::npos)) {
        reason = AbortReason{*error, true};
    } else if (!lines.empty()) {
        reason.text = lines.back();
        const std::size_t start = reason.text.find_first_not_of(" \t");
        if (start > 0 && lines.size() > 1) {
            reason.text = lines[lines.size() - 2] + "; " + reason.text.substr(start);
        }
    }
    constexpr std::size_t kMost = 300;
    if (reason.text.size() > kMost) {
        reason.text = reason.text.substr(0, kMost) + "...";
    }
    reason.text = kit::shown(reason.text);
    return reason;
}
#endif

// When the child ended, where that was not in a step: after the session
// ended, or between steps; empty in a step.
std::string whenItEnded(const ChildReport& progress, bool idle) {
    if (progress.exitCode) {
        return " after the session ended";
    }
    return idle && progress.where ? " while idle, after " + progress.where->text() : "";
}

}  // namespace

std::optional<ChildEnding> endingFromPanelOrOutside(const ChildResult& result,
                                                    const ChildReport& progress,
                                                    const std::string& when) {
    if (progress.hungAfter) {
        return ChildEnding{"the panel hung: no progress for " +
                               std::to_string(*progress.hungAfter) + " s (--timeout)",
                           "hung"};
    }
    switch (result.kind) {
        case ChildResult::Kind::stopped:
            return ChildEnding{"stopped from outside" + when + ": " + result.description, "stopped",
                               true};
        case ChildResult::Kind::timedOut:
            return ChildEnding{"the panel hung: " + result.description, "hung"};
        case ChildResult::Kind::crashed:
            break;
        case ChildResult::Kind::exited:
        case ChildResult::Kind::notStarted:
            return std::nullopt;
    }
#if !defined(_WIN32)
    // An abort with its reason: the panel's own, or a crash a sanitizer
    // found. Where the reason was not kept, as any crash.
    const AbortReason reason =
        result.signal == SIGABRT ? abortReason(result.errors) : AbortReason{};
    if (!reason.text.empty()) {
        return ChildEnding{(reason.bySanitizer ? "the panel crashed" : "the panel aborted") + when +
                               ": " + reason.text,
                           "crashed"};
    }
    if (result.signal != 0 && !raisedByAFault(result.signal)) {
        return ChildEnding{"killed from outside" + when + ": " + result.description, "killed",
                           true};
    }
#endif
    return ChildEnding{"the panel crashed" + when + ": " + result.description, "crashed"};
}

bool endedIdle(const ChildReport& progress) {
    return progress.where.has_value() && !progress.inStep;
}

ChildEnding childEnding(const ChildResult& result, const ChildReport& progress, bool interrupted) {
    if (!progress.hungAfter && (interrupted || endedByInterrupt(result))) {
        return {"interrupted with Ctrl-C while the panel was busy", "interrupted"};
    }
    const std::string after = whenItEnded(progress, endedIdle(progress));
    if (std::optional<ChildEnding> ending = endingFromPanelOrOutside(result, progress, after)) {
        return *ending;
    }
    if (result.kind == ChildResult::Kind::exited) {
        return {"the panel ended panel-host" + after + " with exit status " +
                    std::to_string(result.exitCode),
                "exited"};
    }
    return {"the session could not run in a child process: " + result.description, "not-started"};
}

Location endingPlace(const ChildReport& progress) {
    if (endedIdle(progress)) {
        return Location{"idle"};
    }
    return progress.where.value_or(Location{"start-up"});
}

std::string endingReport(const ChildEnding& ending, const ChildReport& progress) {
    std::string report = endingPlace(progress).text() + ": " + ending.how;
    // Between steps the host was in no event: the last one is done with.
    if (!progress.what.empty() && !endedIdle(progress)) {
        report += "\n  at: " + progress.what;
    }
    if (progress.event && !endedIdle(progress)) {
        report += "\n  in the event: " + *progress.event;
    }
    if (!progress.trace.empty()) {
        report += "\n  the trace before it:";
        for (const std::string& line : progress.trace) {
            report += "\n    " + line;
        }
    }
    return report;
}

std::string endedEarlyLine(const ChildEnding& ending) {
    return std::string("panel-host: the session ended early: ") + ending.word;
}

}  // namespace vorn::panelhost
