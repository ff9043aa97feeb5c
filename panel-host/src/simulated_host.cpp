/*
 * Plays the host towards a panel: it answers command texts from a facility's data, keeps the state
 * they change and reports broken protocol rules as violations. A command enters through call(), is
 * parsed by answer() and applied by carryOut(); a reply leaves as a separate block listed in
 * outstanding_. handBack() moves a returned block to backlog_, and settle(), due after each call
 * into the panel, reports those still owed. Revertives and ticks are not sent from here: RC and RP
 * fill pending_, and nextTick() names the timer that is due. Teardown is bracketed by
 * beginTeardown() and endTeardown().
 */
#include "simulated_host.h"

#include <cstdio>
#include <cstring>

namespace vorn::host {

namespace {

// How many replies that came back (or expired) stay alive, so that a
// hand-back of one of them is recognised as a second hand-back.
constexpr std::size_t kBacklog = 512;

// Prints the address without reading what it points to, so it also works for pointers the host
// does not know. The form of %p is up to the C library.
std::string pointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Commands whose reply a panel never reads.
bool repliesIgnored(const std::string& command) {
    // AS stands alone, so the whole text is compared; the prefixes below include the space that
    // separates the name from its arguments.
    if (command == "AS") {
        return true;
    }
    static const char* const kIgnored[] = {"RC ", "RP ", "RR ", "RU ", "TP ", "ET "};
    for (const char* prefix : kIgnored) {
        if (command.compare(0, 3, prefix) == 0) {
            return true;
        }
    }
    return false;
}

// Gives "a=1,b=2" for two properties and an empty text for none. Commas or equals signs inside a
// value are not escaped.
std::string joined(const std::vector<std::pair<std::string, std::string>>& properties) {
    std::string text;
    for (const auto& property : properties) {
        if (!text.empty()) {
            text += ',';
        }
        text += property.first + "=" + property.second;
    }
    return text;
}

}  // namespace

// Copies the routers and controls into working state that commands may change. controlIndex_ holds
// positions in controls_, not pointers, so it stays right when the vector grows. If the facility
// lists the same panel and id twice, the index leads to the later one.
SimulatedHost::SimulatedHost(const Facility& facility, Trace& trace)
    : facility_(facility), trace_(trace), routers_(facility.routers) {
    for (const Control& control : facility.controls) {
        controlIndex_[{control.panel, control.id}] = controls_.size();
        controls_.push_back(ControlState{control.panel, control.id, control.properties, true});
    }
}

SimulatedHost::~SimulatedHost() = default;

// Records and traces the breach but stops nothing; the caller decides how to go on.
void SimulatedHost::violation(const std::string& what) {
    violations_.push_back(what);
    trace_.write(TraceKind::violation, what, {TraceField::text("text", what)});
}

// For things worth telling that break no rule; unlike a violation it is only traced, not
// collected.
void SimulatedHost::note(const std::string& what) {
    trace_.write(TraceKind::note, what, {TraceField::text("text", what)});
}

void SimulatedHost::reserved() {
    violation("the panel called the first operation of the host object, which it never calls");
}

// The panel's single entry point, for commands and hand-backs alike. A returned pointer stays the
// host's property; the panel gives it back with the RELEASE code if the command's rule asks for
// that.
const char* SimulatedHost::call(const char* text, int code) {
    // Tested before anything reads the text, because a hand-back may bring null or a foreign
    // pointer, which handBack() sorts out by address.
    if (code == RELEASE) {
        handBack(text);
        return nullptr;
    }
    if (code != COMMAND) {
        const std::string shownText = briefQuoted(text);
        violation("call with code " + std::to_string(code) + " (text " + shownText +
                  "); only 0 (command) and 5 (hand-back) are allowed");
        return nullptr;
    }
    if (text == nullptr) {
        violation("a command with a null text");
        return nullptr;
    }
    // Counted, listed and shown to the observer before the check for AS, so a command sent too
    // late still appears in the records although it is not carried out.
    const std::string command(text);
    ++commandCount_;
    sinceMark_.push_back(command);
    if (observer_) {
        observer_(command);
    }
    trace_.write(TraceKind::command, shown(command), {TraceField::text("text", command)});
    if (closed_) {
        violation("command " + briefQuoted(command) + " after AS; AS must be the panel's last");
        trace_.write(TraceKind::reply, "null", {TraceField::textOrNull("text", nullptr)});
        return nullptr;
    }
    std::optional<std::string> reply = answer(command);
    // Runs before the reply is traced and copied into its block, so the trace and the panel get
    // the reply as it stands after the hook.
    if (replyHook_) {
        replyHook_(command, reply);
    }
    const HandBack rule = handBackOf(command);
    // A null reply to a command whose reply the panel ignores says nothing
    // to a person; the JSON trace keeps it.
    if (reply || rule != HandBack::never || !repliesIgnored(command) ||
        trace_.style() == TraceStyle::json) {
        trace_.write(
            TraceKind::reply, reply ? quotedShown(*reply) : std::string("null"),
            {reply ? TraceField::text("text", *reply) : TraceField::textOrNull("text", nullptr)});
    }
    if (!reply) {
        // A null reply has no block to track, so the debt is noted under the command's text until
        // a null hand-back or settle() clears it.
        if (rule == HandBack::always) {
            pendingNullHandBacks_.push_back(command);
        }
        return nullptr;
    }
    // Each reply is a block of its own, so every hand-back names one reply.
    HandedOut entry;
    // One byte more than the text, for the terminator: "abc" takes 4. An empty reply still gets a
    // 1-byte block, which keeps it distinct from a null reply.
    entry.text.reset(new char[reply->size() + 1]);
    std::memcpy(entry.text.get(), reply->c_str(), reply->size() + 1);
    entry.command = command;
    entry.rule = rule;
    // Read before the entry is moved, which would leave entry.text empty. The block itself does
    // not move, so this address stays good as the entry passes from list to list.
    const char* handedOut = entry.text.get();
    outstanding_.push_back(std::move(entry));
    return handedOut;
}

// Identifies a reply by address, first among those of the current call, then among older ones.
// Each wrong hand-back is reported with the most specific reason that can be told, and the text is
// read only once its address is known.
void SimulatedHost::handBack(const char* text) {
    if (text == nullptr) {
        trace_.write(TraceKind::release, "null", {TraceField::textOrNull("text", nullptr)});
        if (closed_) {
            violation("a hand-back after AS");
        }
        // Null hand-backs cannot be told apart, so each one settles the oldest null reply still
        // owed.
        if (pendingNullHandBacks_.empty()) {
            violation("a null reply was handed back, but no name query (RN) got one in this call");
        } else {
            pendingNullHandBacks_.erase(pendingNullHandBacks_.begin());
        }
        return;
    }
    for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
        // Addresses are compared, not contents, since two commands may well get the same text as
        // their reply.
        if (it->text.get() != text) {
            continue;
        }
        trace_.write(TraceKind::release, quotedShown(text), {TraceField::text("text", text)});
        if (closed_) {
            violation("a hand-back after AS");
        }
        // The breach is reported, but the entry is retired as handed back all the same, so
        // settle() does not treat it again and a repeat is reported as a second hand-back.
        if (it->rule == HandBack::never) {
            violation("the reply to " + briefQuoted(it->command) + " was handed back; replies to " +
                      it->command.substr(0, 2) + " are never handed back");
        }
        // Moved out before the erase, which would otherwise free the block.
        HandedOut entry = std::move(*it);
        outstanding_.erase(it);
        entry.handedBack = true;
        retire(std::move(entry));
        return;
    }
    // The reply is from an earlier call or has been returned before. The order of the tests
    // matters: a second return is named as such whatever the rule, and only a reply that was due
    // back can be called late.
    for (HandedOut& old : backlog_) {
        if (old.text.get() != text) {
            continue;
        }
        trace_.write(TraceKind::release, quotedShown(text), {TraceField::text("text", text)});
        if (old.handedBack) {
            violation("the reply to " + briefQuoted(old.command) + " was handed back twice");
        } else if (old.rule == HandBack::never) {
            violation("the reply to " + briefQuoted(old.command) + " was handed back; replies to " +
                      old.command.substr(0, 2) + " are never handed back");
        } else {
            violation("the reply to " + briefQuoted(old.command) +
                      " was handed back after the call in which the host gave it had ended");
        }
        // A late first return counts as a return, so the next one is reported as the second.
        old.handedBack = true;
        return;
    }
    // Not a text of this host: it is not read.
    const std::string what = "a text at " + pointerText(text) + " that the host never handed out";
    trace_.write(TraceKind::release, "(" + what + ")",
                 {TraceField::text("pointer", pointerText(text))});
    violation(what + " was handed back");
}

