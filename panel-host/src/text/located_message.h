// A message about a place in a file, in the form compilers write, which
// editors and CI annotations pick up: "FILE:LINE: error: WHAT".
#pragma once

#include <string>
#include <string_view>

#include "text/location.h"

namespace vorn::panelhost {

enum class Severity { error, warning, note };

// "FILE:LINE: error: WHAT" (or warning, note); "NAME: error: WHAT" for a
// place that is no line, as a step ("start-up").
std::string locatedMessage(const Location& where, Severity severity, std::string_view what);

}  // namespace vorn::panelhost
