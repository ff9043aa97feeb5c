/*
 * Carries a panel's calls from call() through the thread check to command() or handBack(), and
 * turns each breach into a finding and a trace line. A command is read and carried out in
 * answer(), may have its reply changed by the hook, and leaves through the ledger, which later
 * judges the hand-back. Calls that cannot be judged where they arrive wait in lists under a lock
 * until settle() or takeStrayCalls() collects them. The caller brackets each call into the panel
 * with beginPanelCall() and endPanelCall(), and the destructor also with beginTeardown() and
 * endTeardown().
 */
#include "host/simulated_host.h"

#include <cstdio>
#include <cstdlib>

#include "exit_codes.h"
#include "host/calling_thread.h"
#include "host/host_link.h"
#include "host/other_process_calls.h"
#include "host/state_report.h"
#include "kit/command_reader.h"
#include "kit/panel_allocations.h"
#include "kit/shown_text.h"
#include "process/child_report.h"

namespace vorn::panelhost {

using kit::briefQuoted;
using kit::quotedShown;
using kit::shown;

namespace {

// Adds the time from its making to its end to `total`: the host's work on
// one call of the panel's.
class HostWorkTimer {
  public:
    explicit HostWorkTimer(std::chrono::nanoseconds& total)
        : total_(total), start_(std::chrono::steady_clock::now()) {}
    // Adding in the destructor counts the time on whichever return the timed function takes.
    ~HostWorkTimer() { total_ += std::chrono::steady_clock::now() - start_; }
    HostWorkTimer(const HostWorkTimer&) = delete;
    HostWorkTimer& operator=(const HostWorkTimer&) = delete;