// Keeping the block alive also keeps its address from being given to a new reply, which would make
// an old pointer look current. Number 513 pushes out and frees the oldest.
void SimulatedHost::retire(HandedOut entry) {
    backlog_.push_back(std::move(entry));
    if (backlog_.size() > kBacklog) {
        backlog_.pop_front();
    }
}

// Ends the accounts of one call into the panel. Replies that were due back are reported, those
// under the never rule pass silently, and both kinds go to the backlog so that a later hand-back
// can still be recognised.
void SimulatedHost::settle() {
    std::vector<HandedOut> outstanding = std::move(outstanding_);
    // A moved-from vector need not be empty by the standard, so it is cleared explicitly before
    // the next call uses it.
    outstanding_.clear();
    for (HandedOut& entry : outstanding) {
        if (entry.rule != HandBack::never) {
            violation("the reply to " + briefQuoted(entry.command) +
                      " was not handed back by the end of the call");
        }
        retire(std::move(entry));
    }
    for (const std::string& command : pendingNullHandBacks_) {
        violation("the null reply to " + briefQuoted(command) +
                  " was not handed back by the end of the call");
    }
    // Without this, a null hand-back in a later call would be set against a debt from this one.
    pendingNullHandBacks_.clear();
}

// From here on an AS is the panel's proper farewell and no longer a request to be closed.
void SimulatedHost::beginTeardown() {
    inTeardown_ = true;
}

