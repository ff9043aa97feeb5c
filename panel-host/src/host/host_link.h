// The host object a panel is given: one for each panel built, which passes
// the panel's calls to its simulated host while the panel lives and, once
// the panel is destroyed, refuses them as violations ("a call through the
// host of a destroyed panel"). Links lie in memory that lasts as long as the
// process (kit/lasting_memory.h), so that a panel that keeps the pointer
// past its destruction (in a static, in the next panel, in a destructor that
// runs as the process ends) calls an object that still is. A call made in
// another process than the host's (a fork of the panel's, with a copy of
// the host) is refused too (host/other_process_calls.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "vorn/panel_host.h"

namespace vorn::panelhost {

class SimulatedHost;

class HostLink final : public PanelHost {
  public:
    // A new link to `host`, for a panel about to be built; never destroyed.
    static HostLink* to(SimulatedHost& host);

    void reserved() override;
    const char* call(const char* text, int code) override;

    // The panel was destroyed in event `event` (or never built): from now
    // on every call through the link is refused.
    void cut(std::uint64_t event) noexcept;

    // Made by to() alone, in memory that lasts.
    explicit HostLink(SimulatedHost& host) noexcept;

  private:
    // Refuses a call the link does not pass on; `what` says what it did.
    void refuse(const std::string& what) const;

    std::atomic<SimulatedHost*> host_;
    std::atomic<std::uint64_t> destroyedIn_{0};
    long process_;  // the process the link was made in
};

}  // namespace vorn::panelhost
