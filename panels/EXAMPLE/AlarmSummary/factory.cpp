// The library's one export, declared in vorn/panel_entry.h.
#include "AlarmSummary.h"
#include "vorn/create_panel.h"
#include "vorn/panel_entry.h"

vorn_client_callback* load_vorn_client_script(PanelHost* host, const char* folder) {
    return vorn::createPanel<AlarmSummary>(host, folder);
}
