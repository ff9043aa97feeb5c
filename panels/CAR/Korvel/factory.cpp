// The library's one export.
#include "Korvel.h"
#include "vorn/export.h"
#include "vorn/panel_factory.h"

// Builds a new Korvel for `host` (may be null) with the panel folder `folder`
// (NUL-terminated, may be empty; copied). The result is owned by the host,
// which destroys it through its virtual destructor; null when the panel
// cannot be built. Each call gives a new, independent panel.
extern "C" VORN_PANEL_EXPORT vorn_client_callback* load_vorn_client_script(PanelHost* host,
                                                                           const char* folder) {
    return vorn::createPanel<Korvel>(host, folder);
}
