/*
 * Drives one panel through host events and checks what it does in each. deliver() picks the method
 * for an event; that method typically opens an EventScope, announces the event, calls the panel
 * through callPanel() and ends with afterEvent(), which delivers the revertives owed and destroys
 * a panel that faulted or asked to close. endCall() follows each call into the panel and turns
 * breaches, faults and slowness into violations or notes. Answer blocks go through takeAnswer(),
 * which hands them back at once or keeps them in held_ until a later hand-back or the teardown.
 */
#include "host/session.h"

#include <cstddef>
#include <cstring>

#include "kit/host_records.h"
#include "kit/panel_allocations.h"
#include "kit/panel_call.h"
#include "kit/panel_library.h"
#include "kit/thread_stack.h"
#include "text/counted.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

namespace {

// Deliveries in a row after one event before the host stops: a panel that
// answers each revertive with a route that causes the next would otherwise
// keep the host busy for ever.
constexpr int kDeliveryLimit = 100000;

// Timer ticks that come faster than a host's clock can carry them: more than
// kFloodRate a millisecond of the simulated clock, over at least kFloodTicks
// ticks of one step. Timers of 1 ms or more tick at most once a millisecond
// each, so only a panel that starts timers without end gets there.
constexpr int kFloodTicks = 1000;
constexpr std::int64_t kFloodRate = 100;
// advanceTo() leaves its loop at kMostTicksInAStep ticks, so with a smaller limit there the flood
// test would not be reached.
static_assert(kFloodTicks < Session::kMostTicksInAStep, "a flood is told before ticks are skipped");

// The bytes of a zeroed host record given with a reason the panel does not
// read.
constexpr std::size_t kRawRecordBytes = 256;

// While it lives the host is in a call into the panel, and takes the calls
// the panel makes back.
class InPanelCall {
  public:
    explicit InPanelCall(SimulatedHost& host) : host_(host) { host_.beginPanelCall(); }
    ~InPanelCall() { host_.endPanelCall(); }
    InPanelCall(const InPanelCall&) = delete;
    InPanelCall& operator=(const InPanelCall&) = delete;

  private:
    SimulatedHost& host_;
};

}  // namespace

std::string answerOnTheStack(const std::string& queryText) {
    return "the answer to " + queryText +
           " lies on the stack, in a frame of the call that returned it, which has ended; an "
           "answer block must outlive the call: one the panel allocates. The host neither reads it "
           "nor hands it back";
}

// Without a log in the options the session uses its own, so the event scopes can use log_ without
// a null check.
Session::Session(PanelFactory factory, const Facility& facility, Trace& trace,
                 SessionOptions options)
    : factory_(factory),
      trace_(trace),
      options_(options),
      memory_(options.memory),
      host_(facility, trace, &memory_),
      log_(options.log != nullptr ? options.log : &ownLog_) {}

// Goes through destroy() rather than straight to tearDown(), so the end of a live panel is an
// event with a scope of its own.
Session::~Session() {
    destroy();
}