// Call it after the panel's destructor has run. An AS sent earlier, from a callback, satisfies the
// check too, since closed_ is then already set.
void SimulatedHost::endTeardown() {
    inTeardown_ = false;
    if (!closed_) {
        violation("the panel sent no AS at teardown");
    }
    // Set even if AS was missing, so that any command still to come is reported and not carried
    // out.
    closed_ = true;
    timers_.clear();
    pending_.clear();
    registrations_.clear();
}

// Picks the earliest tick due by `until`, sets the clock to it and schedules that timer's next
// one. With timer 1 every 100 ms and timer 2 every 250 ms, both started at 0, repeated calls up to
// 250 give 1 at 100, 1 at 200, 2 at 250 and then nothing. The caller delivers the tick.
std::optional<std::int32_t> SimulatedHost::nextTick(std::int64_t until) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        // The strict comparison leaves a tie to the timer that comes first in timers_.
        if (it->second.second <= until &&
            (next == timers_.end() || it->second.second < next->second.second)) {
            next = it;
        }
    }
    if (next == timers_.end()) {
        return std::nullopt;
    }
    now_ = next->second.second;
    // Counted from the due time and not from the target, so periods do not drift. This ends for a
    // caller that loops because ET stores only periods above 0.
    next->second.second += next->second.first;
    return next->first;
}

// Looks without changing anything: neither the clock nor a timer moves, unlike in nextTick().
std::optional<std::int64_t> SimulatedHost::nextTickTime() const {
    std::optional<std::int64_t> next;
    for (const auto& timer : timers_) {
        if (!next || timer.second.second < *next) {
            next = timer.second.second;
        }
    }
    return next;
}

