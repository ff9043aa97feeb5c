// How a panel library exports its factory. A panel library exports nothing
// else: everything it builds is hidden by default. Only the library's own
// build (VORN_BUILDING_PANEL) marks the factory for export; a host that reads
// the declaration sees a plain function.
#pragma once

#if !defined(VORN_BUILDING_PANEL)
#define VORN_PANEL_EXPORT
#elif defined(_WIN32)
#define VORN_PANEL_EXPORT __declspec(dllexport)
#else
#define VORN_PANEL_EXPORT __attribute__((visibility("default")))
#endif
