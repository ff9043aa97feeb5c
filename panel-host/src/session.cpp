/*
 * Drives one panel through its life: start() has the factory build it, each event method makes one
 * traced callback() call, and destroy() deletes it. An event method runs beginEvent(), callPanel()
 * and then afterEvent(), which delivers the queued revertives and carries out a close the panel
 * asked for. Those deliveries go through the same event methods, so nested_ and delivering_ tell
 * an outer event from its consequences. Since afterEvent() may destroy the panel, it comes after
 * the last use of panel_. Answer blocks from query() stay in held_ or go straight back through
 * handBackBlock().
 */
#include "session.h"

#include <cstddef>
#include <cstring>

#include "kit/host_records.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

namespace {

// Deliveries in a row after one event before the host stops: a panel that
// answers each revertive with a route that causes the next would otherwise
// keep the host busy for ever.
constexpr int kDeliveryLimit = 100000;

}  // namespace

// Only stores its arguments; no panel exists until start(). The trace is kept by reference and
// must outlive the session.
Session::Session(PanelFactory factory, const Facility& facility, Trace& trace)
    : factory_(factory), trace_(trace), host_(facility, trace) {}

// Runs while host_ and trace_ still exist, which the panel's destructor needs for its last
// commands.
Session::~Session() {
    if (alive()) {
        destroy();
    }
}

// True means only that the factory gave a panel. One that asks to be closed while being built is
// already destroyed by afterEvent() on return, so check alive() as well.
bool Session::start(const std::string& folder) {
    trace_.write(TraceKind::host, "load_vorn_client_script(host, " + quotedShown(folder) + ")",
                 {TraceField::text("event", "load"), TraceField::text("folder", folder)});
    beginEvent();
    try {
        panel_ = factory_(&host_, folder.c_str());
    } catch (...) {
        host_.violation("an exception left the factory");
        panel_ = nullptr;
    }
    // Comes before the null check, so replies handed out during a failed build are accounted for
    // too.
    host_.settle();
    if (panel_ == nullptr) {
        trace_.write(TraceKind::failure, "the factory returned no panel",
                     {TraceField::text("text", "the factory returned no panel")});
        return false;
    }
    afterEvent();
    return true;
}

// Needs a living panel; callers check alive() first. An exception leaves the result null, so
// callers carry on as if the panel had given no answer, and settle() closes the call's reply
// accounts either way.
char* Session::callPanel(void* data, int reason) {
    char* result = nullptr;
    try {
        result = panel_->callback(data, reason);
    } catch (...) {
        host_.violation("an exception left callback() with reason " + std::to_string(reason));
    }
    host_.settle();
    return result;
}

void Session::checkNoText(char* result, int reason) {
    if (result != nullptr) {
        host_.violation("callback() with reason " + std::to_string(reason) +
                        " returned a text block; only a parent query answers with one");
    }
}

// Inside a delivery the running loop in deliverPending() picks up new revertives, so they are not
// delivered from here again. A close request is handled at every depth, which is why callers must
// not touch the panel afterwards.
void Session::afterEvent() {
    if (!delivering_) {
        deliverPending();
    }
    if (alive() && host_.closeRequested()) {
        // Part of the event that asked for it.
        ++nested_;
        destroy();
        --nested_;
    }
}

// A button that causes two revertives marks one event: the revertives arrive with nested_ at 1 and
// skip the mark.
void Session::beginEvent() {
    if (nested_ == 0) {
        host_.markEvent();
    }
}

// Works through the live queue, so a revertive that one delivery causes joins the end and is
// reached by the same loop instead of by recursion. The loop also ends once the panel is gone or
// has asked to be closed.
void Session::deliverPending() {
    delivering_ = true;
    ++nested_;
    int delivered = 0;
    auto& pending = host_.state().pendingRevertives();
    while (alive() && !pending.empty() && !host_.closeRequested()) {
        // The first 100000 are delivered; number 100001 empties the queue, so that none of the
        // rest turn up after a later event.
        if (++delivered > kDeliveryLimit) {
            trace_.write(TraceKind::note,
                         "more than " + std::to_string(kDeliveryLimit) +
                             " revertives in a row; the host drops the rest",
                         {TraceField::text("text", "revertive flood")});
            pending.clear();
            break;
        }
        // Taken out of the queue before the call, because the panel may add entries to the queue
        // while it handles this one.
        const PendingRevertive next = std::move(pending.front());
        pending.pop_front();
        revertive(next.device, next.index, next.text);
    }
    --nested_;
    delivering_ = false;
}

