#include "diff/first_difference.h"

#include <algorithm>

namespace vorn::panelhost {

namespace {

bool eventAgrees(const PlayedBuild& one, const PlayedBuild& other, std::size_t event) {
    if (event >= one.events.size() || event >= other.events.size()) {
        return false;
    }
    return one.events[event].sameAs(other.events[event]) &&
           one.endingIn(event) == other.endingIn(event);
}

}  // namespace

std::optional<std::size_t> firstDifference(const PlayedBuild& oldBuild,
                                           const PlayedBuild& newBuild) {
    const std::size_t events = std::max(oldBuild.events.size(), newBuild.events.size());
    for (std::size_t event = 0; event < events; ++event) {
        if (!eventAgrees(oldBuild, newBuild, event)) {
            return event;
        }
    }
    if (!oldBuild.endsAlike(newBuild)) {
        return events;
    }
    return std::nullopt;
}

}  // namespace vorn::panelhost
