// The simulated host: the PanelHost a panel sends its commands to. It answers
// them from its facility, keeps the state they change (controls, layouts
// shown, crosspoints, registrations, timers), queues the revertives they
// cause, and checks every call against the plug-in contract.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "facility.h"
#include "host_command.h"
#include "trace.h"
#include "vorn/panel_host.h"

namespace vorn::host {

// A revertive the host owes the panel, delivered after the current call
// into the panel returns.
struct PendingRevertive {
    std::int32_t device = 0;
    std::int32_t index = 0;
    std::string text;
};

class SimulatedHost : public PanelHost {
  public:
    SimulatedHost(const Facility& facility, Trace& trace);
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    void reserved() override;
    const char* call(const char* text, int code) override;

    // Ends one call of the host into the panel (factory, callback or
    // destructor): a reply that the panel should have handed back by now and
    // did not is a violation. Replies that are never handed back end here.
    void settle();

    // Lets a caller change the host's answer to a command (nullopt answers
    // with null) before it goes to the panel.
    using ReplyHook = std::function<void(const std::string& command, std::optional<std::string>&)>;
    void setReplyHook(ReplyHook hook) { replyHook_ = std::move(hook); }
    // Sees every command text the panel sends, in order.
    void setCommandObserver(std::function<void(const std::string&)> observer) {
        observer_ = std::move(observer);
    }

    // Teardown: while the destructor runs, "AS" is expected; afterwards the
    // host tells whether it came.
    void beginTeardown();
    void endTeardown();
    // True once the panel sent "AS" outside its destructor: the host then
    // destroys it when the current call returns.
    bool closeRequested() const noexcept { return closeRequested_; }
    bool closed() const noexcept { return closed_; }

    // Revertives owed to the panel, oldest first.
    std::deque<PendingRevertive>& pendingRevertives() noexcept { return pending_; }

    // The simulated clock, in milliseconds since the panel was built.
    std::int64_t now() const noexcept { return now_; }
    void setNow(std::int64_t now) noexcept { now_ = now; }
    // The running timer that ticks next, if it ticks at or before `until`:
    // its id, with the clock set to its tick and its next tick scheduled.
    std::optional<std::int32_t> nextTick(std::int64_t until);
    std::optional<std::int64_t> nextTickTime() const;
    const std::map<std::int32_t, std::pair<std::int32_t, std::int64_t>>& timers() const noexcept {
        return timers_;
    }
    void dropTimers() { timers_.clear(); }

    // A breach of the contract seen by the caller (the host's own checks add
    // theirs here too).
    void violation(const std::string& what);
    const std::vector<std::string>& violations() const noexcept { return violations_; }
    // Commands the host could not read: malformed, or of no known name.
    const std::vector<std::string>& unreadCommands() const noexcept { return unread_; }

    // Every command text sent since the last call of markEvent(), in order.
    const std::vector<std::string>& commandsSinceMark() const noexcept { return sinceMark_; }
    void markEvent() {
        sinceMark_.clear();
        ++generation_;
    }
    // Counts the calls of markEvent().
    std::uint64_t eventGeneration() const noexcept { return generation_; }
    std::uint64_t commandCount() const noexcept { return commandCount_; }

    // Writes what the host holds: layouts shown, every control's properties,
    // routers' crosspoints and registrations, and the running timers.
    void showState();

    // What the facility and the panel's commands made known, for choosing
    // realistic events.
    struct ControlState {
        std::string panel;
        std::string id;
        std::vector<std::pair<std::string, std::string>> properties;
        bool declared = false;
    };
    const std::vector<ControlState>& controls() const noexcept { return controls_; }
    const std::map<std::int32_t, Router>& routers() const noexcept { return routers_; }
    const Facility& facility() const noexcept { return facility_; }

  private:
    struct HandedOut {
        std::unique_ptr<char[]> text;
        std::string command;
        HandBack rule = HandBack::never;
        bool handedBack = false;  // in the backlog: back already, or expired unreturned
    };

    void handBack(const char* text);
    std::optional<std::string> answer(const std::string& text);
    std::optional<std::string> carryOut(const HostCommand& command);
    void note(const std::string& what);
    void retire(HandedOut entry);
    ControlState* findControl(const std::string& panel, const std::string& id);
    std::string sourceName(const Router& router, std::int32_t source) const;
    bool registered(std::int32_t device, std::int32_t index) const;

    const Facility& facility_;
    Trace& trace_;
    ReplyHook replyHook_;
    std::function<void(const std::string&)> observer_;

    std::vector<ControlState> controls_;
    std::map<std::pair<std::string, std::string>, std::size_t> controlIndex_;
    std::map<std::string, std::string> layouts_;  // panel -> layout shown
    std::map<std::int32_t, Router> routers_;
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> registrations_;
    std::map<std::int32_t, std::pair<std::int32_t, std::int64_t>> timers_;  // id -> period, due
    std::int64_t now_ = 0;
    std::deque<PendingRevertive> pending_;

    // Replies out with the panel, and the recent ones that came back or
    // expired, kept alive so that a second hand-back is told from a stray
    // pointer.
    std::vector<HandedOut> outstanding_;
    std::deque<HandedOut> backlog_;
    std::vector<std::string> pendingNullHandBacks_;

    bool inTeardown_ = false;
    bool closed_ = false;
    bool closeRequested_ = false;
    std::vector<std::string> violations_;
    std::vector<std::string> unread_;
    std::vector<std::string> sinceMark_;
    std::uint64_t commandCount_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace vorn::host