void Session::button(const std::string& panel, const std::string& id, const std::string& command) {
    if (!alive()) {
        return;
    }
    beginEvent();
    trace_.write(TraceKind::host,
                 "button panel " + quotedShown(panel) + " id " + quotedShown(id) + " command " +
                     quotedShown(command),
                 {TraceField::text("event", "button"), TraceField::text("panel", panel),
                  TraceField::text("id", id), TraceField::text("command", command)});
    // The record lives until this method returns, so it outlasts the callback and the deliveries
    // that follow it.
    kit::ButtonEventRecord record(panel, id, command);
    checkNoText(callPanel(record.record(), BUTTON), BUTTON);
    afterEvent();
}

void Session::revertive(std::int32_t device, std::int32_t index, const std::string& text) {
    if (!alive()) {
        return;
    }
    beginEvent();
    trace_.write(TraceKind::host,
                 "revertive device " + std::to_string(device) + " index " + std::to_string(index) +
                     " text " + quotedShown(text),
                 {TraceField::text("event", "revertive"), TraceField::number("device", device),
                  TraceField::number("index", index), TraceField::text("text", text)});
    kit::RevertiveEventRecord record(device, index, text);
    checkNoText(callPanel(record.data(), REVERTIVE), REVERTIVE);
    afterEvent();
}

void Session::timer(std::int32_t id) {
    if (!alive()) {
        return;
    }
    beginEvent();
    trace_.write(
        TraceKind::host,
        "timer " + std::to_string(id) + " ticks at " + std::to_string(host_.state().now()) + " ms",
        {TraceField::text("event", "timer"), TraceField::number("timer", id),
         TraceField::number("clock", host_.state().now())});
    checkNoText(callPanel(kit::timerData(id), TIMER), TIMER);
    afterEvent();
}

// Works on copies in both directions: the panel gets its own text, and the caller gets a string
// that stays valid after the panel has its block back.
std::optional<std::string> Session::query(const char* text, bool hold) {
    if (!alive()) {
        return std::nullopt;
    }
    beginEvent();
    trace_.write(TraceKind::host, "parent query " + quotedShown(text),
                 {TraceField::text("event", "query"), TraceField::textOrNull("query", text)});
    // The panel reads the text as it likes; it gets a copy of its own.
    std::vector<char> copy;
    // The terminator is copied as well, so "ab" takes 3 bytes and "" takes 1. An empty text
    // therefore still reaches the panel as a non-null pointer, and only a null text leaves the
    // vector empty.
    if (text != nullptr) {
        copy.assign(text, text + std::strlen(text) + 1);
    }
    // How the query is named in violations: its text, or null.
    const std::string queryText = briefQuoted(text);
    char* block = callPanel(copy.empty() ? nullptr : copy.data(), PARENT_QUERY);
    if (block == nullptr) {
        trace_.write(TraceKind::answer, "null", {TraceField::textOrNull("text", nullptr)});
        afterEvent();
        return std::nullopt;
    }
    // A block already held is neither stored nor handed back a second time: its first entry in
    // held_ will return it, and two entries would release the same block twice.
    for (const HeldBlock& held : held_) {
        if (held.block == block) {
            host_.violation("the answer to " + queryText +
                            " is a block that the host still holds from an earlier query");
            afterEvent();
            return std::string(block);
        }
    }
    HeldBlock held{block, std::string(block), queryText};
    trace_.write(TraceKind::answer, quotedShown(held.copy), {TraceField::text("text", held.copy)});
    if (held.copy.empty()) {
        host_.violation("the answer to " + queryText +
                        " is an empty block; an empty answer must be null");
    }
    // Copied out before held is moved and before the block goes back, since the panel may free the
    // block on release.
    const std::string answer = held.copy;
    if (hold) {
        held_.push_back(std::move(held));
    } else {
        handBackBlock(std::move(held));
    }
    afterEvent();
    return answer;
}

