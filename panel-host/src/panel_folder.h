// The panel folder text that run and validate give the factory when none is
// named: a folder of its own, as a host gives every panel.
#pragma once

namespace vorn::panelhost {

inline constexpr char kDefaultFolder[] = "bay";

}  // namespace vorn::panelhost
