/*
 * Finds the first event in which two played sessions part, then the first line within it. The
 * report passes the index from the first search to the second, which finds no line when only the
 * endings differ.
 */
#include "diff/first_difference.h"

#include <algorithm>
#include <string>
#include <vector>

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
    // Both builds have equally many events here and all agree, leaving the exit code, refused
    // calls or an ending without events to differ; after 3 events this gives 3.
    if (!oldBuild.endsAlike(newBuild)) {
        return events;
    }
    return std::nullopt;
}

std::optional<std::size_t> firstDifferentLine(const PlayedBuild& oldBuild,
                                              const PlayedBuild& newBuild, std::size_t event) {
    if (event >= oldBuild.events.size() || event >= newBuild.events.size()) {
        return std::nullopt;
    }
    const std::vector<std::string> oldLines = oldBuild.events[event].traceLines();
    const std::vector<std::string> newLines = newBuild.events[event].traceLines();
    const auto [oldAt, newAt] =
        std::mismatch(oldLines.begin(), oldLines.end(), newLines.begin(), newLines.end());
    // Lines {a, b} against {a, b, c} stop at index 2, which the shorter side lacks; only both ends
    // reached together mean equal lines.
    if (oldAt == oldLines.end() && newAt == newLines.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(oldAt - oldLines.begin());
}

}  // namespace vorn::panelhost
