#include "kit/panel_call.h"

#include <atomic>
#include <chrono>

#include "fault_signals.h"
#include "kit/memory_fault.h"
#include "kit/panel_allocations.h"

namespace vorn::kit {

namespace {

std::atomic<std::uint64_t> progress{0};

// Counts the call as it begins and as it ends, however it ends.
class CountedCall {
  public:
    CountedCall() noexcept { progress.fetch_add(1, std::memory_order_relaxed); }
    ~CountedCall() { progress.fetch_add(1, std::memory_order_relaxed); }
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;
};

template <class Call>
PanelCallEnd callSafely(Call& call) {
    const CountedCall counted;
    PanelCallEnd end;
    bool threw = false;
    auto guarded = [&call, &threw] {
        try {
            call();
        } catch (...) {
            threw = true;
        }
    };
    allocations::PanelTurn turn;
    const auto start = std::chrono::steady_clock::now();
    const bool returnedOrThrew = catchingFaults(guarded, end.finding);
    end.took = std::chrono::steady_clock::now() - start;
    if (!returnedOrThrew) {
        end.kind = PanelCallEnd::Kind::faulted;
    } else if (threw) {
        end.kind = PanelCallEnd::Kind::threw;
    }
    const allocations::HostTurn hostTurn;
    end.breaches = faultsignals::takeBreaches();
    return end;
}

}  // namespace

std::string PanelCallEnd::problem(const std::string& during, const std::string& detail) const {
    switch (kind) {
        case Kind::returned:
            break;
        case Kind::threw:
            return "an exception left " + during;
        case Kind::faulted:
            return finding + " (in " + during + detail + ")";
    }
    return std::string();
}

PanelCallEnd buildPanel(PanelFactory factory, PanelHost* host, const char* folder,
                        vorn_client_callback*& built) {
    vorn_client_callback* made = nullptr;
    auto call = [&] { made = factory(host, folder); };
    const PanelCallEnd end = callSafely(call);
    built = end.returned() ? made : nullptr;
    return end;
}

PanelCallEnd callBack(vorn_client_callback& panel, void* data, int reason, char*& result) {
    char* returned = nullptr;
    auto call = [&] { returned = panel.callback(data, reason); };
    const PanelCallEnd end = callSafely(call);
    result = end.returned() ? returned : nullptr;
    return end;
}

PanelCallEnd destroyPanel(vorn_client_callback* panel) {
    auto call = [panel] { delete panel; };
    return callSafely(call);
}

std::uint64_t panelCallProgress() noexcept {
    return progress.load(std::memory_order_relaxed);
}

}  // namespace vorn::kit