  private:
    std::chrono::nanoseconds& total_;
    std::chrono::steady_clock::time_point start_;
};

// The host in a call into a panel on this thread, if any.
thread_local SimulatedHost* hostInCall = nullptr;

// The hosts of the process, and the calls through the host of a destroyed
// panel that came where no host was in a call, for the next host to look.
std::atomic<int> liveHosts{0};
std::mutex deadCallsLock;
// To be touched only with deadCallsLock held, as calls from several threads may add to it.
std::vector<std::string>& deadCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// A call refused where no host is there to take it: told to a parent and
// on standard error.
void tellWithNoHost(const std::string& words) {
    ChildReporter::refusedCall(words);
    // Flushed first so that output already written comes before the violation where both streams
    // go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "panel-host: !! violation: %s\n", words.c_str());
    std::fflush(stderr);
}

// The same with no host left in this process, whose own account is over:
// it ends with 1.
void endWithLateCall(const std::string& words) {
    tellWithNoHost(words);
    // Ends the process without running static destructors or exit handlers, so the words must have
    // been flushed before this.
    std::_Exit(kExitFailed);
}
// Atomic, as the sink may be replaced on one thread while a late call on another reads it.
std::atomic<SimulatedHost::LateCallSink> lateCallSink{endWithLateCall};

std::string destroyedWhen(std::uint64_t event) {
    return event == 0 ? "at start-up" : "in event " + std::to_string(event);
}

const char* const kDeadHostRule =
    ", which the host does not carry out; a panel's host object is its own only until its "
    "destructor returns";

}  // namespace

SimulatedHost::SimulatedHost(const Facility& facility, Trace& trace, kit::HostMemory* memory)
    : trace_(trace), facility_(facility), memory_(memory) {
    // Counted before anything else, so that from here on a dead panel's call is kept for a host to
    // take and does not go to the late-call sink.
    ++liveHosts;
    hostBegins();
    startOver();
}

PanelHost* SimulatedHost::linkForNewPanel() {
    // Cuts the link of the panel before, so that one link at most passes calls to this host.
    panelGone();
    link_ = HostLink::to(*this);
    return link_;
}

void SimulatedHost::panelGone() noexcept {
    // This also runs for each new link and from the destructor, so a second call must do nothing:
    // link_ is cleared once cut.
    if (link_ != nullptr) {
        link_->cut(eventNumber_);
        link_ = nullptr;
    }
}

std::string SimulatedHost::callWords(const char* text, int code) {
    // Only a command's text is read; the pointer of a hand-back or of another code is left alone.
    return code == COMMAND   ? "sent " + briefQuoted(text)
           : code == RELEASE ? std::string("handed back a reply")
                             : "called with code " + std::to_string(code);
}

void SimulatedHost::refuseDeadCall(const std::string& what, std::uint64_t destroyedIn) {
    const std::string destroyed = "a panel destroyed " + destroyedWhen(destroyedIn);
    // hostInCall is per thread, so a call from a second thread finds null here even while the host
    // is inside a panel on its own, and goes on to the list below.
    if (SimulatedHost* host = hostInCall) {
        host->violation("the panel called through the host of " + destroyed + ": " + what +
                        kDeadHostRule);
        return;
    }
    if (liveHosts > 0) {
        const std::lock_guard<std::mutex> lock(deadCallsLock);
        deadCalls().push_back("the panel called through the host of " + destroyed +
                              ", outside every call of the host's into a panel: " + what +
                              kDeadHostRule);
        return;
    }
    lateCallSink.load()("the panel called through the host of " + destroyed +
                        " as the process ended, after every panel's teardown: " + what +
                        kDeadHostRule);
}

void SimulatedHost::setLateCallSink(LateCallSink sink) noexcept {
    lateCallSink = sink;
}

void SimulatedHost::refuseFromAnotherProcess(const std::string& words) {
    // False means that the words could not be left for a host, so they are told at once.
    if (!leaveForTheHost(words)) {
        tellWithNoHost(words);
    }
}

void SimulatedHost::startOver() {
    state_ =
        std::make_unique<HostState>(facility_, [this](const std::string& what) { note(what); });
    // A new ledger forgets the replies still out, so the old panel's are not charged to the new
    // one. Findings, command count and event number are left as they are.
    ledger_ = std::make_unique<kit::ReplyLedger>(kit::ReplyLedger::kBacklog, memory_);
    inTeardown_ = false;
    closed_ = false;
    closeRequested_ = false;
}

SimulatedHost::~SimulatedHost() {
    panelGone();
    hostEnds();
    // Once this brings the count to 0, a call through a dead panel's host goes to the late-call
    // sink.
    --liveHosts;
}

void SimulatedHost::violation(const std::string& what) {
    // The list has no lock of its own, which is why call() puts a stray call in strays_ instead of
    // coming here.
    violations_.push_back(Finding{what, eventNumber_});
    trace_.writeText(TraceKind::violation, what);
}

void SimulatedHost::note(const std::string& what) {
    trace_.writeText(TraceKind::note, what);
}

void SimulatedHost::reserved() {
    violation("the panel called the first operation of the host object, which it never calls");
}

std::string SimulatedHost::strayness() const {
    const std::thread::id host = hostThread_.load();
    // An empty id means that no call into a panel has begun yet, so there is no thread to compare
    // with. The id stays after a call ends, so another thread is still told apart between calls.
    if (host != std::thread::id() && std::this_thread::get_id() != host) {
        return "from " + callingThread() + ", another thread than the host's";
    }
    if (panelCalls_.load() == 0) {
        return "outside every call of the host's into it";
    }
    return std::string();
}

void SimulatedHost::beginPanelCall() noexcept {
    // Only the outermost call records the thread: a nested one raises the count from 1 to 2 and
    // leaves the id as it is.
    if (panelCalls_.fetch_add(1) == 0) {
        hostThread_ = std::this_thread::get_id();
    }
    // Keeps the host that was in a call before. If host A is in a call and B begins one, B is
    // current until its end puts A back.
    outerInCall_.push_back(hostInCall);
    hostInCall = this;
}

void SimulatedHost::endPanelCall() noexcept {
    panelCalls_.fetch_sub(1);
    // Needs a matching beginPanelCall(), since back() on an empty list is undefined.
    hostInCall = outerInCall_.back();
    outerInCall_.pop_back();
}

void SimulatedHost::takeStrayCalls() {
    std::vector<Finding> strays;
    {
        const std::lock_guard<std::mutex> lock(strayLock_);
        // Swapped out so that the lock is not held while the trace is written.
        strays.swap(strays_);
    }
    std::vector<std::string> refused = takeOtherProcessCalls();
    {
        const std::lock_guard<std::mutex> lock(deadCallsLock);
        refused.insert(refused.end(), deadCalls().begin(), deadCalls().end());
        // Emptied by whichever host looks first, so no second host reports the same calls.
        deadCalls().clear();
    }
    for (std::string& call : refused) {
        // These come as words only, so they get the number of the event now running, while this
        // host's own strays keep the number noted when they came.
        strays.push_back(Finding{std::move(call), eventNumber_});
    }
    for (Finding& stray : strays) {
        // Written before the move below takes the text away. violation() would not do here, as it
        // would stamp the current event on each.
        trace_.writeText(TraceKind::violation, stray.text);
        violations_.push_back(std::move(stray));
    }
}

const char* SimulatedHost::call(const char* text, int code) {
    // What the host allocates here is not the panel's.
    kit::allocations::HostTurn turn;
    const std::string stray = strayness();
    if (!stray.empty()) {
        // Only noted here, as this may be any thread; the host's own thread
        // makes it a violation.
        const std::string what = callWords(text, code);
        const std::lock_guard<std::mutex> lock(strayLock_);
        strays_.push_back(Finding{"the panel called the host " + stray + ": it " + what +
                                      ", which the host does not carry out; the host takes calls "
                                      "only on its own thread, inside its calls into the panel",
                                  eventNumber_.load()});
        return nullptr;
    }
    // Started only after the stray check, because hostWork_ is a plain value that other threads
    // must not change.
    const HostWorkTimer timer(hostWork_);
    if (code == RELEASE) {
        handBack(text);
        return nullptr;
    }
    if (code != COMMAND) {
        violation("call with code " + std::to_string(code) + " (text " + briefQuoted(text) +
                  "); only 0 (command) and 5 (hand-back) are allowed");
        return nullptr;
    }
    // Null is refused for a command only; a null handed back goes to the ledger above. command()
    // builds a string from the text and so needs it not null.
    if (text == nullptr) {
        violation("a command with a null text");
        return nullptr;
    }
    return command(text);
}

const char* SimulatedHost::command(const char* text) {
    const std::string command(text);
    // Counted, listed and shown to the observer before the check for AS, so a command refused
    // below still appears in all three.
    ++commandCount_;
    sinceMark_.push_back(command);
    if (observer_) {
        observer_(command);
    }
    if (traced()) {
        trace_.write(TraceKind::command, shown(command), {TraceField::text("text", command)});
    }
    // AS itself gets past this, as answer() sets closed_ only afterwards; a second AS is refused.
    // The null returned here is not entered in the ledger.
    if (closed_) {
        violation("command " + briefQuoted(command) + " after AS; AS must be the panel's last");
        trace_.write(TraceKind::reply, "null", {TraceField::textOrNull("text", nullptr)});
        return nullptr;
    }
    std::optional<std::string> reply = answer(command);
    // Runs after the command took effect, so the hook changes the answer but not the state. It
    // also sees commands the host could not read, with an empty reply.
    if (replyHook_) {
        replyHook_(command, reply);
    }
    // A null reply to a command whose reply the panel ignores says nothing
    // to a person; the JSON trace keeps it.
    const HostCommand* known = hostCommandOf(command);
    const bool ignored = known != nullptr && known->reply == ReplyUse::ignored;
    if (traced() && (reply || !ignored || trace_.style() == TraceStyle::json)) {
        trace_.write(
            TraceKind::reply, reply ? quotedShown(*reply) : std::string("null"),
            {reply ? TraceField::text("text", *reply) : TraceField::textOrNull("text", nullptr)});
    }
    if (!reply) {
        // The ledger is told of a null reply as well, under the command it answered.
        ledger_->handOutNull(command);
        return nullptr;
    }
    return ledger_->handOut(command, *reply);
}

void SimulatedHost::handBack(const char* text) {
    // Checked before it is traced, as the trace line is made from what the check found. One
    // hand-back may give up to three violations below.
    const kit::HandBackCheck check = ledger_->handBack(text);
    if (traced()) {
        traceHandBack(check, text);
    }
    if (closed_) {
        violation("a hand-back after AS");
    }
    if (!check.changed.empty()) {
        violation(check.changed);
    }
    if (!check.violation.empty()) {
        violation(check.violation);
    }
}

void SimulatedHost::traceHandBack(const kit::HandBackCheck& check, const char* text) {
    if (check.stray) {
        // Not a text of this host: it is not read.
        trace_.write(TraceKind::release,
                     "(a text at " + kit::pointerText(text) + " that the host never handed out)",
                     {TraceField::text("pointer", kit::pointerText(text))});
    } else {
        // Shows the text held in the check rather than reading the panel's pointer.
        trace_.write(TraceKind::release,
                     check.reply == nullptr ? std::string("null") : quotedShown(check.text),
                     {check.reply == nullptr ? TraceField::textOrNull("text", nullptr)
                                             : TraceField::text("text", check.text)});
    }
}

void SimulatedHost::settle(bool quietly) {
    // Stray calls become violations even when `quietly` is set; the flag reaches the ledger only.
    takeStrayCalls();
    for (const std::string& what : ledger_->settle(quietly)) {
        violation(what);
    }
}

void SimulatedHost::beginTeardown() {
    // Must be set before the destructor runs, or answer() would take its AS for a request to be
    // closed.
    inTeardown_ = true;
}

void SimulatedHost::endTeardown() {
    inTeardown_ = false;
    // An AS sent in an earlier call counts too, since closed_ stays set until startOver().
    if (!closed_) {
        violation("the panel sent no AS at teardown");
    }
    // Set even where AS never came, so that a later command or hand-back is a violation.
    closed_ = true;
    state_->dropPanel();
}

std::optional<std::string> SimulatedHost::answer(const std::string& text) {
    kit::ReadError error;
    const std::optional<kit::SentCommand> command = kit::readCommand(text, error);
    if (!command) {
        // Kept here besides the violation so that the summary can count unread commands apart. The
        // state is not touched, and the panel gets null unless the hook puts in a reply.
        unread_.push_back(Finding{text, eventNumber_});
        violation("the host could not read the command " + briefQuoted(text) + " (" +
                  (error.unknown ? "unknown: " : "malformed: ") + error.what + ")");
        return std::nullopt;
    }
    // Compared by address: the reader must point to the one kClose entry, and a copy of it would
    // not match.
    if (command->command == &kClose) {
        // From the destructor this is the panel's last word; from anywhere
        // else the host destroys the panel when the current call returns.
        closed_ = true;
        if (!inTeardown_) {
            closeRequested_ = true;
            note("the panel asked to be closed; the host destroys it when this call returns");
        }
    }
    // AS is carried out like any other command, so it too gets its answer from the state.
    return state_->carryOut(*command);
}

void SimulatedHost::showState() {
    reportState(*state_, trace_);
}

}  // namespace vorn::panelhost
