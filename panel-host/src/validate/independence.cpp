// The two-panels check: two panels of one library are independent. One
// panel gets a seeded sequence of random events alone, then again with a
// second panel of the library getting other events in between; its
// commands must be the same byte for byte, the second panel's start-up must
// be the first's, and neither may send to the other's host.
#include "script/script_writer.h"
#include "text/counted.h"
#include "validate/checks.h"
#include "validate/random_events.h"

namespace vorn::panelhost {

namespace {

constexpr int kEventsEach = 400;
// The second panel's events and replies come from a seed of their own.
constexpr std::uint64_t kSecondSeed = 0x3C6EF372FE94F82Bull;

struct Commands {
    std::vector<std::string> startUp;
    std::vector<std::vector<std::string>> events;
};

bool clean(const Session& session) {
    return session.host().violations().empty();
}

// The panel alone: built, its events, destroyed. It comes first in the
// check's log, and so in its replay, since what one panel leaves behind in
// shared state changes the next.
Commands runAlone(CheckContext& context, std::uint64_t seed) {
    std::unique_ptr<Session> alone = context.started(context.options.folder, "the panel alone");
    Commands commands;
    if (alone->alive()) {
        commands.startUp = alone->host().commandsSinceMark();
        context.replayLine(oddRepliesLine(seed));
        installOddReplies(*alone, seed);
        RandomEvents events(*alone, seed, false);
        // Up to the first problem, as the pair stops there too.
        for (int i = 0; i < kEventsEach && alone->alive() && clean(*alone); ++i) {
            events.next();
            commands.events.push_back(alone->host().commandsSinceMark());
        }
        alone->deliver(event::Destroy{});
    }
    context.collect(*alone, "the panel alone");
    return commands;
}

// The first place where `seen` differs from `alone`, in words; empty when
// they are the same.
std::string difference(const std::vector<std::string>& seen,
                       const std::vector<std::string>& alone) {
    for (std::size_t i = 0; i < seen.size() && i < alone.size(); ++i) {
        if (seen[i] != alone[i]) {
            return "command " + std::to_string(i + 1) + " was " + briefQuoted(seen[i]) +
                   ", where alone it was " + briefQuoted(alone[i]);
        }
    }
    if (seen.size() != alone.size()) {
        return "it sent " + counted(seen.size(), "command") + ", where alone it sent " +
               std::to_string(alone.size());
    }
    return std::string();
}

class Pair {
  public:
    Pair(CheckContext& context, Session& first, Session& second)
        : context_(context), first_(first), second_(second) {}

    // One event of the second panel, then one of the first; false once
    // there is a problem.
    bool step(RandomEvents& firstEvents, RandomEvents& secondEvents,
              const std::vector<std::string>& alone) {
        const std::uint64_t firstCommands = first_.host().commandCount();
        secondEvents.next();
        if (first_.host().commandCount() != firstCommands) {
            return fail("an event of the second panel sent commands to the host of the first");
        }
        const std::uint64_t secondCommands = second_.host().commandCount();
        firstEvents.next();
        if (second_.host().commandCount() != secondCommands) {
            return fail("an event of the first panel sent commands to the host of the second");
        }
        const std::string differs = difference(first_.host().commandsSinceMark(), alone);
        if (!differs.empty()) {
            for (const std::string& command : alone) {
                context_.replayLine(expectLine(command));
            }
            context_.replayLine(expectEndLine());
            return fail("with a second panel getting events in between, " + differs);
        }
        return clean(first_) && clean(second_);
    }

  private:
    // The check finds these once the event is delivered, so its replay
    // plays the check to where it stops.
    bool fail(const std::string& what) {
        const std::uint64_t event = first_.eventNumber();
        context_.problem(Problem::foundAfterTheEvents(
            "two panels (event " + std::to_string(event) + "): " + what, event));
        return false;
    }

    CheckContext& context_;
    Session& first_;
    Session& second_;
};

}  // namespace

void checkTwoPanels(CheckContext& context) {
    const std::uint64_t seed = context.options.seed;
    const Commands alone = runAlone(context, seed);
    // In a replay the panel of the pair is the next one `run` builds.
    if (!context.log.step(event::Rebuild{})) {
        return;
    }
    Session first(context.factory, context.facility, context.trace, context.sessionOptions());
    Session second(context.factory, context.facility, context.trace, context.secondPanelOptions());
    const event::Load load{context.options.folder};
    if (!first.deliver(load).built || !second.deliver(load).built) {
        context.problem("two panels: the factory returned no panel", context.log.current());
        return;
    }
    // The replay checks the second panel's start-up against the first's too.
    for (const std::string& command : alone.startUp) {
        context.replayLine(otherLine(expectLine(command)));
    }
    context.replayLine(otherLine(expectEndLine()));
    const std::string startUp = difference(second.host().commandsSinceMark(), alone.startUp);
    if (!startUp.empty()) {
        context.problem(Problem::foundAfterTheEvents(
            "the second panel's start-up differs from the first's: " + startUp,
            context.log.current()));
        return;
    }
    context.replayLine(oddRepliesLine(seed));
    context.replayLine(otherLine(oddRepliesLine(seed ^ kSecondSeed)));
    installOddReplies(first, seed);
    installOddReplies(second, seed ^ kSecondSeed);
    RandomEvents firstEvents(first, seed, false);
    RandomEvents secondEvents(second, seed ^ kSecondSeed, false);
    Pair pair(context, first, second);
    std::size_t events = 0;
    while (events < alone.events.size() && first.alive() && second.alive() &&
           pair.step(firstEvents, secondEvents, alone.events[events])) {
        ++events;
    }
    if (context.problems.empty()) {
        first.deliver(event::Destroy{});
        second.deliver(event::Destroy{});
    }
    context.collect(first, "the first panel");
    context.collect(second, "the second panel");
    context.summary = "a panel's commands for " + std::to_string(events) +
                      " random events were the same alone and with a second panel of the library "
                      "getting events in between";
}

}  // namespace vorn::panelhost
