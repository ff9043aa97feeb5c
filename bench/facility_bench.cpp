// Reading a facility file: the time per line stays the same from 40,000
// control lines to 400,000.
#include <sstream>
#include <string>

#include "bench_support.h"
#include "benchmarks.h"
#include "host/facility.h"

namespace vorn::bench {

namespace {

// A facility of `lines` control lines, each a control of its own on one of
// four panels, with two properties.
std::string facilityText(std::int64_t lines) {
    std::string text;
    for (std::int64_t i = 0; i < lines; ++i) {
        text += "control " + std::to_string(i % 4 + 1) + " ctl_" + std::to_string(i) +
                " \"text=control " + std::to_string(i) + "\" statesheet=ZQ_Tally_Red\n";
    }
    return text;
}

void readFacilityLines(benchmark::State& state) {
    const std::string text = facilityText(state.range(0));
    measure(state, [&] {
        std::istringstream in(text);
        const panelhost::Facility facility = panelhost::readFacility(in, "bench.facility");
        keep(&facility);
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

void registerFacilityBenchmarks() {
    setGoal("readFacility", Goal{0.0, 0.0, false, nullptr, true});
    registered(benchmark::RegisterBenchmark("readFacility", readFacilityLines))
        ->Arg(40000)
        ->Arg(400000)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace vorn::bench
