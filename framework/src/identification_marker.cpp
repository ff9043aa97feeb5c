// The identification marker of a panel library: a fixed start, then the
// author that the panel's build names (vorn_panel_library's AUTHOR). Nothing
// reads it. vorn_panel_library() compiles this file into each panel library
// itself, where vorn_panel_identity.h is the panel's own, so the marker is
// always linked; it is also marked as used, so that no optimisation drops it.
#include "vorn_panel_identity.h"

extern "C" {
#if defined(__GNUC__)
__attribute__((used))
#endif
extern const char vorn_script_helper_signature[] =
    "VORN_SIG,name=vorn_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,"
    "author=" VORN_PANEL_AUTHOR;
}
#if defined(_MSC_VER)
#if defined(_M_IX86)
#pragma comment(linker, "/include:_vorn_script_helper_signature")
#else
#pragma comment(linker, "/include:vorn_script_helper_signature")
#endif
#endif
