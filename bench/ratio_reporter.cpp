/*
 * Collects the time and allocation figures of finished benchmark runs, then prints them as a
 * Markdown table with a check of linear growth below it. ReportRuns stores the figures in figures_
 * by family and argument text, and order_ remembers when each pair first appeared. printTable
 * sorts a copy of that order, finds a row's bound by adding a suffix to its family name, and
 * judges the row against its goal. It sees only what has been reported so far, so it has to be
 * called after the runs.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"

namespace vorn::bench {

namespace {

const char* const kBound = "/bound";
const char* const kSnprintf = "/snprintf";

// The size check comes first because the unsigned subtraction would wrap for a text shorter than
// the ending, and compare would then throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The pattern must take exactly one double; a result longer than 63 characters is cut off.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Microseconds start at 10000 ns: 9500 gives "9500.0 ns", 12500 gives "12.5 µs".
std::string timeText(double nanoseconds) {
    if (nanoseconds >= 10000.0) {
        return format("%.1f µs", nanoseconds / 1000.0);
    }
    return format("%.1f ns", nanoseconds);
}

std::string allocationText(double allocations) {
    // Counts per operation are whole numbers in a steady state; a fraction
    // would mean that some operations allocate and others do not.
    return format(
        allocations == static_cast<double>(static_cast<long long>(allocations)) ? "%.0f" : "%.2f",
        allocations);
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& reports) {
    // The base class gets the unfiltered reports, so runs left out of the table still reach the
    // console.
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
        // A failed run has no usable time, and the big-O and RMS entries describe a fitted curve
        // instead of a measured operation.
        if (run.error_occurred || run.report_big_o || run.report_rms) {
            continue;
        }
        // With repetitions, the individual runs are passed over and only their "min" aggregate is
        // kept, so repeats do not compete for the same entry.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        if (!single && !least) {
            continue;
        }
        // The adjusted time is in the run's own unit and the multiplier is that unit's count per
        // second: 250 µs / 1e6 is 0.00025 s, stored as 250000 ns.
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Figures figures{seconds * 1e9, 0.0, false};
        const auto counter = run.counters.find("allocs");
        if (counter != run.counters.end()) {
            figures.allocations = counter->second.value;
            figures.hasAllocations = true;
        }
        const std::string& family = run.run_name.function_name;
        const std::string& args = run.run_name.args;
        // Only the first report of a pair adds a row; a later one just overwrites its figures.
        if (figures_[family].count(args) == 0) {
            order_.emplace_back(family, args);
        }
        figures_[family][args] = figures;
    }
}

void RatioReporter::printTable(std::ostream& out) const {
    if (order_.empty()) {
        return;  // nothing ran, as when the benchmarks are only listed
    }
    out << "\n| operation | time | bound | ratio | allocs | bound allocs | snprintf | goal |\n"
        << "|---|---:|---:|---:|---:|---:|---:|---|\n";
    // Families in their own order, each with its arguments in increasing order.
    std::vector<std::pair<std::string, std::string>> rows = order_;
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const std::size_t placeA = placeOf(a.first);
        const std::size_t placeB = placeOf(b.first);
        if (placeA != placeB) {
            return placeA < placeB;
        }
        // Arguments compare as numbers, since as text "40" would sort before "8"; an empty
        // argument text counts as 0.
        return std::strtod(a.second.c_str(), nullptr) < std::strtod(b.second.c_str(), nullptr);
    });
    for (const auto& [family, args] : rows) {
        if (endsWith(family, kBound) || endsWith(family, kSnprintf)) {
            continue;
        }
        const Figures& measured = figures_.at(family).at(args);
        const Figures* bound = nullptr;
        const Figures* printf = nullptr;
        // A bound counts only with the same arguments: "alarmAll" at "100" is set beside
        // "alarmAll/bound" at "100".
        if (const auto it = figures_.find(family + kBound); it != figures_.end()) {
            if (const auto at = it->second.find(args); at != it->second.end()) {
                bound = &at->second;
            }
        }
        if (const auto it = figures_.find(family + kSnprintf); it != figures_.end()) {
            if (const auto at = it->second.find(args); at != it->second.end()) {
                printf = &at->second;
            }
        }
        const std::string name = args.empty() ? family : family + "/" + args;
        const double ratio = bound != nullptr ? measured.nanoseconds / bound->nanoseconds : 0.0;
        out << "| " << name << " | " << timeText(measured.nanoseconds) << " | "
            << (bound != nullptr ? timeText(bound->nanoseconds) : "") << " | "
            << (bound != nullptr ? format("%.2f", ratio) : "") << " | "
            << (measured.hasAllocations ? allocationText(measured.allocations) : "") << " | "
            << (bound != nullptr && bound->hasAllocations ? allocationText(bound->allocations) : "")
            << " | " << (printf != nullptr ? timeText(printf->nanoseconds) : "") << " | ";
        if (const Goal* goal = goalOf(family); goal != nullptr) {
            // Each part of the goal with its own verdict.
            std::string verdict;
            const auto judge = [&verdict](const std::string& part, bool met) {
                verdict +=
                    (verdict.empty() ? "" : "; ") + part + ": " + (met ? "met" : "**missed**");
            };
            // Without a measured bound the ratio is a placeholder 0, so this part of the goal gets
            // no verdict.
            if (goal->maxRatio > 0.0 && bound != nullptr) {
                judge("≤ " + format("%g", goal->maxRatio) + "x", ratio <= goal->maxRatio);
            }
            // A goal with a time limit must also set timeRule, because judge builds a std::string
            // from it.
            if (goal->maxNanoseconds > 0.0) {
                judge(goal->timeRule, measured.nanoseconds < goal->maxNanoseconds);
            }
            if (goal->allocationsRule != nullptr) {
                judge(goal->allocationsRule, goal->exactAllocations
                                                 ? measured.allocations == goal->maxAllocations
                                                 : measured.allocations <= goal->maxAllocations);
            }
            // Growth can't be judged from one row, so the verdict points to the line printGrowth
            // writes under the table.
            if (goal->linear) {
                verdict += std::string(verdict.empty() ? "" : "; ") + "linear: below";
            }
            out << verdict;
        }
        out << " |\n";
    }
    printGrowth(out);
}

void RatioReporter::printGrowth(std::ostream& out) const {
    for (const auto& [family, runs] : figures_) {
        const Goal* goal = goalOf(family);
        if (goal == nullptr || !goal->linear) {
            continue;
        }
        // Zero means that no argument has been counted yet.
        double least = 0.0;
        double most = 0.0;
        std::string perItem;
        for (const auto& [args, figures] : runs) {
            const double items = std::strtod(args.c_str(), nullptr);
            if (items <= 0.0) {
                continue;
            }
            // For example, 5000 ns for 10 items and 60000 ns for 100 give 500 and 600 per item, a
            // spread of 1.20, which meets the 1.5 limit.
            const double each = figures.nanoseconds / items;
            least = least == 0.0 || each < least ? each : least;
            most = each > most ? each : most;
            perItem += (perItem.empty() ? "" : ", ") + args + ": " + timeText(each);
        }
        // No argument was a positive number, so there is nothing to compare and the division below
        // would be by zero.
        if (least == 0.0) {
            continue;
        }
        const double spread = most / least;
        out << "\n"
            << family << " per item (" << perItem << "); largest over smallest "
            << format("%.2f", spread) << ", linear (≤ " << format("%g", kLinearSpread)
            << "): " << (spread <= kLinearSpread ? "met" : "**missed**") << "\n";
    }
}

}  // namespace vorn::bench
