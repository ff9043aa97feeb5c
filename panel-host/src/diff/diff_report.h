// What diff prints: that the builds agree, or their first difference with
// both sides and the events before it, for a person or as one JSON object.
#pragma once

#include <cstddef>

#include "diff/played_build.h"

namespace vorn::panelhost {

// The events shown before the first difference, for its context.
inline constexpr std::size_t kEventsShownBefore = 3;

// "the two builds agree on N events", on standard output.
void writeAgreement(const PlayedBuild& oldBuild, bool json);

// The difference in event `event` (firstDifference's index), on standard
// output.
void writeDifference(const PlayedBuild& oldBuild, const PlayedBuild& newBuild, std::size_t event,
                     bool json);

}  // namespace vorn::panelhost
