// panel-host: loads a panel library as the host does, runs it on a simulated
// facility and checks the plug-in contract as it goes. Its commands and
// their options are in command_line/.
#include <string>

#include "command_line/command_line.h"
#include "vorn/boundary_version.h"

#ifndef VORN_PANEL_HOST_VERSION
#define VORN_PANEL_HOST_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    return vorn::panelhost::runCommandLine(argc, argv,
                                           std::string("panel-host ") + VORN_PANEL_HOST_VERSION +
                                               ", plug-in boundary " + vorn::kBoundaryVersion);
}
