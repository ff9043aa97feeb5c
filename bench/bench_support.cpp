#include "bench_support.h"

#include <cstdlib>
#include <map>

namespace vorn::bench {

namespace {

std::map<std::string, Goal>& goals() {
    static std::map<std::string, Goal> table;
    return table;
}

int failures = 0;

}  // namespace

void setGoal(const std::string& family, const Goal& goal) {
    goals()[family] = goal;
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
    if (const char* iterations = std::getenv("VORN_BENCH_ITERATIONS"); iterations != nullptr) {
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
