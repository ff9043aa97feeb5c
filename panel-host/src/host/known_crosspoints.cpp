/*
 * Gathers from a facility the routers, destinations and sources that a route may name, and puts in
 * words what is wrong with a route outside them. of() fills the three sets once; problemOf() only
 * looks them up, in the order router, destination, source, so the first unknown one decides the
 * answer.
 */
#include "host/known_crosspoints.h"

namespace vorn::panelhost {

KnownCrosspoints KnownCrosspoints::of(const Facility& facility) {
    KnownCrosspoints known;
    for (const auto& [device, router] : facility.routers) {
        known.routers.insert(device);
        for (const auto& [source, name] : router.sourceNames) {
            known.sources.emplace(device, source);
        }
        for (const auto& [destination, source] : router.crosspoints) {
            known.destinations.emplace(device, destination);
            // A source carried at start is known even where no source line names it; the set
            // ignores a pair the names already gave.
            known.sources.emplace(device, source);
        }
    }
    return known;
}

std::string KnownCrosspoints::problemOf(std::int32_t device, std::int32_t destination,
                                        std::int32_t source) const {
    const std::string router = "router " + std::to_string(device);
    if (routers.count(device) == 0) {
        return "the facility has no " + router + " (give it a router line)";
    }
    if (destinations.count({device, destination}) == 0) {
        return "the facility gives no destination " + std::to_string(destination) + " of " +
               router + " (give it a crosspoint line)";
    }
    if (sources.count({device, source}) == 0) {
        return "the facility knows no source " + std::to_string(source) + " of " + router +
               " (name it with a source line)";
    }
    return std::string();
}

}  // namespace vorn::panelhost
