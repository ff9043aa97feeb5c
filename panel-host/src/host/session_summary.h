// The line that ends a session of run and of serve: what the host found of
// the plug-in contract, how the session went besides, and its exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "host/simulated_host.h"
#include "host/trace.h"
#include "text/location.h"

namespace vorn::panelhost {

// The expectations a script checked, and where those that failed stand.
struct ExpectationCount {
    std::uint64_t checked = 0;
    std::vector<Location> failed;
};

struct SessionSummary {
    std::uint64_t violations = 0;
    std::uint64_t expected = 0;  // of the violations, those a script expected
    std::uint64_t unread = 0;    // commands the host could not read
    // A script's expectations; nullopt where none were counted.
    std::optional<ExpectationCount> expectations;
    // How the session went besides ("the script failed"); empty for nothing.
    std::string ending;
    int exitCode = kExitPassed;

    // The findings of `host`, `expected` of its violations expected.
    static SessionSummary of(const SimulatedHost& host, std::uint64_t expected = 0);
};

// What the host found of the contract: "no violation of the plug-in
// contract" or "N violations of the plug-in contract", with how many of them
// a script expected and how many commands the host could not read.
std::string contractSummary(std::uint64_t violations, std::uint64_t expected, std::uint64_t unread);

// The expectations counted: "14 expectations checked, all met", or "14
// expectations checked: 13 met, 1 failed (line 9)".
std::string expectationSummary(const ExpectationCount& count);

// The lines named in a message: as "line 9" or "lines 9, 12" of one file,
// else (or `withFile`) as FILE:LINE; the first ten, and how many more.
std::string linesNamed(const std::vector<Location>& lines, bool withFile = false);

// Writes the summary as the trace's last line, "panel-host: " and the
// contract's summary, then "; " and the expectations, then "; " and the
// ending; gives the line.
std::string writeSummary(Trace& trace, const SessionSummary& summary);

}  // namespace vorn::panelhost