// One host event and what it causes, delivered by the session. The scope
// of an event at the top begins an event of the log, and ends it when it
// ends; the scopes opened inside it (the revertives and ticks it causes,
// the teardown after a fault) are part of it.
class Session::EventScope {
  public:
    EventScope(Session& session, HostEvent event)
        : session_(session),
          event_(std::move(event)),
          top_(session.depth_ == 0),
          outer_(session.innermost_) {
        // top_ and outer_ were read before these two lines change what they came from: only the
        // outermost scope saw a depth of 0, and outer_ still points to the event to return to.
        ++session_.depth_;
        session_.innermost_ = &event_;
        if (!top_) {
            return;
        }
        const std::optional<std::uint64_t> number =
            session_.log_->begin(event_, session_.options_.secondPanel);
        if (!number) {
            // The log has stopped: the panel goes, and this event is not delivered.
            delivers_ = false;
            // The depth is raised already, so the hand-back scopes that tearDown() opens are
            // nested ones and do not ask the stopped log for a number.
            session_.tearDown();
            return;
        }
        number_ = *number;
        // Commands, violations and allocated blocks are all tied to the event from here on, so
        // this comes before anything of the event reaches the panel.
        session_.host_.markEvent();
        session_.host_.setEventNumber(number_);
        kit::allocations::setCurrentEvent(number_);
    }
    ~EventScope() {
        --session_.depth_;
        session_.innermost_ = outer_;
        if (top_ && delivers_) {
            // Stray calls are taken before the outcome is put together, so that what they add is
            // still logged with this event.
            session_.host_.takeStrayCalls();
            if (session_.options_.observer != nullptr) {
                session_.options_.observer->sent(session_.host_.commandsSinceMark());
            }
            session_.log_->end(
                LoggedEvent{number_, event_, session_.options_.secondPanel},
                EventOutcome{session_.host_.commandsSinceMark(), violations(), answer_});
        }
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

    // False when the log stopped before this event, which is then not
    // delivered.
    bool delivers() const noexcept { return delivers_; }
    const HostEvent& event() const noexcept { return event_; }
    // The answer of a query, for the log.
    void answered(const std::optional<std::string>& answer) { answer_ = answer; }
    // A step stopped short: the log keeps the event as far as it came.
    void cutShort(HostEvent delivered) { event_ = std::move(delivered); }

  private:
    // The violations found in this event, which end the host's list.
    std::vector<std::string> violations() const {
        const std::vector<Finding>& found = session_.host_.violations();
        std::size_t first = found.size();
        // Walks back from the end: with findings of events 3, 5 and 5 and number_ 5, first goes
        // from 3 to 1, and the last two are given in the order found.
        while (first > 0 && found[first - 1].event == number_) {
            --first;
        }
        std::vector<std::string> texts;
        for (std::size_t i = first; i < found.size(); ++i) {
            texts.push_back(found[i].text);
        }
        return texts;
    }

    Session& session_;
    HostEvent event_;
    bool top_;
    const HostEvent* outer_;
    bool delivers_ = true;
    std::uint64_t number_ = 0;
    std::optional<std::string> answer_;
};

// Each form of event to what carries it out; with no overload for a form,
// deliver() does not compile.
struct Session::Delivering {
    Session& session;

