// One panel hosted on the simulated host: built by the library's factory,
// driven through callback(), destroyed through its virtual destructor. The
// session builds the host's records in host memory (guarded where it can
// be), delivers what the host owes the panel (revertives, timer ticks) after
// each call returns, never from inside one, and checks what callback()
// returns: an answer block must be one the panel allocated, hold its NUL
// inside its allocation and stay until the host hands it back (where the
// panel's blocks are counted: kit/panel_allocations.h). What the panel does
// with a block once it is back is the panel's own: it may free it then,
// later, or keep it for another answer; the checks of validate judge what
// the panel holds over time (host/panel_blocks.h). A panel that touches
// host memory it must not is destroyed after that call.
// Each thing it delivers is a host event (host/host_event.h); those at the
// top go to its log (host/event_log.h), and once the log has stopped the
// session destroys its panel and delivers nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/event_log.h"
#include "host/facility.h"
#include "host/host_event.h"
#include "host/session_observer.h"
#include "host/simulated_host.h"
#include "host/slow_calls.h"
#include "host/trace.h"
#include "kit/host_memory.h"
#include "kit/panel_call.h"
#include "vorn/panel_entry.h"

namespace vorn::panelhost {

struct SessionOptions {
    kit::MemoryMode memory = kit::HostMemory::safestMode();
    // Where the session's events go, numbered with those of other sessions
    // there; null for a log of its own that only counts them.
    EventLog* log = nullptr;
    // The session's panel is a second one of the library on the log, beside
    // the first (a replay addresses it as "other").
    bool secondPanel = false;
    // Sees what the session delivers and what the panel sends; null for none.
    SessionObserver* observer = nullptr;
    // The calls that keep the host busy too long, and what they are.
    SlowCallRule slow;
};

// What an event gave back: the answer of a parent query (nullopt for none,
// as for null), and whether a start-up or a rebuild built a panel.
struct EventResult {
    std::optional<std::string> answer;
    bool built = false;
};

// The violation of an answer block on the stack, to the query `queryText`
// (as violations name it).
std::string answerOnTheStack(const std::string& queryText);

class Session {
  public:
    // The ticks one step of the clock (a Tick) delivers of each timer, and
    // of all of them; the ticks due beyond them are skipped, the timer's
    // next tick moved past the clock, so that a step of any length returns
    // soon.
    static constexpr int kMostTicksOfATimer = 1000;
    static constexpr int kMostTicksInAStep = 10000;

    Session(PanelFactory factory, const Facility& facility, Trace& trace,
            SessionOptions options = SessionOptions());
    // Destroys the panel if it still lives.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Delivers one host event, the one way an event reaches the panel:
    //   Load         the factory builds the panel with the folder text (while
    //                none lives); `built` tells whether it gave one
    //   Button, Revertive, RawCallback
    //                one call of callback(), followed by the revertives it
    //                caused
    //   Route        the router sets the crosspoint, and delivers its
    //                revertive where the panel registered for the destination
    //                (the route is the caller's to check, KnownCrosspoints)
    //   Timer        a tick of the timer, at the host's clock (the event's
    //                clock is the session's to give)
    //   Query        a parent query; the host hands the answer block back at
    //                once, or, with `hold`, keeps it until its hand-back or the
    //                teardown; `answer` is what the panel answered
    //   HandBack     RELEASE_TEXT of the answer block the host holds as `held`
    //                (0 the oldest; its text is the session's to give)
    //   Tick         the simulated clock moves on, every timer tick due on the
    //                way delivered in time order
    //   Rebuild      the panel is destroyed if it lives, and a new one built
    //                with the same folder on a host that starts afresh
    //   Destroy      the panel's virtual destructor
    // Once the panel is gone, a tick still moves the clock, a rebuild builds
    // a new panel, and every other event does nothing.
    EventResult deliver(const HostEvent& event);
    bool alive() const noexcept { return panel_ != nullptr; }
    // Answer blocks the host still holds.
    std::size_t heldBlocks() const noexcept { return held_.size(); }
    // The query whose answer block the allocation `serial` made, as
    // violations name it, for the answer blocks of the last
    // kAnswersNamed queries; nullopt for any other block.
    std::optional<std::string> answerOf(std::uint64_t serial) const;
    static constexpr std::size_t kAnswersNamed = 4096;
    // Of those answer blocks, the ones the panel still holds, and their
    // bytes: blocks it keeps for another answer, or frees later.
    struct KeptAnswers {
        std::size_t blocks = 0;
        std::size_t bytes = 0;
    };
    KeptAnswers keptAnswers() const;

    // The panel that the library works on, as a host learns it: the panel it
    // showed its layout under ("PS"), else the first it asked control ids of
    // ("XI"); nullopt before it did either.
    std::optional<std::string> shownPanel() const;
    // The list control of the shown panel, by the facility.
    std::optional<ListControl> shownList() const;