// The caller must already have taken the entry out of held_, so that a block goes back once. The
// comparison with the copy made at query time has to come before the release call, after which the
// block belongs to the panel again.
void Session::handBackBlock(HeldBlock held) {
    if (std::strcmp(held.block, held.copy.c_str()) != 0) {
        host_.violation("the answer block to " + held.query +
                        " changed before the host handed it back");
    }
    trace_.write(TraceKind::host, "hand back answer block " + quotedShown(held.copy),
                 {TraceField::text("event", "release"), TraceField::text("text", held.copy)});
    checkNoText(callPanel(held.block, RELEASE_TEXT), RELEASE_TEXT);
}

// An index out of range is ignored. Later blocks move down by one: after releasing 0 of three, the
// former block 1 is block 0.
void Session::releaseHeld(std::size_t which) {
    if (!alive() || which >= held_.size()) {
        return;
    }
    beginEvent();
    HeldBlock held = std::move(held_[which]);
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(which));
    handBackBlock(std::move(held));
    afterEvent();
}

// The reason and data go to the panel unchecked. Text returned for a parent query is accepted here
// but neither held nor handed back; for other reasons it is a violation.
void Session::rawCallback(int reason, void* data, const std::string& description) {
    if (!alive()) {
        return;
    }
    beginEvent();
    trace_.write(TraceKind::host, "callback reason " + std::to_string(reason) + " " + description,
                 {TraceField::text("event", "callback"), TraceField::number("reason", reason),
                  TraceField::text("data", description)});
    char* result = callPanel(data, reason);
    if (reason != PARENT_QUERY) {
        checkNoText(result, reason);
    }
    afterEvent();
}

void Session::advance(std::int64_t ms) {
    advanceTo(host_.state().now() + ms);
}

// The whole step counts as one event, with each tick nested in it. Each tick goes through timer(),
// so its revertives are delivered before the next tick is looked for, and timers the panel starts
// or stops meanwhile are taken into account.
void Session::advanceTo(std::int64_t time) {
    beginEvent();
    ++nested_;
    int ticks = 0;
    while (alive()) {
        const std::optional<std::int32_t> id = host_.state().nextTick(time);
        if (!id) {
            break;
        }
        if (++ticks > kDeliveryLimit) {
            trace_.write(TraceKind::note,
                         "more than " + std::to_string(kDeliveryLimit) +
                             " timer ticks in one step; the host skips the rest",
                         {TraceField::text("text", "tick flood")});
            break;
        }
        timer(*id);
    }
    --nested_;
    // The clock moves on to the target even if no tick fell exactly on it or the panel is gone; an
    // earlier target leaves it where it is.
    if (time > host_.state().now()) {
        host_.state().setNow(time);
    }
}

// A shown layout takes precedence over control ids that were merely asked for.
std::optional<std::string> Session::shownPanel() const {
    const HostState& state = host_.state();
    if (!state.layouts().empty()) {
        return state.layouts().front().first;
    }
    if (!state.askedPatterns().empty()) {
        return state.askedPatterns().front().first;
    }
    return std::nullopt;
}

std::optional<ListControl> Session::shownList() const {
    const std::optional<std::string> panel = shownPanel();
    return panel ? host_.state().facility().listOn(*panel) : std::nullopt;
}

// Does nothing the second time, so the destructor and a close request can both lead here.
void Session::destroy() {
    if (!alive()) {
        return;
    }
    // Blocks the panel handed out go back while it can still free them.
    while (!held_.empty()) {
        HeldBlock held = std::move(held_.front());
        // Removed before the release call, so held_ does not list a block that the panel may
        // already have freed.
        held_.erase(held_.begin());
        handBackBlock(std::move(held));
    }
    beginEvent();
    trace_.write(TraceKind::host, "destroy the panel", {TraceField::text("event", "destroy")});
    host_.beginTeardown();
    vorn_client_callback* panel = panel_;
    // Cleared before the delete, so alive() is already false while the destructor runs and no
    // event can reach a half-destroyed panel.
    panel_ = nullptr;
    try {
        delete panel;
    } catch (...) {
        host_.violation("an exception left the panel's destructor");
    }
    // The destructor counts as a call of its own: its replies are settled before endTeardown()
    // closes the host's books.
    host_.settle();
    host_.endTeardown();
}

}  // namespace vorn::panelhost