    EventResult operator()(const event::Load& load) const {
        // A load while a panel is alive builds nothing and gives false; replacing a live panel is
        // what Rebuild does.
        return EventResult{std::nullopt, !session.alive() && session.build(load.folder)};
    }
    EventResult operator()(const event::Button& button) const {
        session.button(button);
        return EventResult{};
    }
    EventResult operator()(const event::Revertive& revertive) const {
        session.revertive(revertive);
        return EventResult{};
    }
    EventResult operator()(const event::Route& route) const {
        session.route(route);
        return EventResult{};
    }
    EventResult operator()(const event::Timer& timer) const {
        session.timer(timer.id);
        return EventResult{};
    }
    EventResult operator()(const event::Query& query) const {
        return EventResult{session.query(query), false};
    }
    EventResult operator()(const event::HandBack& handBack) const {
        // Hand-backs without an index are those the session makes itself, after a query or at
        // teardown. Delivering one does nothing, since the query or teardown brings about its own.
        if (handBack.held) {
            session.releaseHeld(*handBack.held);
        }
        return EventResult{};
    }
    EventResult operator()(const event::RawCallback& callback) const {
        session.rawCallback(callback);
        return EventResult{};
    }
    EventResult operator()(const event::Tick& tick) const {
        // The event holds a span and advanceTo() takes a point in time: 50 ms at clock 200 runs to
        // 250.
        session.advanceTo(session.host_.state().now() + tick.ms);
        return EventResult{};
    }
    EventResult operator()(const event::Rebuild&) const {
        return EventResult{std::nullopt, session.rebuild()};
    }
    EventResult operator()(const event::Destroy&) const {
        session.destroy();
        return EventResult{};
    }
};

EventResult Session::deliver(const HostEvent& event) {
    return std::visit(Delivering{*this}, event);
}

// After a call into the panel (kit/panel_call.h), named `during`: what went
// wrong in it is a violation, the call ends the replies it was given, and a
// fault ends the panel's part in the session.
void Session::endCall(const kit::PanelCallEnd& end, const std::string& during,
                      const CallStart& start) {
    judgeTime(end, during, start);
    for (const std::string& breach : end.breaches) {
        host_.violation(breach + " (in " + during + ")");
    }
    if (end.kind == kit::PanelCallEnd::Kind::faulted) {
        // Only marked here: the caller still has to retire the block it lent and take an answer,
        // and afterEvent() destroys the panel after that.
        faulted_ = true;
        const std::vector<std::string>& sent = host_.commandsSinceMark();
        // The list since the mark covers the whole event, which may hold several calls. The
        // command count taken at the start of the call tells whether the last command in the list
        // was sent in this one.
        const std::string last = host_.commandCount() > start.commands && !sent.empty()
                                     ? "; the last command it sent was " + briefQuoted(sent.back())
                                     : "; it had sent no command in this call";
        host_.violation(end.problem(during, last));
    } else if (end.kind == kit::PanelCallEnd::Kind::threw) {
        host_.violation(end.problem(during));
    }
    host_.settle(end.kind == kit::PanelCallEnd::Kind::faulted);
    // Any call can free a block the host still holds, so the held blocks are looked at after each
    // of them.
    checkHeldBlocks();
}

Session::CallStart Session::callStart() const noexcept {
    return CallStart{host_.commandCount(), host_.hostWork()};
}

void Session::judgeTime(const kit::PanelCallEnd& end, const std::string& during,
                        const CallStart& start) {
    // The time the host spent on the panel's commands is taken off: a call of 50 ms during which
    // the host's work rose from 10 to 40 ms counts as 20 ms of the panel.
    const std::chrono::nanoseconds panelTime = end.took - (host_.hostWork() - start.hostWork);
    // A call that did not return, because it faulted or threw, is not judged for slowness.
    if (!end.returned() || !options_.slow.exceeded(panelTime)) {
        return;
    }
    const std::string finding = options_.slow.finding(panelTime, eventNow(), during);
    if (options_.slow.verdict == SlowCallVerdict::note) {
        host_.note("slow: " + finding);
        return;
    }
    host_.violation(finding);
    log_->stop();  // the events end here: a panel this slow makes each of them long
}

std::string Session::eventNow() const {
    const std::uint64_t number = host_.eventNumber();
    const std::string where = number == 0 ? "the start-up" : "event " + std::to_string(number);
    const std::optional<std::string> text =
        innermost_ != nullptr ? traceText(*innermost_) : std::nullopt;
    // Some events have no text of their own; the number then stands alone.
    return text ? where + ": " + *text : where;
}

bool Session::build(const std::string& folder) {
    // A session's first build is no event of the log: `run` builds the
    // panel before its script, and a second panel of a replay is built at
    // its first line.
    EventScope scope(*this, event::Load{folder});
    if (!scope.delivers()) {
        return false;
    }
    // Kept for rebuild(), which builds from the same folder.
    folder_ = folder;
    // Cleared before the factory runs, since endCall() may set it for this very call and
    // afterEvent() below acts on it.
    faulted_ = false;
    announce(scope.event());
    kit::LentBlock folderText = kit::lendText(memory_, folder, "the folder text");
    vorn_client_callback* built = nullptr;
    const CallStart start = callStart();
    kit::PanelCallEnd end;
    PanelHost* link = host_.linkForNewPanel();
    {
        // The inner block closes the host's side of the call before endCall() looks at what
        // happened in it. The other calls into the panel are bracketed the same way.
        InPanelCall inCall(host_);
        end = kit::buildPanel(factory_, link, static_cast<const char*>(folderText.data()), built);
    }
    endCall(end, "the factory", start);
    retireLent(folderText);
    panel_ = built;
    if (panel_ == nullptr) {
        host_.panelGone();
        trace_.writeText(TraceKind::failure, "the factory returned no panel");
        return false;
    }
    afterEvent();
    return true;
}

bool Session::rebuild() {
    EventScope scope(*this, event::Rebuild{});
    if (!scope.delivers()) {
        return false;
    }
    // Runs inside the rebuild's scope, so the old panel's end, the fresh host state and the new
    // build make up one event of the log.
    destroy();
    held_.clear();
    host_.startOver();
    return build(folder_);
}

void Session::retireLent(kit::LentBlock& lent) {
    const std::string changed = lent.retire();
    // Empty words mean that the block came back as it was lent; anything else says what is wrong
    // with it.
    if (!changed.empty()) {
        host_.violation(changed);
    }
}

void Session::announce(const HostEvent& event) {
    traceEvent(trace_, event);
    if (options_.observer != nullptr) {
        options_.observer->delivered(event);
    }
}

char* Session::callPanel(void* data, int reason) {
    if (options_.observer != nullptr) {
        options_.observer->calledBack(reason);
    }
    // Starts as null, so a call that ends before it has a result gives the caller no block to
    // read.
    char* result = nullptr;
    const CallStart start = callStart();
    kit::PanelCallEnd end;
    {
        InPanelCall inCall(host_);
        end = kit::callBack(*panel_, data, reason, result);
    }
    endCall(end, "callback() with reason " + std::to_string(reason), start);
    return result;
}

void Session::checkNoText(char* result, int reason) {
    if (result != nullptr) {
        host_.violation("callback() with reason " + std::to_string(reason) +
                        " returned a text block; only a parent query answers with one");
    }
}

void Session::afterEvent() {
    // Tested first, so a panel that faulted gets no more of the revertives it is owed.
    if (alive() && faulted_) {
        host_.note("the panel touched host memory it must not; the host destroys it");
        destroy();
        return;
    }
    // Each revertive delivered by deliverPending() comes back here when it ends. Without this test
    // the deliveries would nest one inside the other, a level deeper for each revertive, instead
    // of running in one loop.
    if (!delivering_) {
        deliverPending();
    }
    // Comes after the deliveries, which stop by themselves once a close is asked for, so the panel
    // is not destroyed in the middle of one.
    if (alive() && host_.closeRequested()) {
        destroy();  // part of the event that asked for it
    }
}

void Session::deliverPending() {
    delivering_ = true;
    int delivered = 0;
    // A reference to the host's own queue: what the panel causes while it handles one revertive
    // joins the end and is delivered by this same loop.
    auto& pending = host_.state().pendingRevertives();
    while (alive() && !faulted_ && !pending.empty() && !host_.closeRequested()) {
        // Exactly kDeliveryLimit revertives are delivered; the next one is still in the queue here
        // and is dropped with the others.
        if (++delivered > kDeliveryLimit) {
            host_.note("more than " + std::to_string(kDeliveryLimit) +
                       " revertives in a row; the host drops the rest");
            pending.clear();
            break;
        }
        // Taken off the queue before the call, because the call may add to the queue.
        const PendingRevertive next = std::move(pending.front());
        pending.pop_front();
        revertive(event::Revertive{next.device, next.index, next.text});
    }
    delivering_ = false;
}

void Session::button(const event::Button& button) {
    // Tested before the scope is opened, so an event for a panel that is gone leaves nothing in
    // the log. The other methods that call the panel do the same.
    if (!alive()) {
        return;
    }
    EventScope scope(*this, button);
    if (!scope.delivers()) {
        return;
    }
    announce(scope.event());
    kit::LentBlock record = kit::lendButton(memory_, button.panel, button.id, button.command);
    checkNoText(callPanel(record.data(), BUTTON), BUTTON);
    // The record must stay lent until the callback has returned; only then can it be checked for
    // changes the panel made.
    retireLent(record);
    afterEvent();
}

void Session::revertive(const event::Revertive& revertive) {
    if (!alive()) {
        return;
    }
    EventScope scope(*this, revertive);
    if (!scope.delivers()) {
        return;
    }
    announce(scope.event());
    kit::LentBlock record =
        kit::lendRevertive(memory_, revertive.device, revertive.index, revertive.text);
    checkNoText(callPanel(record.data(), REVERTIVE), REVERTIVE);
    retireLent(record);
    afterEvent();
}

void Session::route(const event::Route& route) {
    if (!alive()) {
        return;
    }
    EventScope scope(*this, route);
    if (!scope.delivers()) {
        return;
    }
    announce(scope.event());
    // Makes no call into the panel itself: where the panel registered for the destination this
    // queues a revertive, and afterEvent() delivers it within the same event.
    host_.state().route(route.device, route.source, route.destination);
    afterEvent();
}

void Session::timer(std::int32_t id) {
    if (!alive()) {
        return;
    }
    // The event carries the clock's time, which nextTick() has already set to the tick when
    // advanceTo() calls this.
    EventScope scope(*this, event::Timer{id, host_.state().now()});
    if (!scope.delivers()) {
        return;
    }
    announce(scope.event());
    // Nothing is lent for a timer, so there is no record to retire afterwards.
    checkNoText(callPanel(kit::timerData(id), TIMER), TIMER);
    afterEvent();
}

// What the host learns of an answer block before it reads it, where the
// panel's blocks are counted: that it is a block the panel holds, and how
// far the host may read it. Nullopt when the host must not read it at all.
std::optional<Session::HeldBlock> Session::inspectAnswer(char* block,
                                                         const std::string& queryText) {
    HeldBlock held;
    held.block = block;
    held.query = queryText;
    // Comes before any read of the block: the frame it lies in has ended, and its bytes may change
    // with the next call the host makes.
    if (kit::onThisThreadsStack(block)) {
        host_.violation(answerOnTheStack(queryText));
        return std::nullopt;
    }
    const kit::allocations::BlockFacts facts = kit::allocations::counting()
                                                   ? kit::allocations::blockAt(block)
                                                   : kit::allocations::BlockFacts();
    if (facts.state == kit::allocations::BlockState::freed) {
        host_.violation("the answer to " + queryText +
                        " is a block that the panel has freed already; the host neither reads it "
                        "nor hands it back");
        return std::nullopt;
    }
    if (facts.state == kit::allocations::BlockState::unknown) {
        const std::string module = kit::moduleHolding(block);
        if (!module.empty()) {
            host_.violation("the answer to " + queryText + " lies in the memory of " + module +
                            ", not in a block allocated for it; the host does not hand it back");
            // Marks the answer as one not to hand back; handBackBlock() and checkHeldBlocks() both
            // pass it over. Its text is still read below and given as the answer.
            held.gone = true;
        }
        // The size of the block is not known here, so the copy runs to the first NUL.
        held.copy = block;
        return held;
    }
    // From here the block can be followed by its serial, which checkHeldBlocks() needs to tell it
    // from a later block at the same address.
    held.counted = true;
    held.serial = facts.serial;
    nameAnswer(facts.serial, block, queryText);
    // Reads no further than the block's own size. In a block of 5 bytes holding "abcd" and its NUL
    // the length is 4; in a block of 4 bytes holding only "abcd" it is also 4, equal to the size,
    // which means there is no NUL inside.
    const std::size_t length = strnlen(block, facts.size);
    held.copy.assign(block, length);
    if (length == facts.size) {
        held.nulInside = false;
        host_.violation("the answer block to " + queryText + " holds no NUL inside its " +
                        counted(facts.size, "byte") + "; the host reads only those");
    }
    return held;
}

std::optional<std::string> Session::query(const event::Query& query) {
    if (!alive()) {
        return std::nullopt;
    }
    EventScope scope(*this, query);
    if (!scope.delivers()) {
        return std::nullopt;
    }
    announce(scope.event());
    std::optional<kit::LentBlock> lent;
    // A query without text lends nothing, and the panel is called with null data.
    if (query.text) {
        lent.emplace(kit::lendText(memory_, *query.text, "the parent-query text"));
    }
    char* block = callPanel(lent ? lent->data() : nullptr, PARENT_QUERY);
    if (lent) {
        retireLent(*lent);
    }
    // How the query is named in violations: its text, or null.
    const std::optional<std::string> answer =
        takeAnswer(block, briefQuoted(query.text ? query.text->c_str() : nullptr), query.hold);
    scope.answered(answer);
    // Must follow takeAnswer(): this may destroy the panel, and by now its block has been handed
    // back or stands in held_, where tearDown() finds it.
    afterEvent();
    return answer;
}

std::optional<std::string> Session::takeAnswer(char* block, const std::string& queryText,
                                               bool hold) {
    if (block == nullptr) {
        trace_.write(TraceKind::answer, "null", {TraceField::textOrNull("text", nullptr)});
        return std::nullopt;
    }
    // A block that is held already is not taken in a second time, since it would then be handed
    // back twice. The copy made when it was first read is the answer.
    for (const HeldBlock& held : held_) {
        if (held.block == block) {
            host_.violation("the answer to " + queryText +
                            " is a block that the host still holds from an earlier query");
            return held.copy;
        }
    }
    std::optional<HeldBlock> held = inspectAnswer(block, queryText);
    if (!held) {
        return std::nullopt;
    }
    if (traced()) {
        trace_.write(TraceKind::answer, quotedShown(held->copy),
                     {TraceField::text("text", held->copy)});
    }
    // A block of 0 bytes also gives an empty copy, but it has no NUL inside and was reported for
    // that already.
    if (held->copy.empty() && held->nulInside) {
        host_.violation("the answer to " + queryText +
                        " is an empty block; an empty answer must be null");
    }
    // Copied out first, because both branches below move the held block away.
    const std::string answer = held->copy;
    if (hold) {
        held_.push_back(std::move(*held));
    } else {
        handBackBlock(std::move(*held), std::nullopt);
    }
    return answer;
}

void Session::checkHeldBlocks() {
    for (HeldBlock& held : held_) {
        if (!held.counted || held.gone) {
            continue;
        }
        const kit::allocations::BlockFacts facts = kit::allocations::blockAt(held.block);
        // Being live is not enough: once freed, the address may hold a newer block, which the
        // serial shows.
        if (facts.state != kit::allocations::BlockState::live || facts.serial != held.serial) {
            // Keeps the loss from being reported again after the next call, and keeps
            // handBackBlock() from giving the panel a block it has freed.
            held.gone = true;
            host_.violation("the panel freed the answer block to " + held.query +
                            " before the host handed it back");
        }
    }
}

void Session::handBackBlock(HeldBlock held, std::optional<std::size_t> which) {
    EventScope scope(*this, event::HandBack{which, held.copy});
    if (held.gone || !scope.delivers()) {
        return;
    }
    // The NUL is compared too where the block has one: "abcd" compares 5 bytes with it and 4
    // without, so the host does not read past a block that lacks it.
    const std::size_t compared = held.copy.size() + (held.nulInside ? 1 : 0);
    if (std::memcmp(held.block, held.copy.c_str(), compared) != 0) {
        host_.violation("the answer block to " + held.query +
                        " changed before the host handed it back");
    }
    announce(scope.event());
    // There is no afterEvent() here. After a query or a release the caller runs it, and in
    // tearDown() it could start a second teardown of the same panel if this call faulted.
    checkNoText(callPanel(held.block, RELEASE_TEXT), RELEASE_TEXT);
}

void Session::nameAnswer(std::uint64_t serial, const void* block, const std::string& queryText) {
    answerNames_[serial] = AnswerName{block, queryText};
    // Keeps the table bounded over a long session, at the price that answerOf() may no longer know
    // an answer whose block is still live.
    while (answerNames_.size() > kAnswersNamed) {
        answerNames_.erase(answerNames_.begin());
    }
}

std::optional<std::string> Session::answerOf(std::uint64_t serial) const {
    const auto found = answerNames_.find(serial);
    return found == answerNames_.end() ? std::nullopt
                                       : std::optional<std::string>(found->second.query);
}

Session::KeptAnswers Session::keptAnswers() const {
    KeptAnswers kept;
    for (const auto& [serial, answer] : answerNames_) {
        const kit::allocations::BlockFacts facts = kit::allocations::blockAt(answer.block);
        // Counts only answers that still have a name in the table; a block at the same address
        // with another serial is not the answer and is left out.
        if (facts.state == kit::allocations::BlockState::live && facts.serial == serial) {
            ++kept.blocks;
            kept.bytes += facts.size;
        }
    }
    return kept;
}

void Session::releaseHeld(std::size_t which) {
    // An index past the end is passed over without an event. Indexes count the blocks held now:
    // once block 0 is released, the former block 1 is block 0.
    if (!alive() || which >= held_.size()) {
        return;
    }
    EventScope scope(*this, event::HandBack{which, held_[which].copy});
    if (!scope.delivers()) {
        return;
    }
    // Must leave held_ before the call: the panel frees the block in it, and checkHeldBlocks(),
    // which runs after the call, would report a block still listed as freed too early.
    HeldBlock held = std::move(held_[which]);
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(which));
    // Announces the hand-back itself, in a nested scope, which is why this method does not.
    handBackBlock(std::move(held), which);
    afterEvent();
}

