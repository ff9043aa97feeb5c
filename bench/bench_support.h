// What every benchmark of this program shares: the timed loop with its
// allocation counter, the goals the table checks, and the stack text writer
// of the bounds.
#pragma once

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "allocation_count.h"

namespace vorn::bench {

// What a measured operation should reach against its bound. The bound of
// family "name" is the family "name/bound", with the same arguments.
struct Goal {
    double maxRatio;              // time within this many times the bound's; 0 for none
    double maxAllocations;        // allocations per operation at most (or exactly)
    bool exactAllocations;        // the count must be exactly maxAllocations
    const char* allocationsRule;  // the allocation goal in words
    // The time per item (the benchmark's argument) stays the same, within
    // kLinearSpread, over every argument.
    bool linear;
    // Time per operation below this many nanoseconds; 0 for none.
    double maxNanoseconds = 0.0;
    const char* timeRule = nullptr;  // that goal in words
};

// How far the time per item may spread, largest over smallest, for a goal
// of linear growth.
constexpr double kLinearSpread = 1.5;

void setGoal(const std::string& family, const Goal& goal);
// The goal of `family`, or null when it has none.
const Goal* goalOf(const std::string& family);
// Where `family` stands in the table: families in the order their goals were
// set, the others after them.
std::size_t placeOf(const std::string& family);

// Marks the benchmark as failed: it is skipped with `why`, and the program
// ends with a failure once every benchmark has run.
void fail(benchmark::State& state, const std::string& why);

// Every benchmark of this program is registered through here. Repeated runs
// (--benchmark_repetitions) report the least time of the repetitions as well,
// "min", which the table uses: on a busy machine other work only ever adds
// time, so the least time of each is the fairest figure to set side by side.
// When the
// environment variable VORN_BENCH_ITERATIONS holds a number, each runs
// exactly that many iterations, once: with the instruction counter of
// valgrind --tool=callgrind --toggle-collect='*vorn::bench::measure*' the
// instructions per operation are then the total over that number.
benchmark::internal::Benchmark* registered(benchmark::internal::Benchmark* benchmark);
int failureCount();

// Runs `operation` once per iteration and adds the counter "allocs": the
// allocations per operation, counted over the whole timed loop. Never
// inlined, so that an instruction counter can be switched on for the timed
// loop alone (see registered()).
template <class Operation>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void measure(benchmark::State& state, Operation&& operation) {
    const std::uint64_t before = allocationCount();
    for (auto _ : state) {
        operation();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}

// `pointer`, which the compiler can no longer see through: what it points to
// is known only at run time, so no call through it is devirtualised or
// inlined. (benchmark::DoNotOptimize is not used on values that are used
// again: with GCC its "+m,r" operand has been seen to clobber them.)
template <class T>
T* opaque(T* pointer) noexcept {
#if defined(__GNUC__)
    asm volatile("" : "+r"(pointer) : : "memory");
#endif
    return pointer;
}

// Makes what `pointer` points to count as read, so that the work that made
// it is not optimised away.
inline void keep(const void* pointer) noexcept {
#if defined(__GNUC__)
    asm volatile("" : : "r"(pointer) : "memory");
#else
    benchmark::DoNotOptimize(pointer);
#endif
}

// A command text written on the stack with memcpy and std::to_chars, the
// least any panel can do to produce a text. It does not check for room: the
// bounds write only texts known to fit.
class StackText {
  public:
    StackText() noexcept : end_(buffer_) {}
    StackText(const StackText&) = delete;
    StackText& operator=(const StackText&) = delete;

    template <std::size_t N>
    StackText& put(const char (&literal)[N]) noexcept {
        return put(literal, N - 1);
    }
    StackText& put(const char* text, std::size_t length) noexcept {
        std::memcpy(end_, text, length);
        end_ += length;
        return *this;
    }
    StackText& number(std::int32_t value) noexcept {
        end_ = std::to_chars(end_, buffer_ + sizeof buffer_, value).ptr;
        return *this;
    }
    // The NUL-terminated text.
    const char* finish() noexcept {
        *end_ = '\0';
        return buffer_;
    }

  private:
    char buffer_[256];
    char* end_;
};

// The number at the start of `text` (plain decimal, as the host writes it),
// 0 when there is none.
inline std::int32_t leadingDecimal(const char* text, const char* end) noexcept {
    std::int32_t value = 0;
    std::from_chars(text, end, value);
    return value;
}

}  // namespace vorn::bench
