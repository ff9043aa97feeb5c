/*
 * Plays random host events into a session, each drawn by weight from a table of kinds. Before a
 * draw, the knowledge of the panel is refreshed if the host has seen more layouts or patterns, and
 * kinds that have nothing to act on are left out. The chosen deliverer then draws its own details,
 * mixing known ids and numbers with odd ones. All draws come from one generator, so their number
 * and order decide what a seed plays: an added or moved draw changes every event after it. The run
 * around this replaces a panel that closed itself and stops at the first violation.
 */
#include "validate/random_events.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "validate/checks.h"
#include "vorn/callback_reason.h"

namespace vorn::panelhost {

// The shares are weights, not percentages: with every kind applying they add up to 106, and
// without a list to 86. Changing a share or the order of the rows changes what a given seed plays.
const RandomEvents::EventKind RandomEvents::kKinds[] = {
    {20, &RandomEvents::pick, &RandomEvents::hasList},
    {15, &RandomEvents::press, nullptr},
    {10, &RandomEvents::oddButton, nullptr},
    {6, &RandomEvents::alarm, &RandomEvents::hasAlarmControls},
    {15, &RandomEvents::revertive, &RandomEvents::hasRouters},
    {15, &RandomEvents::tick, nullptr},
    {5, &RandomEvents::timer, nullptr},
    {8, &RandomEvents::query, nullptr},
    {4, &RandomEvents::handBackBlock, nullptr},
    {3, &RandomEvents::rawEvent, nullptr},
    {4, &RandomEvents::unknownReason, nullptr},
    {1, &RandomEvents::rebuild, nullptr},
};

RandomEvents::RandomEvents(Session& session, std::uint64_t seed, bool rebuilds)
    : session_(session),
      random_(seed),
      rebuilds_(rebuilds),
      queries_(parentQueries(session.host().state().facility())) {
    learn();
}

void RandomEvents::learn() {
    known_ = knowledgeOf(session_);
    // The two counts are the marks by which next() sees that the host has learnt something since.
    layoutsKnown_ = session_.host().state().layouts().size();
    patternsKnown_ = session_.host().state().askedPatterns().size();
}

bool RandomEvents::hasList() const {
    return known_.list.has_value();
}

bool RandomEvents::hasRouters() const {
    return !session_.host().state().routers().empty();
}

bool RandomEvents::hasAlarmControls() const {
    return !known_.alarmControls.empty();
}

void RandomEvents::next() {
    const HostState& state = session_.host().state();
    if (state.layouts().size() != layoutsKnown_ || state.askedPatterns().size() != patternsKnown_) {
        learn();
    }
    // Only the kinds that apply now are added up. The rows without a condition keep the total
    // above 0.
    std::uint32_t total = 0;
    for (const EventKind& kind : kKinds) {
        total += kind.applies == nullptr || (this->*kind.applies)() ? kind.share : 0;
    }
    // The draw walks down the same rows that were added up. With no list but all else applying,
    // the total is 86; a draw of 18 passes press (15), leaves 3, and falls within oddButton's 10.
    // Both loops must skip the same rows, or the draw could run off the table.
    std::uint32_t draw = random_.below(total);
    for (const EventKind& kind : kKinds) {
        if (kind.applies != nullptr && !(this->*kind.applies)()) {
            continue;
        }
        if (draw < kind.share) {
            (this->*kind.deliver)();
            return;
        }
        draw -= kind.share;
    }
}

std::string RandomEvents::garbage() {
    return garbageText(random_);
}

std::string RandomEvents::oddOrGarbage() {
    return random_.chance(50) ? oddText(random_) : garbage();
}

std::int32_t RandomEvents::oddNumber() {
    // Half the numbers are edge cases, the rest 0 to 99. The bound of the draw below is the length
    // of this table and must change with it.
    static const std::int32_t kNumbers[] = {0, 1, -1, 2, 7, 250, 361, INT_MAX, INT_MIN, 65536};
    return random_.chance(50) ? kNumbers[random_.below(10)]
                              : static_cast<std::int32_t>(random_.below(100));
}

// The panel the events go to: the one the panel showed, else the first the
// facility knows, else none.
std::string RandomEvents::panel() const {
    return known_.panels.empty() ? "" : known_.panels.front();
}

// A control id the host knows, mostly; else one the panel asked for, an
// empty or unknown one, or garbage.
std::string RandomEvents::controlId() {
    if (!known_.controls.empty() && random_.chance(80)) {
        return known_.controls[random_.below(static_cast<std::uint32_t>(known_.controls.size()))]
            .id;
    }
    // With controls known, this is reached one time in five, so about 80% of the ids are known,
    // 10% come from this list and 10% are odd text. The two fixed ids keep the list from being
    // empty.
    if (random_.chance(50)) {
        std::vector<std::string> ids = {"", "Unknown"};
        ids.insert(ids.end(), known_.askedIds.begin(), known_.askedIds.end());
        return ids[random_.below(static_cast<std::uint32_t>(ids.size()))];
    }
    return oddOrGarbage();
}

// A pick in the list: an entry the facility knows, mostly, else an odd one.
void RandomEvents::pick() {
    std::string entry;
    if (!known_.entries.empty() && random_.chance(70)) {
        entry = std::to_string(
            known_.entries[random_.below(static_cast<std::uint32_t>(known_.entries.size()))]);
    } else {
        // With entries known, about 70% of picks are real, 21% are odd numbers and 9% odd text.
        entry = random_.chance(70) ? std::to_string(oddNumber()) : oddOrGarbage();
    }
    // The list is read without a test here: the table delivers a pick only while hasList() holds.
    session_.deliver(event::Button::plain(known_.list->panel, known_.list->id, pickCommand(entry)));
}

void RandomEvents::press() {
    const std::string id = controlId();
    session_.deliver(
        event::Button::plain(panel(), id, random_.chance(80) ? std::string() : oddOrGarbage()));
}

// A button event on another panel of the facility, a small panel number or
// one near the shown one, with any command.
void RandomEvents::oddButton() {
    const std::vector<std::string> panels = panelsToTry(known_);
    const std::string onPanel =
        random_.chance(80) ? panels[random_.below(static_cast<std::uint32_t>(panels.size()))]
                           : oddOrGarbage();
    // The draws go into locals first, as C++ leaves the order in which a call's arguments are
    // evaluated open, and a seed must give the same events with each compiler.
    const std::string id = controlId();
    const std::string command = oddOrGarbage();
    session_.deliver(event::Button::plain(onPanel, id, command));
}

// An alarm value on one of the controls the panel asked for as a group.
void RandomEvents::alarm() {
    static const char* const kValues[] = {"ack", "0", "1", "2", "3", "4", "5", "9", "12", ""};
    // The table's hasAlarmControls() ensures there is a control to choose from.
    const ControlName& control =
        known_
            .alarmControls[random_.below(static_cast<std::uint32_t>(known_.alarmControls.size()))];
    const std::string value =
        random_.chance(90) ? std::string(kValues[random_.below(10)]) : oddOrGarbage();
    session_.deliver(event::Button::plain(control.panel, control.id, "alarm=" + value));
}

void RandomEvents::revertive() {
    // Both numbers start out odd and are replaced where a known one is chosen. With routers and
    // crosspoints there, about 56% of revertives (70% of 80%) name a real crosspoint, 14% a real
    // device with an odd index, and 30% odd numbers for both.
    std::int32_t device = oddNumber();
    std::int32_t index = oddNumber();
    const auto& routers = session_.host().state().routers();
    if (!routers.empty() && random_.chance(70)) {
        auto router = routers.begin();
        std::advance(router, random_.below(static_cast<std::uint32_t>(routers.size())));
        device = router->first;
        const auto& crosspoints = router->second.crosspoints;
        if (!crosspoints.empty() && random_.chance(80)) {
            auto crosspoint = crosspoints.begin();
            std::advance(crosspoint, random_.below(static_cast<std::uint32_t>(crosspoints.size())));
            index = crosspoint->first;
        }
    }
    session_.deliver(event::Revertive{device, index, oddOrGarbage()});
}

void RandomEvents::tick() {
    // Moves the clock on by 0 to 399 milliseconds, so a tick in which no time passes is played
    // too.
    session_.deliver(event::Tick{random_.below(400)});
}

void RandomEvents::timer() {
    std::int32_t id = oddNumber();
    const auto& timers = session_.host().state().timers();
    if (!timers.empty() && random_.chance(50)) {
        // Half the time the first timer the host holds is used, if there is one; otherwise the id
        // is an odd number, which may match no timer.
        id = timers.begin()->first;
    }
    session_.deliver(event::Timer{id});
}

void RandomEvents::query() {
    // The text is drawn even when none is sent, so the choice of a null query does not shift the
    // draws that follow.
    const bool none = random_.chance(5);
    const std::string text =
        random_.chance(60) ? queries_[random_.below(static_cast<std::uint32_t>(queries_.size()))]
                           : oddOrGarbage();
    const bool hold = random_.chance(30);
    session_.deliver(event::Query{none ? std::nullopt : std::optional<std::string>(text), hold});
}

void RandomEvents::handBackBlock() {
    if (session_.heldBlocks() > 0) {
        session_.deliver(
            event::HandBack{random_.below(static_cast<std::uint32_t>(session_.heldBlocks()))});
    } else {
        // With no block held there is nothing to hand back, so the release reason is sent as a raw
        // callback instead.
        session_.deliver(event::RawCallback{RELEASE_TEXT, false});
    }
}

void RandomEvents::rawEvent() {
    const int reason = random_.chance(50) ? EVENT_6 : EVENT_7;
    session_.deliver(event::RawCallback{reason, random_.chance(50)});
}

void RandomEvents::unknownReason() {
    static const int kReasons[] = {0, 8, -1, 9, 100, INT_MAX, INT_MIN};
    const int reason = kReasons[random_.below(7)];
    session_.deliver(event::RawCallback{reason, random_.chance(50)});
}

void RandomEvents::rebuild() {
    if (rebuilds_) {
        session_.deliver(event::Rebuild{});
        // next() compares only counts, which a new panel could leave unchanged, so the knowledge
        // is refreshed here at once.
        learn();
    } else {
        // With rebuilds off, a tick takes this share, and the panel lives on.
        tick();
    }
}

RandomRunResult runRandomEvents(Session& session, std::uint64_t seed, std::uint64_t events,
                                bool rebuilds) {
    RandomRunResult result;
    // Installed before the first event, so that the replies to all of them are drawn from the
    // seed; kept to the end for its count.
    const std::shared_ptr<OddReplies> replies = installOddReplies(session, seed);
    RandomEvents random(session, seed, rebuilds);
    const SimulatedHost& host = session.host();
    auto clean = [&host] { return host.violations().empty(); };
    for (std::uint64_t event = 1; event <= events && clean(); ++event) {
        if (!session.alive()) {
            // The panel closed itself; the host builds a new one.
            ++result.closed;
            session.deliver(event::Rebuild{});
            random.learn();
        }
        // Still no panel after the rebuild: the run ends with a failure of its own, as the host
        // may have recorded no violation.
        if (!session.alive()) {
            result.failure = "the factory returned no panel";
            break;
        }
        random.next();
        // Set after the delivery, so an event that causes a violation is counted, and the loop's
        // condition then ends the run.
        result.events = event;
    }
    // The teardown is played only after a clean run. It can itself break the contract, so the
    // result is taken after it.
    if (clean()) {
        session.deliver(event::Destroy{});
    }
    result.passed = clean() && result.failure.empty();
    result.commands = host.commandCount();
    result.oddReplies = replies->count();
    return result;
}

}  // namespace vorn::panelhost