void Session::rawCallback(const event::RawCallback& callback) {
    if (!alive()) {
        return;
    }
    EventScope scope(*this, callback);
    if (!scope.delivers()) {
        return;
    }
    announce(scope.event());
    std::optional<kit::LentBlock> record;
    if (callback.withRecord) {
        record.emplace(kit::lendZeroRecord(memory_, kRawRecordBytes));
    }
    char* result = callPanel(record ? record->data() : nullptr, callback.reason);
    if (record) {
        // Retired before the result is looked at, as the panel is done with the record once the
        // callback returns.
        retireLent(*record);
    }
    if (callback.reason == PARENT_QUERY) {
        // An answer to a query of null data, read and handed back as any.
        takeAnswer(result, briefQuoted(nullptr), false);
    } else {
        checkNoText(result, callback.reason);
    }
    afterEvent();
}

void Session::advanceTo(std::int64_t time) {
    // Opened even with no panel alive: the loop below is then passed over and only the clock
    // moves.
    EventScope scope(*this, event::Tick{time - host_.state().now()});
    if (!scope.delivers()) {
        return;
    }
    const std::int64_t from = host_.state().now();
    const std::uint64_t startedBefore = host_.state().timersStarted();
    int ticks = 0;
    std::uint64_t skipped = 0;
    std::map<std::int32_t, int> ticksOf;
    bool stopped = false;
    // Tested before each tick, since a tick may end in the destruction of the panel.
    while (alive()) {
        if (stopAsked_ != nullptr && stopAsked_()) {
            stopped = true;
            break;
        }
        // Ticks of all timers together have reached the limit: the remaining ones are counted and
        // passed over, and each timer goes on after `time`.
        if (ticks == kMostTicksInAStep) {
            skipped += host_.state().skipTicksThrough(time);
            break;
        }
        const std::optional<std::int32_t> id = host_.state().nextTick(time);
        if (!id) {
            break;
        }
        if (++ticksOf[*id] > kMostTicksOfATimer) {
            // The 1 is the tick that nextTick() has just taken and that is not delivered. With 5
            // more of this timer due by `time`, 6 are counted. The other timers go on ticking in
            // this step.
            skipped += 1 + host_.state().skipTicksThrough(time, *id);
            continue;
        }
        // The 1 added to the elapsed time counts the first millisecond, so the bound is not 0 at
        // the start. The 1000th tick is a flood 8 ms after `from`, as 1000 is more than 900, but
        // not at 9 ms, where the bound is 1000. The tick that shows the flood is not delivered.
        if (++ticks >= kFloodTicks && ticks > kFloodRate * (host_.state().now() - from + 1)) {
            stopTimerFlood(ticks, from, host_.state().timersStarted() - startedBefore);
            break;
        }
        timer(*id);
    }
    if (stopped) {
        // The log then holds the span the clock really went, up to the last tick taken, so a
        // replay of it does not run on to the end of the step that was asked for.
        scope.cutShort(event::Tick{host_.state().now() - from});
        host_.note("stopped after " + std::to_string(ticks) +
                   " of its events (Ctrl-C); the clock stands at " +
                   std::to_string(host_.state().now()) + " ms");
        return;
    }
    // The last tick mostly falls short of the end of the step; the clock goes the rest of the way,
    // and is not set back.
    if (time > host_.state().now()) {
        host_.state().setNow(time);
    }
    sayTicksSkipped(from, time, skipped);
}