// A text that does not parse is kept in unread_ and noted, not treated as a violation; the panel
// sees a null reply, as it does for a lookup that finds nothing.
std::optional<std::string> SimulatedHost::answer(const std::string& text) {
    std::string error;
    bool unknown = false;
    const std::optional<HostCommand> command = parseCommand(text, error, unknown);
    if (!command) {
        unread_.push_back(text);
        note((unknown ? "unknown command " : "malformed command ") + briefQuoted(text) + ": " +
             error);
        return std::nullopt;
    }
    return carryOut(*command);
}

// Null if neither the facility nor an earlier TP named the control. The pointer leads into
// controls_ and goes stale once a control is added.
SimulatedHost::ControlState* SimulatedHost::findControl(const std::string& panel,
                                                        const std::string& id) {
    const auto found = controlIndex_.find({panel, id});
    return found == controlIndex_.end() ? nullptr : &controls_[found->second];
}

// A source without a name is given as its number, so source 7 becomes "7".
std::string SimulatedHost::sourceName(const Router& router, std::int32_t source) const {
    const auto found = router.sourceNames.find(source);
    return found == router.sourceNames.end() ? std::to_string(source) : found->second;
}

// Both ends of a range count as inside. Overlapping ranges still give a single yes, so a route
// queues one revertive however many ranges cover it.
bool SimulatedHost::registered(std::int32_t device, std::int32_t index) const {
    const auto found = registrations_.find(device);
    if (found == registrations_.end()) {
        return false;
    }
    for (const auto& range : found->second) {
        if (index >= range.first && index <= range.second) {
            return true;
        }
    }
    return false;
}

