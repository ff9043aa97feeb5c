// The panel view of the Visual C++ layout, for a host of another compiler on
// 32-bit Windows: each panel that a Visual C++ library builds is held as an
// object of the host's own layout, whose callback() and destructor go to the
// entries Visual C++ gave them (vorn/visual_cpp_layout.h). The host drives it
// as any panel of its own layout, through the factory this gives it.
#pragma once

#include "vorn/panel_entry.h"

namespace vorn::kit {

// A factory of the host's own kind for the Visual C++ library whose export
// is `exported`: each call builds a panel with `exported` and gives its view,
// or null when `exported` gave none. The same export gives the same factory;
// each hold needs a release. Throws LoadError when kMostVisualCppLibraries
// other exports are held.
PanelFactory holdVisualCppFactory(PanelFactory exported);
void releaseVisualCppFactory(PanelFactory factory) noexcept;

}  // namespace vorn::kit
