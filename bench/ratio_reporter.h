// The console output of Google Benchmark, followed by a table that sets each
// operation beside its bound: time, bound, ratio, allocations, and whether
// the goal is met.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vorn::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override;

    // The table in Markdown, one row per measured operation, in the order
    // the operations ran.
    void printTable(std::ostream& out) const;

  private:
    // For goals of linear growth: the time per item at each argument.
    void printGrowth(std::ostream& out) const;

    struct Figures {
        double nanoseconds;
        double allocations;
        bool hasAllocations;
    };

    // Family and arguments of every run kept: with repetitions, the least
    // time of them ("min"); otherwise the one run.
    std::map<std::string, std::map<std::string, Figures>> figures_;
    std::vector<std::pair<std::string, std::string>> order_;
};

}  // namespace vorn::bench
