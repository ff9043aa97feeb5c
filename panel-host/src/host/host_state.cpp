/*
 * Holds the changing state of the simulated facility (controls, crosspoints, registrations,
 * timers, shown layouts) and carries out the panel's commands on it. carryOut() finds the handler
 * of a command and returns its reply, or nullopt where there is none; what a person should know
 * goes to note_. Routes and polls do not call the panel: they queue revertives in pending_.
 * Handlers index their arguments without counting the required ones, so a command must have been
 * checked against its form before it gets here.
 */
#include "host/host_state.h"

#include <algorithm>

#include "kit/shown_text.h"

namespace vorn::panelhost {

using kit::quotedShown;

// Two properties give "a=1,b=2". Each one adds at least its '=', so an empty text means that none
// has been written yet.
std::string joinedProperties(const std::vector<std::pair<std::string, std::string>>& properties) {
    std::string text;
    for (const auto& property : properties) {
        if (!text.empty()) {
            text += ',';
        }
        text += property.first + "=" + property.second;
    }
    return text;
}

// routers_ is a copy, since the panel's routes change crosspoints while the facility stays as
// declared.
HostState::HostState(const Facility& facility, Note note)
    : facility_(facility), note_(std::move(note)), routers_(facility.routers) {
    for (const Control& control : facility.controls) {
        // The size before the push is the index the control is about to get. The map holds
        // indices, not pointers, because putText() may add controls later.
        controlIndex_[ControlName{control.panel, control.id}] = controls_.size();
        controls_.push_back(ControlState::declaredBy(control));
    }
}

// Commands are matched by address, not by name: the argument must be one of the constants in the
// table itself, and a copy of one would not be found. A command that is not in the table falls
// through to close(), which changes nothing and has no reply, so a new command needs its row here.
HostState::Handler HostState::handlerOf(const HostCommand& command) {
    static const std::pair<const HostCommand*, Handler> kHandlers[] = {
        {&kLookupInstance, &HostState::lookUpInstance},
        {&kControlList, &HostState::listControls},
        {&kPanelShow, &HostState::showLayout},
        {&kRouteCrosspoint, &HostState::routeCrosspoint},
        {&kRouterName, &HostState::readName},
        {&kRouterPoll, &HostState::pollRouter},
        {&kRouterRegister, &HostState::registerRange},
        {&kRouterUnregister, &HostState::unregister},
        {&kTextGet, &HostState::getText},
        {&kTextPut, &HostState::putText},
        {&kTimer, &HostState::setTimer},
        {&kClose, &HostState::close},
    };
    for (const auto& [known, handler] : kHandlers) {
        if (known == &command) {
            return handler;
        }
    }
    return &HostState::close;
}

std::optional<std::string> HostState::carryOut(const kit::SentCommand& command) {
    return (this->*handlerOf(*command.command))(command.arguments);
}

// The pointer is into controls_: do not keep it past a putText(), which may add a control.
const ControlState* HostState::findControl(const std::string& panel, const std::string& id) const {
    const auto found = controlIndex_.find(ControlName{panel, id});
    return found == controlIndex_.end() ? nullptr : &controls_[found->second];
}

// Gives nullopt for a missing control and for a missing property alike; getText() looks up the
// control first so that it can note which it was.
std::optional<std::string> HostState::property(const std::string& panel, const std::string& id,
                                               const std::string& name) const {
    const ControlState* control = findControl(panel, id);
    if (control != nullptr) {
        for (const auto& known : control->properties) {
            if (known.first == name) {
                return known.second;
            }
        }
    }
    return std::nullopt;
}

ControlState* HostState::controlFor(const std::string& panel, const std::string& id) {
    const auto found = controlIndex_.find(ControlName{panel, id});
    return found == controlIndex_.end() ? nullptr : &controls_[found->second];
}

// A source without a name goes by its number: source 12 reads "12".
std::string HostState::sourceName(const Router& router, std::int32_t source) const {
    const auto found = router.sourceNames.find(source);
    return found == router.sourceNames.end() ? std::to_string(source) : found->second;
}

// Both ends of a range belong to it: 1-8 covers 1 and 8. Ranges may overlap, as one match is
// enough.
bool HostState::registered(std::int32_t device, std::int32_t index) const {
    const auto found = registrations_.find(device);
    if (found == registrations_.end()) {
        return false;
    }
    for (const IndexRange& range : found->second) {
        if (index >= range.from && index <= range.to) {
            return true;
        }
    }
    return false;
}

// Ranges appear in the order they were registered, such as "1-8,20-24"; a device with none gives
// an empty string.
std::string HostState::registrations(std::int32_t device) const {
    std::string ranges;
    if (const auto found = registrations_.find(device); found != registrations_.end()) {
        for (const IndexRange& range : found->second) {
            if (!ranges.empty()) {
                ranges += ',';
            }
            ranges += std::to_string(range.from) + "-" + std::to_string(range.to);
        }
    }
    return ranges;
}

// SD 'instance': the instance's device number, and its second value.
std::optional<std::string> HostState::lookUpInstance(const Arguments& args) {
    // The first instance with the name wins. Device 3 with a second value of 2 replies "3 2", and
    // without one just "3".
    for (const Instance& instance : facility_.instances) {
        if (instance.name == args[0].text) {
            std::string reply = std::to_string(instance.device);
            if (instance.second) {
                reply += " " + std::to_string(*instance.second);
            }
            return reply;
        }
    }
    note_("no instance " + quotedShown(args[0].text) + " in the facility");
    return std::nullopt;
}

// XI 'panel' 'pattern': the ids of the panel's controls that begin with the
// pattern, comma-separated.
std::optional<std::string> HostState::listControls(const Arguments& args) {
    const AskedPattern asked{args[0].text, args[1].text};
    // Each pair of panel and pattern is remembered once, in the order first asked, even if no
    // control matches it.
    if (std::find(askedPatterns_.begin(), askedPatterns_.end(), asked) == askedPatterns_.end()) {
        askedPatterns_.push_back(asked);
    }
    std::string reply;
    // compare() looks at no more of the id than the pattern's length, so an id shorter than the
    // pattern simply does not match, and an empty pattern matches every control of the panel. With
    // no match the reply is an empty string, not nullopt.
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

// PS 'panel' 'layout' ['extra']: the panel shows the layout.
std::optional<std::string> HostState::showLayout(const Arguments& args) {
    std::string layout = args[1].text;
    if (args.size() == 3) {
        layout += " (" + args[2].text + ")";
    }
    // A panel has one entry, overwritten in place, so layouts_ keeps the order in which panels
    // first showed something. The reply is empty but present, unlike the nullopt of commands that
    // have none.
    for (ShownLayout& shown : layouts_) {
        if (shown.panel == args[0].text) {
            shown.layout = std::move(layout);
            return std::string();
        }
    }
    layouts_.push_back(ShownLayout{args[0].text, std::move(layout)});
    return std::string();
}

// RC device source destination ',extra' flag: the crosspoint changes, and a
// registered destination gets a revertive with the source's name.
std::optional<std::string> HostState::routeCrosspoint(const Arguments& args) {
    if (!route(args[0].number, args[1].number, args[2].number)) {
        note_("no router " + args[0].text + " in the facility; nothing routed");
    }
    return std::nullopt;
}

// Returns false, with nothing changed, if there is no such router. The crosspoint is set whether
// or not the destination is registered; registration decides only on the revertive. That is queued
// even when the source is the one already routed, and its name is looked up now, not on delivery.
bool HostState::route(std::int32_t device, std::int32_t source, std::int32_t destination) {
    const auto found = routers_.find(device);
    if (found == routers_.end()) {
        return false;
    }
    found->second.crosspoints[destination] = source;
    if (registered(device, destination)) {
        pending_.push_back(
            PendingRevertive{device, destination, sourceName(found->second, source)});
    }
    return true;
}

// RN device table index: the entry of the name table.
std::optional<std::string> HostState::readName(const Arguments& args) {
    const auto found = facility_.names.find({args[0].number, args[1].number, args[2].number});
    if (found == facility_.names.end()) {
        note_("no entry " + args[2].text + " in name table " + args[1].text + " of device " +
              args[0].text);
        return std::nullopt;
    }
    return found->second;
}

// RP device from to: a revertive for each crosspoint in the range.
std::optional<std::string> HostState::pollRouter(const Arguments& args) {
    const auto found = routers_.find(args[0].number);
    if (found == routers_.end()) {
        note_("no router " + args[0].text + " in the facility; nothing to report");
        return std::nullopt;
    }
    const Router& router = found->second;
    // Crosspoints are sorted by destination, and both ends count: with crosspoints at 1, 4 and 9,
    // a poll of 2 to 8 reports only 4. A range whose end is below its start reports nothing.
    // Registrations play no part in a poll.
    for (auto it = router.crosspoints.lower_bound(args[1].number);
         it != router.crosspoints.end() && it->first <= args[2].number; ++it) {
        pending_.push_back(
            PendingRevertive{router.device, it->first, sourceName(router, it->second)});
    }
    return std::nullopt;
}

// RR device from to ['ADD']: without ADD the range replaces the device's
// earlier registrations.
std::optional<std::string> HostState::registerRange(const Arguments& args) {
    // The lookup creates an empty list for a new device, so a first registration works with or
    // without ADD. After 1-8, a registration of 20-24 leaves both with ADD and only 20-24 without.
    auto& ranges = registrations_[args[0].number];
    if (args.size() < 4 || args[3].text != "ADD") {
        ranges.clear();
    }
    ranges.push_back(IndexRange{args[1].number, args[2].number});
    return std::nullopt;
}

// RU device: its registrations are dropped.
std::optional<std::string> HostState::unregister(const Arguments& args) {
    registrations_.erase(args[0].number);
    return std::nullopt;
}

// TG 'panel' 'control' 'property': "property=value", or every property for "all".
std::optional<std::string> HostState::getText(const Arguments& args) {
    const ControlState* control = findControl(args[0].text, args[1].text);
    if (control == nullptr) {
        note_("no control " + quotedShown(args[1].text) + " on panel " + quotedShown(args[0].text));
        return std::nullopt;
    }
    // Tested before the lookup, so "all" is never taken as the name of a single property.
    if (args[2].text == "all") {
        return joinedProperties(control->properties);
    }
    if (const auto value = property(args[0].text, args[1].text, args[2].text)) {
        return args[2].text + "=" + *value;
    }
    note_("control " + quotedShown(args[1].text) + " has no property " + quotedShown(args[2].text));
    return std::nullopt;
}

// TP 'property=value' 'panel' 'control': a control the facility lacks is
// kept from here on.
std::optional<std::string> HostState::putText(const Arguments& args) {
    const std::string& assignment = args[0].text;
    const std::size_t equals = assignment.find('=');
    // The name must not be empty, but the value may be. The split is at the first '=', so "a=b=c"
    // sets a to "b=c".
    if (equals == std::string::npos || equals == 0) {
        note_("TP " + quotedShown(assignment) + " is not PROPERTY=VALUE; nothing set");
        return std::nullopt;
    }
    ControlState* control = controlFor(args[1].text, args[2].text);
    if (control == nullptr) {
        note_("control " + quotedShown(args[2].text) + " of panel " + quotedShown(args[1].text) +
              " is not in the facility; the host keeps it from here on");
        controlIndex_[ControlName{args[1].text, args[2].text}] = controls_.size();
        controls_.push_back(ControlState::setByPanel(args[1].text, args[2].text));
        // Taken only after the push, which may move the controls already there.
        control = &controls_.back();
    }
    const std::string name = assignment.substr(0, equals);
    std::string value = assignment.substr(equals + 1);
    // A known property is changed in place and a new one goes to the end, so that "all" lists them
    // in a steady order.
    for (auto& known : control->properties) {
        if (known.first == name) {
            known.second = std::move(value);
            return std::nullopt;
        }
    }
    control->properties.emplace_back(name, std::move(value));
    return std::nullopt;
}

// ET id duration: the timer ticks every duration ms from now; ET id stops it.
std::optional<std::string> HostState::setTimer(const Arguments& args) {
    const std::int32_t id = args[0].number;
    // Only a positive duration starts a timer, which keeps each period above zero;
    // skipTicksThrough() divides by it. Starting a running timer again replaces it and counts from
    // now: at 1000 ms a duration of 250 makes the next tick due at 1250. timersStarted_ counts
    // such restarts too.
    if (args.size() == 2 && args[1].number > 0) {
        timers_[id] = RunningTimer{args[1].number, now_ + args[1].number};
        ++timersStarted_;
        return std::nullopt;
    }
    if (args.size() == 2) {
        note_("ET with a duration of " + args[1].text + " stops timer " + args[0].text);
    }
    timers_.erase(id);
    return std::nullopt;
}

// AS: the panel closes; what that means for the contract is the host's.
std::optional<std::string> HostState::close(const Arguments&) {
    return std::nullopt;
}

// Takes one tick, the earliest due by `until`, moves the clock to it and returns the timer's id.
// Of timers due at the same time, the first in the map's order goes first. Call it again for the
// next tick; nullopt means that none is left by then, and the clock is not moved on to `until`.
std::optional<std::int32_t> HostState::nextTick(std::int64_t until) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due <= until &&
            (next == timers_.end() || it->second.due < next->second.due)) {
            next = it;
        }
    }
    if (next == timers_.end()) {
        return std::nullopt;
    }
    // The max keeps the clock from going back when the tick was due before now.
    now_ = std::max(now_, next->second.due);
    // Counted from the due time, not from the clock, so ticks keep their spacing: due 1250 with
    // period 250 becomes 1500.
    next->second.due += next->second.period;
    return next->first;
}