// Reads its arguments by position without checking their count, so it relies on parseCommand() to
// let through only commands that have them. A name that no branch matches ends up at AS and closes
// the panel: a new command needs its own branch before that point.
std::optional<std::string> SimulatedHost::carryOut(const HostCommand& command) {
    const std::vector<CommandArgument>& args = command.arguments;
    const std::string& name = command.name;
    if (name == "SD") {
        // The first instance with the name wins. Device 12 with a second number 3 gives "12 3",
        // without one just "12".
        for (const Instance& instance : facility_.instances) {
            if (instance.name == args[0].text) {
                std::string reply = std::to_string(instance.device);
                if (instance.second) {
                    reply += " " + std::to_string(*instance.second);
                }
                return reply;
            }
        }
        note("no instance " + quotedShown(args[0].text) + " in the facility");
        return std::nullopt;
    }
    if (name == "RN") {
        // The three numbers are device, table and entry. A gap in the table gives a null reply,
        // not an empty text.
        const auto found = facility_.names.find({args[0].number, args[1].number, args[2].number});
        if (found == facility_.names.end()) {
            note("no entry " + args[2].text + " in name table " + args[1].text + " of device " +
                 args[0].text);
            return std::nullopt;
        }
        return found->second;
    }
    if (name == "XI") {
        std::string reply;
        // Selects by the start of the id: with "btn1", "lst1" and "btn2" on the panel, "btn" gives
        // "btn1,btn2". An empty prefix matches every control of the panel, including those added
        // by TP. No match gives an empty text, not a null reply.
        for (const ControlState& control : controls_) {
            if (control.panel == args[0].text &&
                control.id.compare(0, args[1].text.size(), args[1].text) == 0) {
                if (!reply.empty()) {
                    reply += ',';
                }
                reply += control.id;
            }
        }
        return reply;
    }
    if (name == "TG") {
        const ControlState* control = findControl(args[0].text, args[1].text);
        if (control == nullptr) {
            note("no control " + quotedShown(args[1].text) + " on panel " +
                 quotedShown(args[0].text));
            return std::nullopt;
        }
        // The word "all" is taken before the properties are searched, so a property of that name
        // cannot be asked for singly.
        if (args[2].text == "all") {
            return joined(control->properties);
        }
        for (const auto& property : control->properties) {
            if (property.first == args[2].text) {
                return property.first + "=" + property.second;
            }
        }
        note("control " + quotedShown(args[1].text) + " has no property " +
             quotedShown(args[2].text));
        return std::nullopt;
    }
    if (name == "PS") {
        std::string layout = args[1].text;
        // The third argument is optional and is shown in brackets after the layout. A later PS for
        // the same panel replaces the text.
        if (args.size() == 3) {
            layout += " (" + args[2].text + ")";
        }
        layouts_[args[0].text] = layout;
        return std::string();
    }
    if (name == "TP") {
        const std::string& assignment = args[0].text;
        // Only the first equals sign splits, so "a=b=c" sets a to "b=c" and "a=" sets it to an
        // empty value. Without a name before the sign nothing changes.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) {
            note("TP " + quotedShown(assignment) + " is not PROPERTY=VALUE; nothing set");
            return std::nullopt;
        }
        ControlState* control = findControl(args[1].text, args[2].text);
        if (control == nullptr) {
            note("control " + quotedShown(args[2].text) + " of panel " + quotedShown(args[1].text) +
                 " is not in the facility; the host keeps it from here on");
            // The size before the push is the position the new control will get, so the index has
            // to be set first.
            controlIndex_[{args[1].text, args[2].text}] = controls_.size();
            controls_.push_back(ControlState{args[1].text, args[2].text, {}, false});
            // Taken after the push, which may have moved the whole vector.
            control = &controls_.back();
        }
        const std::string property = assignment.substr(0, equals);
        std::string value = assignment.substr(equals + 1);
        for (auto& known : control->properties) {
            if (known.first == property) {
                known.second = std::move(value);
                return std::nullopt;
            }
        }
        control->properties.emplace_back(property, std::move(value));
        return std::nullopt;
    }
    if (name == "RC") {
        const auto found = routers_.find(args[0].number);
        if (found == routers_.end()) {
            note("no router " + args[0].text + " in the facility; nothing routed");
            return std::nullopt;
        }
        // The arguments are router, source, destination: 5, 7, 3 makes source 7 feed destination 3
        // of router 5. Crosspoints are keyed by destination, so the new source replaces the old
        // one.
        found->second.crosspoints[args[2].number] = args[1].number;
        // The revertive is only queued, because the panel is still inside its own call. It is
        // queued even if the route did not change.
        if (registered(args[0].number, args[2].number)) {
            pending_.push_back(PendingRevertive{args[0].number, args[2].number,
                                                sourceName(found->second, args[1].number)});
        }
        return std::nullopt;
    }
    if (name == "RP") {
        const auto found = routers_.find(args[0].number);
        if (found == routers_.end()) {
            note("no router " + args[0].text + " in the facility; nothing to report");
            return std::nullopt;
        }
        const Router& router = found->second;
        // Reports the crosspoints that exist between both ends, in rising order and whether
        // registered or not. With destinations 1, 2, 5 and 9, a range of 2 to 5 queues 2 and 5.
        for (auto it = router.crosspoints.lower_bound(args[1].number);
             it != router.crosspoints.end() && it->first <= args[2].number; ++it) {
            pending_.push_back(
                PendingRevertive{router.device, it->first, sourceName(router, it->second)});
        }
        return std::nullopt;
    }
    if (name == "RR") {
        // Creates the device's list if needed; the device need not be a router of the facility.
        auto& ranges = registrations_[args[0].number];
        // Without ADD the range replaces the device's earlier registrations.
        if (args.size() < 4 || args[3].text != "ADD") {
            ranges.clear();
        }
        ranges.emplace_back(args[1].number, args[2].number);
        return std::nullopt;
    }
    if (name == "RU") {
        registrations_.erase(args[0].number);
        return std::nullopt;
    }
    if (name == "ET") {
        const std::int32_t id = args[0].number;
        // At clock 1000 a duration of 250 gives the first tick at 1250, then 1500. Starting a
        // running timer again replaces its period and counts from now. Without a duration, or with
        // one of 0 or less, the timer is removed.
        if (args.size() == 2 && args[1].number > 0) {
            timers_[id] = {args[1].number, now_ + args[1].number};
        } else {
            if (args.size() == 2) {
                note("ET with a duration of " + args[1].text + " stops timer " + args[0].text);
            }
            timers_.erase(id);
        }
        return std::nullopt;
    }
    // AS: the panel closes. From its destructor this is its last word; from
    // anywhere else the host destroys the panel when the current call returns.
    closed_ = true;
    // closed_ is set in both cases, so even the destructor's commands are violations once the
    // panel has asked to be closed from a callback.
    if (!inTeardown_) {
        closeRequested_ = true;
        note("the panel asked to be closed; the host destroys it when this call returns");
    }
    return std::nullopt;
}

