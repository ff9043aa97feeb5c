/*
 * Builds the closing line of a session from numbers gathered elsewhere. SessionSummary::of()
 * copies the host's counts, and the caller may then set the expectations, the ending and the exit
 * code before writeSummary() joins the parts. The same numbers go into the trace message as
 * separate fields, so a reader of the trace need not take the sentence apart.
 */
#include "host/session_summary.h"

#include "text/counted.h"

namespace vorn::panelhost {

SessionSummary SessionSummary::of(const SimulatedHost& host, std::uint64_t expected) {
    // Expectations, ending and exit code keep their defaults here, so a summary left as it comes
    // from this call counts as passed whatever violations it holds.
    SessionSummary summary;
    summary.violations = host.violations().size();
    summary.expected = expected;
    summary.unread = host.unreadCommands().size();
    return summary;
}

std::string contractSummary(std::uint64_t violations, std::uint64_t expected,
                            std::uint64_t unread) {
    std::string summary = violations == 0
                              ? std::string("no violation of the plug-in contract")
                              : counted(violations, "violation") + " of the plug-in contract";
    if (expected > 0) {
        summary += " (" + std::to_string(expected) + " expected)";
    }
    if (unread > 0) {
        summary += ", " + counted(unread, "command") + " the host could not read";
    }
    return summary;
}

std::string linesNamed(const std::vector<Location>& lines, bool withFile) {
    constexpr std::size_t kNamed = 10;
    bool oneFile = !withFile;
    for (const Location& where : lines) {
        oneFile = oneFile && where.line > 0 && where.file == lines.front().file;
    }
    std::string named = oneFile ? (lines.size() == 1 ? "line " : "lines ") : "";
    for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i) {
        named += (i == 0 ? "" : ", ") + (oneFile ? std::to_string(lines[i].line) : lines[i].text());
    }
    // With 12 lines, ten are named and " and 2 more" follows.
    if (lines.size() > kNamed) {
        named += " and " + std::to_string(lines.size() - kNamed) + " more";
    }
    return named;
}

std::string expectationSummary(const ExpectationCount& count) {
    if (count.checked == 0) {
        return "no expectation checked";
    }
    std::string summary = counted(count.checked, "expectation") + " checked";
    if (count.failed.empty()) {
        return summary + (count.checked == 1 ? ", met" : ", all met");
    }
    // The failed ones must be among those checked, as the subtraction is unsigned: 14 checked with
    // 1 failed gives 13 met.
    return summary + ": " + std::to_string(count.checked - count.failed.size()) + " met, " +
           std::to_string(count.failed.size()) + " failed (" + linesNamed(count.failed) + ")";
}

std::string writeSummary(Trace& trace, const SessionSummary& summary) {
    std::string line =
        "panel-host: " + contractSummary(summary.violations, summary.expected, summary.unread);
    if (summary.expectations) {
        line += "; " + expectationSummary(*summary.expectations);
    }
    if (!summary.ending.empty()) {
        line += "; " + summary.ending;
    }
    std::vector<TraceField> fields = {
        TraceField::number("violations", static_cast<std::int64_t>(summary.violations)),
        TraceField::number("expected", static_cast<std::int64_t>(summary.expected)),
        TraceField::number("unread", static_cast<std::int64_t>(summary.unread))};
    if (summary.expectations) {
        // The field takes each failed location, where the line names ten at most.
        std::vector<std::string> failedAt;
        for (const Location& where : summary.expectations->failed) {
            failedAt.push_back(where.text());
        }
        fields.push_back(TraceField::number(
            "expectations", static_cast<std::int64_t>(summary.expectations->checked)));
        fields.push_back(TraceField::texts("failedExpectations", std::move(failedAt)));
    }
    fields.push_back(TraceField::number("exit", summary.exitCode));
    // Pass or failure follows the exit code alone; the violations are not weighed here.
    const bool passed = summary.exitCode == kExitPassed;
    fields.push_back(TraceField::boolean("passed", passed));
    const Tone tone = passed ? Tone::plain : Tone::failure;
    trace.writeMessage(TraceKind::info, tone, line, fields);
    return line;
}

}  // namespace vorn::panelhost
