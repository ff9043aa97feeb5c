// The crosspoints a route from outside the panel may set: the routers of
// the facility, the destinations it gives a crosspoint line for, and the
// sources it names or a destination carries at start. A script's route line
// and the page's route form are checked against these before the panel
// hears of them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "host/facility.h"

namespace vorn::panelhost {

struct KnownCrosspoints {
    std::set<std::int32_t> routers;
    std::set<std::pair<std::int32_t, std::int32_t>> destinations;  // device, destination
    std::set<std::pair<std::int32_t, std::int32_t>> sources;       // device, source

    static KnownCrosspoints of(const Facility& facility);
    // What is wrong with a route of `source` to `destination` of router
    // `device`: an unknown router, destination or source; empty when
    // nothing is.
    std::string problemOf(std::int32_t device, std::int32_t destination, std::int32_t source) const;
};

}  // namespace vorn::panelhost