void Session::sayTicksSkipped(std::int64_t from, std::int64_t time, std::uint64_t skipped) {
    if (skipped > 0) {
        host_.note("the clock moved " + std::to_string(time - from) + " ms in one step: the host " +
                   "delivered at most " + std::to_string(kMostTicksOfATimer) +
                   " ticks of each timer and " + std::to_string(kMostTicksInAStep) +
                   " in all, and skips the " + counted(skipped, "tick") +
                   " more that were due; each timer ticks next after " + std::to_string(time) +
                   " ms");
    }
}

void Session::stopTimerFlood(int ticks, std::int64_t from, std::uint64_t started) {
    HostState& state = host_.state();
    host_.violation("a timer flood: the panel's timers ticked " + std::to_string(ticks) +
                    " times from " + std::to_string(from) + " ms to " +
                    std::to_string(state.now()) + " ms of the simulated clock, more than " +
                    std::to_string(kFloodRate) + " a millisecond; " +
                    counted(state.timers().size(), "timer") + " running, " +
                    std::to_string(started) + " started in those ticks; the host stops them all");
    // Ends the running timers only: the panel stays alive, and advanceTo() still moves the clock
    // to the end of its step.
    state.stopTimers();
}

std::optional<std::string> Session::shownPanel() const {
    const HostState& state = host_.state();
    // The panel that was first shown a layout under counts, however many came later. One that
    // showed no layout is known by the panel of the first pattern it asked for.
    if (!state.layouts().empty()) {
        return state.layouts().front().panel;
    }
    if (!state.askedPatterns().empty()) {
        return state.askedPatterns().front().panel;
    }
    return std::nullopt;
}

