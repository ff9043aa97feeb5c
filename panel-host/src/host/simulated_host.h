// The simulated host: the PanelHost a panel sends its commands to, through
// the host object it is given for each panel it builds (host/host_link.h).
// It reads each command by the host command set, carries it out on its
// state (what it answers, what it changes, the revertives it owes), and
// checks every call against the plug-in contract: the replies handed out
// and back (the host kit's ledger), the codes, "AS" as the panel's last
// command, that each call comes on the host's thread from inside one of the
// host's calls into the panel, in the host's own process, and through the
// host object of a panel that lives.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/facility.h"
#include "host/finding.h"
#include "host/host_state.h"
#include "host/trace.h"
#include "kit/host_memory.h"
#include "kit/reply_ledger.h"
#include "vorn/panel_host.h"

namespace vorn::panelhost {

class HostLink;

class SimulatedHost : public PanelHost {
  public:
    // Replies live in `memory`, or in plain memory of the host's own.
    SimulatedHost(const Facility& facility, Trace& trace, kit::HostMemory* memory = nullptr);
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    void reserved() override;
    const char* call(const char* text, int code) override;

    // The host object for a panel about to be built, which passes its calls
    // here until panelGone().
    PanelHost* linkForNewPanel();
    // The panel of the last link is destroyed (or was never built): calls
    // through its host object are refused from now on.
    void panelGone() noexcept;

    // What a call did, for a person: "sent "TP ..."", "handed back a reply",
    // "called with code 3".
    static std::string callWords(const char* text, int code);
    // A call through the host object of a panel destroyed in event
    // `destroyedIn`, which did `what` ("it sent ..."): a violation of the
    // host now in a call into a panel on this thread; else one that the
    // next host to look takes (a call from another thread, or between
    // calls); else, with no host left in the process, told as it comes (at
    // the end of the process, after every teardown: setLateCallSink()).
    static void refuseDeadCall(const std::string& what, std::uint64_t destroyedIn);
    // A call in a process forked from the host's, in `words`: left for the
    // host's process to take at its next look, or, with no host there to
    // look, told to a parent and on standard error.
    static void refuseFromAnotherProcess(const std::string& words);
    // Where the calls that come with no host left go: by default they are
    // told on standard error and to a parent (ChildReporter::refusedCall),
    // and the process ends with 1, its own account being over.
    using LateCallSink = void (*)(const std::string& words);
    static void setLateCallSink(LateCallSink sink) noexcept;

    // Ends one call of the host into the panel (factory, callback or
    // destructor): a reply that the panel should have handed back by now and
    // did not is a violation. Replies that are never handed back end here.
    // With `quietly` the call ended abnormally, and only its replies end.
    void settle(bool quietly = false);

    // A call of the host into the panel begins and ends: the panel may call
    // the host only inside one, on the thread that makes it (the host's).
    void beginPanelCall() noexcept;
    void endPanelCall() noexcept;
    // The calls that came from another thread, outside every call into the
    // panel, through the host of a destroyed panel or from another process
    // become violations here, on the host's thread.
    void takeStrayCalls();

    // The host for a new panel: what the old one changed is forgotten, as
    // on a host that starts afresh; the findings so far stay.
    void startOver();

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

    HostState& state() noexcept { return *state_; }
    const HostState& state() const noexcept { return *state_; }

    // A breach of the contract seen by the caller (the host's own checks add
    // theirs here too), found in the event setEventNumber() names.
    void violation(const std::string& what);
    const std::vector<Finding>& violations() const noexcept { return violations_; }
    // Something the host did not understand or could not do, in the trace.
    void note(const std::string& what);
    // Commands the host could not read: malformed, or of no known name; each
    // is a violation too.
    const std::vector<Finding>& unreadCommands() const noexcept { return unread_; }

    // Every command text sent since the last call of markEvent(), in order.
    const std::vector<std::string>& commandsSinceMark() const noexcept { return sinceMark_; }
    void markEvent() {
        sinceMark_.clear();
        ++generation_;
    }
    // Counts the calls of markEvent().
    std::uint64_t eventGeneration() const noexcept { return generation_; }
    // The number by which findings name the event now running.
    void setEventNumber(std::uint64_t event) noexcept { eventNumber_ = event; }
    std::uint64_t eventNumber() const noexcept { return eventNumber_; }
    std::uint64_t commandCount() const noexcept { return commandCount_; }
    // The time the host has spent carrying out the panel's calls on its own
    // thread, all told: its own work inside the calls into the panel.
    std::chrono::nanoseconds hostWork() const noexcept { return hostWork_; }

    // Writes what the host holds to the trace.
    void showState();

  private:
    // Whether trace lines are written at all: a check that reads the
    // host's findings directly has them composed for nothing.
    bool traced() const noexcept { return trace_.style() != TraceStyle::none; }
    void handBack(const char* text);
    void traceHandBack(const kit::HandBackCheck& check, const char* text);
    const char* command(const char* text);
    std::optional<std::string> answer(const std::string& text);
    // Why a call on this thread now is not the host's to take; empty when it is.
    std::string strayness() const;

    Trace& trace_;
    const Facility& facility_;
    kit::HostMemory* memory_;
    std::unique_ptr<HostState> state_;
    std::unique_ptr<kit::ReplyLedger> ledger_;
    ReplyHook replyHook_;
    std::function<void(const std::string&)> observer_;

    bool inTeardown_ = false;
    bool closed_ = false;
    bool closeRequested_ = false;
    std::vector<Finding> violations_;
    std::vector<Finding> unread_;
    std::vector<std::string> sinceMark_;
    std::uint64_t commandCount_ = 0;
    std::chrono::nanoseconds hostWork_{0};
    std::uint64_t generation_ = 0;
    std::atomic<std::uint64_t> eventNumber_{0};

    HostLink* link_ = nullptr;  // of the panel built last, until it is gone
    // The host in a call into a panel on this thread before this one began its own.
    std::vector<SimulatedHost*> outerInCall_;

    // Read by a call from any thread.
    std::atomic<int> panelCalls_{0};
    std::atomic<std::thread::id> hostThread_{};
    std::mutex strayLock_;
    std::vector<Finding> strays_;
};

}  // namespace vorn::panelhost
