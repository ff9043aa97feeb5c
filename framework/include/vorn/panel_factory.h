// The body of every panel library's factory.
#pragma once

#include <new>

#include "vorn/panel_host.h"
#include "vorn/vorn_client_callback.h"

namespace vorn {

// A new Panel built from (host, folder), owned by the host from here on and
// destroyed through its virtual destructor; or null when the object cannot be
// allocated or its start-up fails. Nothing is thrown.
template <class Panel>
vorn_client_callback* createPanel(PanelHost* host, const char* folder) noexcept {
    try {
        return new (std::nothrow) Panel(host, folder);
    } catch (...) {
        // The panel's base part has sent its closing command while unwinding,
        // so the host knows the panel is gone.
        return nullptr;
    }
}

}  // namespace vorn