// Writes the current state to the trace without changing it: layouts, controls, routers, timers,
// then the clock. Each entry carries a readable sentence and separate fields for the same facts.
void SimulatedHost::showState() {
    auto state = [this](const std::string& human, std::initializer_list<TraceField> fields) {
        trace_.write(TraceKind::state, human, fields);
    };
    for (const auto& layout : layouts_) {
        state("panel " + quotedShown(layout.first) + " shows " + quotedShown(layout.second),
              {TraceField::text("panel", layout.first), TraceField::text("layout", layout.second)});
    }
    for (const ControlState& control : controls_) {
        std::string human =
            "panel " + quotedShown(control.panel) + " control " + quotedShown(control.id) + ":";
        for (const auto& property : control.properties) {
            human += " " + shown(property.first) + "=" + quotedShown(property.second);
        }
        if (control.properties.empty()) {
            human += " (no properties)";
        }
        state(human,
              {TraceField::text("panel", control.panel), TraceField::text("control", control.id),
               TraceField::text("properties", joined(control.properties))});
    }
    for (const auto& entry : routers_) {
        const Router& router = entry.second;
        std::string human = "router " + std::to_string(router.device);
        if (!router.label.empty()) {
            human += " " + quotedShown(router.label);
        }
        human += ":";
        std::string crosspoints;
        for (const auto& crosspoint : router.crosspoints) {
            // Reads as destination, source and source name, for example 3<-7 "7" when source 7 has
            // no name.
            human += " " + std::to_string(crosspoint.first) + "<-" +
                     std::to_string(crosspoint.second) + " " +
                     quotedShown(sourceName(router, crosspoint.second));
            if (!crosspoints.empty()) {
                crosspoints += ',';
            }
            crosspoints +=
                std::to_string(crosspoint.first) + "=" + std::to_string(crosspoint.second);
        }
        std::string ranges;
        // Looked up with find(), since operator[] would add an empty registration. Only the ranges
        // of devices that are routers are listed.
        if (const auto found = registrations_.find(router.device); found != registrations_.end()) {
            for (const auto& range : found->second) {
                if (!ranges.empty()) {
                    ranges += ',';
                }
                ranges += std::to_string(range.first) + "-" + std::to_string(range.second);
            }
        }
        human += "; registered: " + (ranges.empty() ? std::string("none") : ranges);
        state(human, {TraceField::number("router", router.device),
                      TraceField::text("crosspoints", crosspoints),
                      TraceField::text("registered", ranges)});
    }
    for (const auto& timer : timers_) {
        state("timer " + std::to_string(timer.first) + " every " +
                  std::to_string(timer.second.first) + " ms, next tick at " +
                  std::to_string(timer.second.second) + " ms",
              {TraceField::number("timer", timer.first),
               TraceField::number("period", timer.second.first),
               TraceField::number("next", timer.second.second)});
    }
    state("clock at " + std::to_string(now_) + " ms", {TraceField::number("clock", now_)});
}

}  // namespace vorn::host
