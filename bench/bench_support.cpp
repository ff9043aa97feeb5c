/*
 * Keeps the goals that the result table checks, the number of failed benchmarks, and the set-up
 * shared at registration. setGoal() fills two maps under the same family name, which goalOf() and
 * placeOf() read back. A plain counter collects the calls of fail() for failureCount().
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace vorn::bench {

namespace {

std::map<std::string, Goal>& goals() {
    static std::map<std::string, Goal> table;
    return table;
}

std::map<std::string, std::size_t>& places() {
    static std::map<std::string, std::size_t> table;
    return table;
}

int failures = 0;

}  // namespace

void setGoal(const std::string& family, const Goal& goal) {
    goals()[family] = goal;
    // emplace() keeps the first place when a goal is set again, though the goal itself is
    // replaced.
    places().emplace(family, places().size());
}

std::size_t placeOf(const std::string& family) {
    const auto it = places().find(family);
    return it == places().end() ? places().size() : it->second;
}

const Goal* goalOf(const std::string& family) {
    const auto it = goals().find(family);
    return it == goals().end() ? nullptr : &it->second;
}

void fail(benchmark::State& state, const std::string& why) {
    ++failures;
    state.SkipWithError(why.c_str());
}

benchmark::internal::Benchmark* registered(benchmark::internal::Benchmark* benchmark) {
    benchmark->ComputeStatistics("min", [](const std::vector<double>& values) {
        return *std::min_element(values.begin(), values.end());
    });
    if (const char* iterations = std::getenv("VORN_BENCH_ITERATIONS"); iterations != nullptr) {
        // atoll() gives 0 for text without a number, which leaves the iteration count to the
        // library.
        const long long count = std::atoll(iterations);
        if (count > 0) {
            benchmark->Iterations(count);
        }
    }
    return benchmark;
}

int failureCount() {
    return failures;
}

}  // namespace vorn::bench
