#include "host/session_summary.h"

#include "text/counted.h"

namespace vorn::panelhost {

SessionSummary SessionSummary::of(const SimulatedHost& host, std::uint64_t expected) {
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

std::string writeSummary(Trace& trace, const SessionSummary& summary) {
    std::string line =
        "panel-host: " + contractSummary(summary.violations, summary.expected, summary.unread);
    if (!summary.ending.empty()) {
        line += "; " + summary.ending;
    }
    const Tone tone = summary.exitCode == 0 ? Tone::plain : Tone::failure;
    trace.writeToned(
        TraceKind::info, tone, line,
        {TraceField::number("violations", static_cast<std::int64_t>(summary.violations)),
         TraceField::number("expected", static_cast<std::int64_t>(summary.expected)),
         TraceField::number("unread", static_cast<std::int64_t>(summary.unread)),
         TraceField::number("exit", summary.exitCode),
         TraceField::boolean("passed", summary.exitCode == 0)});
    return line;
}

}  // namespace vorn::panelhost
