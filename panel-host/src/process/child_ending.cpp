/*
 * Words the end of a child session from two sources: the ChildResult of the process and the
 * ChildReport of what was known of its progress. childEnding picks the sentence and the one-word
 * form, endingReport puts the place before the sentence and adds what detail the report holds, and
 * endedEarlyLine uses the word alone. endedByInterrupt reads the description text that
 * child_process.cpp writes, so the wording there and here must change together.
 */
#include "process/child_ending.h"

#include <csignal>

namespace vorn::panelhost {

namespace {

bool endedByInterrupt(const ChildResult& result) {
#if defined(_WIN32)
    return result.kind == ChildResult::Kind::crashed &&
           result.description.rfind("exception 0xC000013A", 0) == 0;  // STATUS_CONTROL_C_EXIT
#else
    // With SIGINT as 2 the prefix is "signal 2 ", which matches "signal 2 (Interrupt)"; the space
    // after the number keeps "signal 20 (" from matching.
    return result.kind == ChildResult::Kind::crashed &&
           result.description.rfind("signal " + std::to_string(SIGINT) + " ", 0) == 0;
#endif
}

}  // namespace

ChildEnding childEnding(const ChildResult& result, const ChildReport& progress, bool interrupted) {
    // The order decides: a hang or an interrupt noted by the parent comes before result.kind,
    // which could otherwise word the same end as a crash or an exit.
    if (progress.hungAfter) {
        return {"the panel hung: no progress for " + std::to_string(*progress.hungAfter) +
                    " s (--timeout)",
                "hung"};
    }
    if (interrupted || endedByInterrupt(result)) {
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
    return {"the session could not run in a child process: " + result.description, "not-started"};
}

Location endingPlace(const ChildReport& progress) {
    return progress.where.value_or(Location{"start-up"});
}

std::string endingReport(const ChildEnding& ending, const ChildReport& progress) {
    std::string report = endingPlace(progress).text() + ": " + ending.how;
    if (!progress.what.empty()) {
        report += "\n  at: " + progress.what;
    }
    if (progress.event) {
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
