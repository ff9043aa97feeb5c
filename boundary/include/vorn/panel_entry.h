// The one entry point of a panel library: the factory, exported under its
// plain, undecorated name, which the host finds by that name when it loads
// the library.
#pragma once

#include "vorn/export.h"
#include "vorn/panel_host.h"
#include "vorn/vorn_client_callback.h"

// Builds a new, independent panel for `host` (may be null; not owned; must
// outlive the panel) with the panel folder `folder` (NUL-terminated, may be
// empty; copied). The panel belongs to the host, which destroys it only
// through its virtual destructor. Null when no panel can be built. Nothing
// is thrown. Each panel library defines it once.
extern "C" VORN_PANEL_EXPORT vorn_client_callback* load_vorn_client_script(PanelHost* host,
                                                                           const char* folder);

namespace vorn {

// The factory as the host holds it once it has found it by name.
using PanelFactory = vorn_client_callback* (*)(PanelHost* host, const char* folder);
inline constexpr char kPanelFactoryName[] = "load_vorn_client_script";

}  // namespace vorn
