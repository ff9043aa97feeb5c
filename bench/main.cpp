// The benchmark program. Besides the usual console output it prints a table
// of each operation against its bound; it fails when any benchmark found
// that an operation and its bound did different work.
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench_support.h"
#include "benchmarks.h"
#include "ratio_reporter.h"

int main(int argc, char** argv) {
    vorn::bench::registerTokenizerBenchmarks();
    vorn::bench::registerKorvelBenchmarks();
    vorn::bench::registerAlarmBenchmarks();
#if defined(VORN_BENCH_FACILITY)
    vorn::bench::registerFacilityBenchmarks();
#endif
#if defined(VORN_BENCH_SERVE)
    vorn::bench::registerServeBenchmarks();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    vorn::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable(std::cout);
    benchmark::Shutdown();
    const int failures = vorn::bench::failureCount();
    if (failures > 0) {
        std::cerr << failures << " benchmark(s) failed their check\n";
        return 1;
    }
    return 0;
}