std::optional<ListControl> Session::shownList() const {
    const std::optional<std::string> panel = shownPanel();
    return panel ? host_.state().facility().listOn(*panel) : std::nullopt;
}

void Session::destroy() {
    if (!alive()) {
        return;
    }
    // Called within another event, as afterEvent() and rebuild() do, this scope is nested and the
    // destruction belongs to that event's log entry.
    EventScope scope(*this, event::Destroy{});
    if (scope.delivers()) {
        tearDown();
    }
}

void Session::tearDown() {
    if (!alive()) {
        return;
    }
    // Blocks the panel handed out go back while it can still free them.
    while (!held_.empty()) {
        // Taken out of held_ before the call, for the same reason as in releaseHeld().
        HeldBlock held = std::move(held_.front());
        held_.erase(held_.begin());
        handBackBlock(std::move(held), std::nullopt);
    }
    // The destructor's own event, whichever event ends the panel.
    const HostEvent destroying = event::Destroy{};
    const HostEvent* outer = innermost_;
    // While the destructor runs, eventNow() names the destruction and not the event that led to
    // it, so a finding of slowness tells the right cause.
    innermost_ = &destroying;
    announce(destroying);
    host_.beginTeardown();
    vorn_client_callback* panel = panel_;
    // Cleared before the destructor is called, so the session keeps no pointer to a panel that is
    // being destroyed.
    panel_ = nullptr;
    const CallStart start = callStart();
    kit::PanelCallEnd end;
    {
        InPanelCall inCall(host_);
        end = kit::destroyPanel(panel);
    }
    // May mark a fault in the destructor; nothing is left to destroy then, and the next build()
    // clears the mark.
    endCall(end, "the panel's destructor", start);
    innermost_ = outer;
    host_.endTeardown();
    host_.panelGone();
}

}  // namespace vorn::panelhost
