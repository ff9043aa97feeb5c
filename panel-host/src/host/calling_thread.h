// The thread that calls, as the host names it in what it reports: its
// number and, where the system keeps one, its name.
#pragma once

#include <string>

namespace vorn::panelhost {

// "thread 4711 "worker"" (or without the name where it has none).
std::string callingThread();

}  // namespace vorn::panelhost
