// How a panel library exports its factory. A panel library exports nothing
// else: everything it builds is hidden by default.
#pragma once

#if defined(_WIN32)
#define VORN_PANEL_EXPORT __declspec(dllexport)
#else
#define VORN_PANEL_EXPORT __attribute__((visibility("default")))
#endif
