// The body of every panel library's factory (vorn/panel_entry.h).
#pragma once

#include <new>
#include <type_traits>

#include "vorn/panel_host.h"
#include "vorn/vorn_client_callback.h"
#include "vorn/vorn_script_helper.h"

namespace vorn {

namespace detail {

// A Panel as the host holds it. Its destructor runs first, before the panel's
// own teardown, so that from the first teardown command on the panel takes no
// more events: a host that calls back from inside "RU" or "AS" gets null.
//
// While the object is a FactoryPanel its teardown has not begun, so its
// callback() dispatches at once, with no test for teardown: that test costs
// every event of the panel's life. Once its destructor has run, the object
// is a Panel, whose callback() is the base's, which makes the test.
template <class Panel>
class FactoryPanel final : public Panel {
  public:
    static_assert(
        std::is_same_v<decltype(&Panel::callback), char* (vorn_script_helper::*)(void*, int)>,
        "a panel class does not override callback()");

    using Panel::Panel;
    ~FactoryPanel() override { this->beginTeardown(); }

    char* callback(void* data, int reason) override { return this->dispatchEvent(data, reason); }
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
