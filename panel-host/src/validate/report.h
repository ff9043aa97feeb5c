// What validate says of each check: the report of one check, run here or in
// a child process, and the printer that writes it as text (PASS, FAIL or
// SKIP lines with their details), as one JSON object, or, in a child, to its
// parent (process/child_report.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/session_coverage.h"
#include "process/child_report.h"
#include "validate/validate_options.h"

namespace vorn::panelhost {

struct CheckReport {
    enum class Result { passed, failed, skipped };

    std::string name;
    Result result = Result::failed;
    std::string reason;                  // the summary of a pass, or what failed
    std::vector<std::string> details;    // further lines, each indented
    std::optional<std::uint64_t> event;  // the event of the failure
    // Through which event a replay plays the check ("all": to its end);
    // empty when none can.
    std::string replayThrough;
    std::string replay;  // the replay script written, if any
    double seconds = 0;
    bool cannotLoad = false;  // the library could not be loaded
    bool hung = false;        // the panel made no progress for the time allowed
    // What the check exercised, with --coverage; none where it told nothing.
    std::optional<std::vector<CoverageItem>> coverage;
};

// A result's name in --json and to a parent (pass, fail or skip), and the
// result of a name.
const char* resultName(CheckReport::Result result);
CheckReport::Result resultNamed(const std::string& name);

// A line that shows how far a check has got, on a terminal only: written
// over and over in place, and gone before the check's result is printed.
class ProgressLine {
  public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    void show(const std::string& text);
    void clear();

  private:
    bool shown_;
    bool showing_ = false;
};

class ReportPrinter {
  public:
    // In a child, the reports go to `parent`.
    explicit ReportPrinter(const ValidateOptions& options, ChildReporter* parent = nullptr);

    void heading();
    void print(const CheckReport& report);
    void note(const std::string& what);
    // Checks that --skip leaves out count as skipped.
    void leftOut(std::size_t checks) noexcept { skipped_ += static_cast<int>(checks); }
    // "N passed, N failed" (", N skipped"), and where the replays are.
    void summary();

    int failed() const noexcept { return failed_; }
    bool cannotLoad() const noexcept { return cannotLoad_; }
    // Where a child's lines other than its report go: standard output, or
    // standard error when standard output holds JSON.
    std::FILE* passOn() const noexcept { return options_.json ? stderr : stdout; }
    ProgressLine& progressLine() noexcept { return progressLine_; }

  private:
    void tellParent(const CheckReport& report);
    // The member "coverage" of a check's JSON object, with --coverage.
    std::string coverageMember(const CheckReport& report) const;

    const ValidateOptions& options_;
    ChildReporter* parent_;
    int passed_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    bool cannotLoad_ = false;
    bool replays_ = false;  // a replay script was written
    ProgressLine progressLine_;
    bool colour_;  // FAIL lines, notes and a failed summary in colour
};

}  // namespace vorn::panelhost
