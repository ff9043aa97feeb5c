/*
 * Passes a panel's calls to its SimulatedHost while two things hold: the link is not cut, and the
 * caller is in the process the link was made in. Any other call ends in refuse(), which reports it
 * and returns.
 */
#include "host/host_link.h"

#include "host/other_process_calls.h"
#include "host/simulated_host.h"
#include "kit/lasting_memory.h"
#include "kit/panel_allocations.h"

namespace vorn::panelhost {

HostLink* HostLink::to(SimulatedHost& host) {
    return kit::lastingObject<HostLink>(host);
}

HostLink::HostLink(SimulatedHost& host) noexcept : host_(&host), process_(thisProcess()) {}

// The event is stored before the host is cleared, so a call on another thread that finds no host
// also finds the event to report.
void HostLink::cut(std::uint64_t event) noexcept {
    destroyedIn_ = event;
    host_ = nullptr;
}

void HostLink::reserved() {
    SimulatedHost* host = host_.load();
    if (host != nullptr && thisProcess() == process_) {
        host->reserved();
        return;
    }
    refuse("it called the first operation of the host object, which it never calls");
}

const char* HostLink::call(const char* text, int code) {
    // Loaded once, so that a cut() between the test and the call cannot turn the pointer null.
    SimulatedHost* host = host_.load();
    if (host != nullptr && thisProcess() == process_) {
        return host->call(text, code);
    }
    refuse("it " + SimulatedHost::callWords(text, code));
    return nullptr;
}

void HostLink::refuse(const std::string& what) const {
    // The words are the host's, not blocks of the panel's.
    kit::allocations::HostTurn turn;
    // The process is tested first: a forked copy is reported as such whether or not its link was
    // cut.
    if (thisProcess() != process_) {
        SimulatedHost::refuseFromAnotherProcess(
            "the panel called the host from process " + std::to_string(thisProcess()) +
            ", a process forked from the host's: " + what +
            ", which the host does not carry out; the host takes calls only in its own process");
        return;
    }
    SimulatedHost::refuseDeadCall(what, destroyedIn_.load());
}

}  // namespace vorn::panelhost