// Passes over the ticks due by `until`, of one timer or, without an id, of all, and returns how
// many there were; the clock stays where it is.
std::uint64_t HostState::skipTicksThrough(std::int64_t until, std::optional<std::int32_t> id) {
    std::uint64_t skipped = 0;
    for (auto& entry : timers_) {
        RunningTimer& timer = entry.second;
        if (timer.due <= until && (!id || entry.first == *id)) {
            // For due 1250, period 250 and until 2000 this is 750 / 250 + 1 = 4 ticks (1250, 1500,
            // 1750, 2000), and the next is due at 2250, past `until`.
            const std::int64_t due = (until - timer.due) / timer.period + 1;
            skipped += static_cast<std::uint64_t>(due);
            timer.due += due * timer.period;
        }
    }
    return skipped;
}

// The earliest due time, which may lie behind the clock; nullopt if no timer runs.
std::optional<std::int64_t> HostState::nextTickTime() const {
    std::optional<std::int64_t> next;
    for (const auto& timer : timers_) {
        if (!next || timer.second.due < *next) {
            next = timer.second.due;
        }
    }
    return next;
}

// Drops what belonged to the panel itself. Controls, crosspoints, shown layouts and the clock are
// left as they are.
void HostState::dropPanel() {
    timers_.clear();
    pending_.clear();
    registrations_.clear();
}

}  // namespace vorn::panelhost
