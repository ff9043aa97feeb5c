// What the host holds, written to the trace on request ("show").
#pragma once

#include "host/host_state.h"
#include "host/trace.h"

namespace vorn::panelhost {

// The layouts shown, every control's properties, the lists of the panels
// and their entries, the routers' crosspoints
// and registrations, the running timers and the clock, a line each.
void reportState(const HostState& state, Trace& trace);

}  // namespace vorn::panelhost
