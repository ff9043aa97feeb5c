#include "vorn/vorn_script_helper.h"

#include "vorn/host_command_set.h"

// The identification marker. Nothing reads it; it is kept in every build of
// every panel library, since this file is always linked (it holds the base
// constructor) and the symbol is marked as used.
extern "C" {
#if defined(__GNUC__)
__attribute__((used))
#endif
extern const char vorn_script_helper_signature[] =
    "VORN_SIG,name=vorn_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,"
    "author=Korvel project";
}
#if defined(_MSC_VER)
#if defined(_M_IX86)
#pragma comment(linker, "/include:_vorn_script_helper_signature")
#else
#pragma comment(linker, "/include:vorn_script_helper_signature")
#endif
#endif

vorn_script_helper::vorn_script_helper(PanelHost* panelHost, const char* folder)
    : host(panelHost), alarmGroupHandling(false), tearingDown(false) {
    panelFolder = folder;
}

vorn_script_helper::~vorn_script_helper() {
    // The handlers of the derived panel are gone: a host that calls back
    // from inside "AS" must reach none of them.
    beginTeardown();
    // The panel's last command. Its reply is ignored and not handed back.
    if (host != nullptr) {
        host->call(vorn::kClose.name, COMMAND);
    }
}

void vorn_script_helper::handleEvent7(RawEvent* /*event*/) {}

void vorn_script_helper::handleEvent6(RawEvent* /*event*/) {}
