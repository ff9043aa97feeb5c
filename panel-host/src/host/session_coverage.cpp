/*
 * Keeps a tally of how much of a facility a session has exercised. The constructor lists what can
 * be known beforehand, each item at zero: controls, lists, command forms, callback reasons and
 * parent queries. Events delivered, callback reasons and commands sent then raise the counts
 * through one lookup by kind and name, so both sides must build names with the same helpers.
 * Queries, timers and reasons outside the list join as they occur, while unknown controls and
 * command forms are ignored. The result puts what was never reached first.
 */
#include "host/session_coverage.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "kit/command_reader.h"
#include "vorn/callback_reason.h"
#include "vorn/host_command_set.h"

namespace vorn::panelhost {

namespace {

// The callback reasons, by number and name.
const std::pair<int, const char*> kReasons[] = {{REVERTIVE, "REVERTIVE"},
                                                {BUTTON, "BUTTON"},
                                                {PARENT_QUERY, "PARENT_QUERY"},
                                                {TIMER, "TIMER"},
                                                {RELEASE_TEXT, "RELEASE_TEXT"},
                                                {EVENT_6, "EVENT_6"},
                                                {EVENT_7, "EVENT_7"}};

// A reason missing from the table is named by its bare number, so 42 would become the item "42".
std::string reasonItem(int reason) {
    for (const auto& [number, name] : kReasons) {
        if (number == reason) {
            return std::to_string(number) + " " + name;
        }
    }
    return std::to_string(reason);
}

// A form of a command: its name and the forms of its first `count`
// arguments, "RR N N N T".
std::string commandForm(const HostCommand& command, std::size_t count) {
    std::string form = command.name;
    for (std::size_t at = 0; at < count; ++at) {
        form += takesText(command, at) ? " T" : " N";
    }
    return form;
}

std::string controlItem(const std::string& panel, const std::string& id) {
    return panel + " " + id;
}

// The timer a command starts: the id of an "ET" with a period.
std::optional<std::int32_t> startedTimer(const kit::SentCommand& sent) {
    // The command is recognised by its address, not its name. With fewer than two arguments there
    // is no period, so no timer is reported as started.
    if (sent.command != &kTimer || sent.arguments.size() < 2) {
        return std::nullopt;
    }
    return sent.arguments[0].number;
}

// Whether `control` is its panel's list (a panel has one at most).
bool isList(const Facility& facility, const Control& control) {
    const std::optional<ListControl> list = facility.listOn(control.panel);
    return list && list->id == control.id;
}

}  // namespace

SessionCoverage::SessionCoverage(const Facility& facility) {
    for (const Control& control : facility.controls) {
        // A list found among the controls is filed as a list only. Filed as a control it would
        // stay at zero, since button() looks for a list first and returns.
        add(isList(facility, control) ? CoverageKind::list : CoverageKind::control,
            controlItem(control.panel, control.id));
    }
    for (const ListControl& list : facility.lists) {
        // A list already added from the controls is dropped here as a duplicate; this adds those
        // that are not among them.
        add(CoverageKind::list, controlItem(list.panel, list.id));
    }
    for (const HostCommand* command : kHostCommandSet) {
        // Each permitted number of arguments is an item of its own: a command that requires 2 and
        // takes at most 4 gives three items.
        for (std::size_t count = requiredArguments(*command); count <= mostArguments(*command);
             ++count) {
            add(CoverageKind::command, commandForm(*command, count));
        }
    }
    for (const auto& [number, name] : kReasons) {
        add(CoverageKind::reason, reasonItem(number));
    }
    for (const std::string& query : facility.queries) {
        add(CoverageKind::query, query);
    }
}

void SessionCoverage::add(CoverageKind kind, const std::string& name) {
    // The size before the push is the index of the new item. Items are never removed or reordered,
    // so stored indexes stay valid. A name already present keeps its place and count.
    if (where_.emplace(std::make_pair(kind, name), items_.size()).second) {
        items_.push_back(CoverageItem{kind, name, 0});
    }
}

// With `anyName` an unknown name is added and then counted, so it ends at 1; without it, an
// unknown name changes nothing.
void SessionCoverage::count(CoverageKind kind, const std::string& name, bool anyName) {
    if (anyName) {
        add(kind, name);
    }
    const auto found = where_.find({kind, name});
    if (found != where_.end()) {
        ++items_[found->second].count;
    }
}

void SessionCoverage::button(const event::Button& button) {
    const std::string name = controlItem(button.panel, button.id);
    if (where_.count({CoverageKind::list, name}) > 0) {
        // A press on a list that picks no entry counts nowhere, not even as a control.
        if (pickedEntry(button.command)) {
            count(CoverageKind::list, name, false);
        }
        return;
    }
    count(CoverageKind::control, name, false);
}

void SessionCoverage::delivered(const HostEvent& event) {
    std::visit(
        [this](const auto& delivered) {
            using Event = std::decay_t<decltype(delivered)>;
            if constexpr (std::is_same_v<Event, event::Button>) {
                button(delivered);
            } else if constexpr (std::is_same_v<Event, event::Query>) {
                // A query without text is counted under "null", the same item as a query whose
                // text is that word.
                count(CoverageKind::query, delivered.text ? *delivered.text : "null", true);
            } else if constexpr (std::is_same_v<Event, event::Timer>) {
                count(CoverageKind::timer, std::to_string(delivered.id), true);
            }
        },
        event);
}

void SessionCoverage::calledBack(int reason) {
    count(CoverageKind::reason, reasonItem(reason), true);
}

void SessionCoverage::sent(const std::vector<std::string>& commands) {
    for (const std::string& text : commands) {
        kit::ReadError error;
        const std::optional<kit::SentCommand> read = kit::readCommand(text, error);
        // Text that cannot be read as a command is passed over, and the rest of the batch is still
        // counted.
        if (!read) {
            continue;
        }
        count(CoverageKind::command, commandForm(*read->command, read->arguments.size()), false);
        if (const std::optional<std::int32_t> timer = startedTimer(*read)) {
            // Starting a timer only lists it, at zero; its ticks raise the count in delivered(). A
            // timer started but never ticked therefore shows as not reached.
            add(CoverageKind::timer, std::to_string(*timer));
        }
    }
}

std::vector<CoverageItem> SessionCoverage::items() const {
    std::vector<CoverageItem> ordered = items_;
    // Only zero or not zero matters here, not the size of a count: an item at 0 precedes one at 2
    // whatever their kinds. Within each group items go by kind, and the stable sort keeps the
    // order they were added in. The sort works on a copy because where_ holds indexes into items_.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CoverageItem& one, const CoverageItem& other) {
                         if ((one.count == 0) != (other.count == 0)) {
                             return one.count == 0;
                         }
                         return one.kind < other.kind;
                     });
    return ordered;
}

}  // namespace vorn::panelhost
