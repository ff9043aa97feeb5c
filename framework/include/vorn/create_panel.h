// The body of every panel library's factory (vorn/panel_entry.h).
#pragma once

#include <new>

#include "vorn/panel_host.h"
#include "vorn/vorn_client_callback.h"

namespace vorn {

namespace detail {

// A Panel as the host holds it. Its destructor runs first, before the panel's
// own teardown, so that from the first teardown command on the panel takes no
// more events: a host that calls back from inside "RU" or "AS" gets null.
template <class Panel>
class FactoryPanel final : public Panel {
  public:
    using Panel::Panel;
    ~FactoryPanel() override { this->beginTeardown(); }
};

}  // namespace detail

// A new Panel built from (host, folder), owned by the host from here on and
// destroyed through its virtual destructor; or null when the object cannot be
// allocated or its start-up fails. Nothing is thrown.
template <class Panel>
vorn_client_callback* createPanel(PanelHost* host, const char* folder) noexcept {
    try {
        return new (std::nothrow) detail::FactoryPanel<Panel>(host, folder);
    } catch (...) {
        // The panel's base part has sent its closing command while unwinding,
        // so the host knows the panel is gone.
        return nullptr;
    }
}

}  // namespace vorn