    // The number of the event now running or last run (by the log): 0 for
    // the first build, then 1, 2, ... for each event after it.
    std::uint64_t eventNumber() const noexcept { return log_->current(); }

    const std::string& folder() const noexcept { return folder_; }
    PanelFactory factory() const noexcept { return factory_; }
    SimulatedHost& host() noexcept { return host_; }
    const SimulatedHost& host() const noexcept { return host_; }
    Trace& trace() noexcept { return trace_; }

    // Asked before each timer tick of a step whether the step stops there
    // (Ctrl-C at the prompt): the clock then stands at the last tick
    // delivered, and a note says how many were. Null: a step runs whole.
    using StopAsked = bool (*)();
    void setStopAsked(StopAsked asked) noexcept { stopAsked_ = asked; }

  private:
    // An answer block of the panel's, as the host holds it until it hands
    // it back.
    struct HeldBlock {
        char* block = nullptr;
        std::string copy;          // what the host read of it
        std::string query;         // the query it answers, as violations name it
        bool counted = false;      // the panel's blocks are counted and this is one
        bool nulInside = true;     // its NUL lies inside its allocation
        std::uint64_t serial = 0;  // the allocation that made it
        bool gone = false;         // freed by the panel before its hand-back
    };

    class EventScope;
    struct Delivering;

    // Each form of event, as deliver() carries it out.
    bool build(const std::string& folder);
    bool rebuild();
    void button(const event::Button& button);
    void revertive(const event::Revertive& revertive);
    void route(const event::Route& route);
    void timer(std::int32_t id);
    std::optional<std::string> query(const event::Query& query);
    void releaseHeld(std::size_t which);
    void rawCallback(const event::RawCallback& callback);
    // The simulated clock to `time`.
    void advanceTo(std::int64_t time);
    // The step from `from` to `time` skipped `skipped` ticks: said once.
    void sayTicksSkipped(std::int64_t from, std::int64_t time, std::uint64_t skipped);
    void destroy();

    // The event reaches the panel: its line of the trace, and the observer
    // told.
    void announce(const HostEvent& event);
    // Whether trace lines are written at all (see SimulatedHost).
    bool traced() const noexcept { return trace_.style() != TraceStyle::none; }
    // What the host counts as a call into the panel begins.
    struct CallStart {
        std::uint64_t commands = 0;
        std::chrono::nanoseconds hostWork{0};
    };
    CallStart callStart() const noexcept;
    void endCall(const kit::PanelCallEnd& end, const std::string& during, const CallStart& start);
    // A call that kept the host busy past the limit of options_.slow.
    void judgeTime(const kit::PanelCallEnd& end, const std::string& during, const CallStart& start);
    // The event the host is in, for a person: "event 12: button panel ...".
    std::string eventNow() const;
    char* callPanel(void* data, int reason);
    void afterEvent();
    // The teardown of the panel: held answer blocks back, then the destructor.
    void tearDown();
    void deliverPending();
    // A flood of `ticks` timer ticks since `from` ms, `started` timers
    // started among them: a violation, and the timers stop.
    void stopTimerFlood(int ticks, std::int64_t from, std::uint64_t started);
    // Hands `held` back, the block the host held as `which` (0 the oldest) or
    // one it hands back as it comes.
    void handBackBlock(HeldBlock held, std::optional<std::size_t> which);
    void checkNoText(char* result, int reason);
    // Remembers that the allocation `serial` made `block`, the answer to
    // `queryText`.
    void nameAnswer(std::uint64_t serial, const void* block, const std::string& queryText);
    void checkHeldBlocks();
    std::optional<HeldBlock> inspectAnswer(char* block, const std::string& queryText);
    // The answer `block` of a query: read, checked, and handed back at once
    // or held.
    std::optional<std::string> takeAnswer(char* block, const std::string& queryText, bool hold);
    void retireLent(kit::LentBlock& lent);

    PanelFactory factory_;
    Trace& trace_;
    SessionOptions options_;
    kit::HostMemory memory_;
    SimulatedHost host_;
    vorn_client_callback* panel_ = nullptr;
    std::string folder_;
    std::vector<HeldBlock> held_;
    struct AnswerName {
        const void* block = nullptr;
        std::string query;
    };
    std::map<std::uint64_t, AnswerName> answerNames_;  // by the serial of the block
    EventLog ownLog_;
    EventLog* log_;
    int depth_ = 0;                         // the event scopes open: 0 between events
    const HostEvent* innermost_ = nullptr;  // the event of the innermost scope open
    bool delivering_ = false;               // owed revertives are being delivered
    bool faulted_ = false;                  // the panel touched host memory it must not
    StopAsked stopAsked_ = nullptr;
};

}  // namespace vorn::panelhost
