// The host's calls into a panel, each made safely: in the panel's turn for
// the accounting of its blocks (panel_allocations.h), with a fault the panel
// makes in guarded host memory caught (memory_fault.h), and with an
// exception that leaves the panel caught too, since nothing may be thrown
// across the boundary. Whatever the panel does in the call, the host goes on
// and learns how the call ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/panel_entry.h"

namespace vorn::kit {

// How a call into the panel ended.
struct PanelCallEnd {
    enum class Kind {
        returned,  // as it should
        threw,     // an exception left the panel
        faulted,   // the panel touched guarded host memory it must not; see finding
    };
    Kind kind = Kind::returned;
    std::string finding;  // of a fault: what the panel touched, and how
    // Breaches of the call however it ended, each in words: the handlers
    // of the host's faults the panel asked to replace, or replaced.
    std::vector<std::string> breaches;
    // The time inside the call, from its start to its end: the host's own
    // work in the commands the panel sent in it too.
    std::chrono::nanoseconds took{0};

    bool returned() const noexcept { return kind == Kind::returned; }
    // What went wrong in the call named `during` ("the factory"), for a
    // person: "an exception left DURING", or the finding and "(in DURING" and
    // `detail`")"; empty when the call returned.
    std::string problem(const std::string& during, const std::string& detail = "") const;
};

// The factory: `built` is the panel it returned, null unless it returned.
PanelCallEnd buildPanel(PanelFactory factory, PanelHost* host, const char* folder,
                        vorn_client_callback*& built);
// callback(data, reason): `result` is what it returned, null unless it returned.
PanelCallEnd callBack(vorn_client_callback& panel, void* data, int reason, char*& result);
// The panel's virtual destructor.
PanelCallEnd destroyPanel(vorn_client_callback* panel);

// The calls into a panel that this process has begun and ended, counted
// together: it stands still while the panel keeps a call and does not
// return, which is how a watch on the host tells a panel that hangs from
// one that is slow. Read from any thread.
std::uint64_t panelCallProgress() noexcept;

}  // namespace vorn::kit
