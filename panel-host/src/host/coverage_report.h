// The coverage of a session (host/session_coverage.h) as it is told: in
// words, those never exercised first; as a JSON object, a member of the
// summary's; and as the fields of a record between a child and its parent
// (process/records.h), a group of three for each item.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/session_coverage.h"
#include "host/trace.h"

namespace vorn::panelhost {

// The counts of each kind: "coverage: 1 of 3 controls pressed, 7 of 20
// command forms sent, ...", a kind with no item left out.
std::string coverageTotals(const std::vector<CoverageItem>& items);

// The lines in words after the totals: "never exercised:" and those never
// exercised, then "exercised:" and the others, each with how often.
std::vector<std::string> coverageLines(const std::vector<CoverageItem>& items);

// {"never":[{"kind":"control","name":"1 Take","count":0},...],"exercised":[...]}
std::string coverageJson(const std::vector<CoverageItem>& items);

// The items as record fields (kind, name, count), and back; a group that
// names no kind is passed over.
std::vector<std::string> coverageFields(const std::vector<CoverageItem>& items);
std::vector<CoverageItem> coverageOfFields(const std::vector<std::string>& fields);

// Writes the summary line `summaryLine` (as a trace of `style` printed it,
// its line end included) with the coverage: in JSON as its member
// "coverage", else followed by the totals and the lines in words.
void writeSummaryWithCoverage(std::FILE* out, TraceStyle style, const std::string& summaryLine,
                              const std::vector<CoverageItem>& items);

}  // namespace vorn::panelhost
