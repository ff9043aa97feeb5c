// One panel hosted on the simulated host: built by the library's factory,
// driven through callback(), destroyed through its virtual destructor. The
// session builds the host's records, delivers what the host owes the panel
// (revertives, timer ticks) after each call returns, never from inside one,
// and checks what callback() returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "facility.h"
#include "simulated_host.h"
#include "trace.h"
#include "vorn/panel_entry.h"

namespace vorn::panelhost {

class Session {
  public:
    Session(PanelFactory factory, const Facility& facility, Trace& trace);
    // Destroys the panel if it still lives.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Builds the panel with the folder text; false when the factory gave none.
    bool start(const std::string& folder);
    bool alive() const noexcept { return panel_ != nullptr; }

    // Host events. Each is one call of callback(), followed by the revertives
    // it caused; each does nothing once the panel is gone.
    void button(const std::string& panel, const std::string& id, const std::string& command);
    void revertive(std::int32_t device, std::int32_t index, const std::string& text);
    void timer(std::int32_t id);
    // A parent query (null `text` passes null data). The answer, or nullopt
    // for none. The host hands the answer block back at once, or, with
    // `hold`, keeps it until releaseHeld() or destroy().
    std::optional<std::string> query(const char* text, bool hold = false);
    // callback(data, reason) with any reason and data, as a host that sends
    // what it should not would.
    void rawCallback(int reason, void* data, const std::string& description);

    // Answer blocks the host still holds.
    std::size_t heldBlocks() const noexcept { return held_.size(); }
    void releaseHeld(std::size_t which);

    // Advances the simulated clock by `ms` (or to `time`), delivering every
    // timer tick due on the way, in time order.
    void advance(std::int64_t ms);
    void advanceTo(std::int64_t time);

    // Destroys the panel through its virtual destructor.
    void destroy();

    // The panel that the library works on, as a host learns it: the panel it
    // showed its layout under ("PS"), else the first it asked control ids of
    // ("XI"); nullopt before it did either.
    std::optional<std::string> shownPanel() const;
    // The list control of the shown panel, by the facility.
    std::optional<ListControl> shownList() const;

    SimulatedHost& host() noexcept { return host_; }
    const SimulatedHost& host() const noexcept { return host_; }
    Trace& trace() noexcept { return trace_; }

  private:
    struct HeldBlock {
        char* block;
        std::string copy;
        std::string query;
    };

    // Starts the commands of a new event, unless this one is delivered as
    // part of the event before it.
    void beginEvent();
    char* callPanel(void* data, int reason);
    void afterEvent();
    void deliverPending();
    void handBackBlock(HeldBlock held);
    void checkNoText(char* result, int reason);

    PanelFactory factory_;
    Trace& trace_;
    SimulatedHost host_;
    vorn_client_callback* panel_ = nullptr;
    std::vector<HeldBlock> held_;
    bool delivering_ = false;
    int nested_ = 0;
};

}  // namespace vorn::panelhost
