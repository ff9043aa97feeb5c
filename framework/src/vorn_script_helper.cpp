#include "vorn/vorn_script_helper.h"

#include "vorn/host_command_set.h"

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
