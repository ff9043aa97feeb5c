// The memory check: the blocks a panel allocates, counted in this process
// (kit/panel_allocations.h), return to where they started once the panel is
// built, used and destroyed, and the same events again do not grow them.
#include "kit/panel_allocations.h"
#include "script/script_writer.h"
#include "validate/checks.h"

namespace vorn::panelhost {

namespace {

namespace allocations = kit::allocations;

// One round of the same events: the known controls and a pick, parent
// queries, a revertive for each crosspoint of the facility, and a second of
// clock.
void sameEvents(Session& session, const Facility& facility) {
    exercise(session);
    for (const std::string& text : parentQueries(facility)) {
        session.deliver(event::Query{text});
    }
    for (const auto& router : facility.routers) {
        for (const auto& crosspoint : router.second.crosspoints) {
            session.deliver(event::Revertive{router.first, crosspoint.first, "x"});
        }
    }
    session.deliver(event::Tick{1000});
}

// The panel's blocks at one moment.
struct Held {
    std::size_t blocks;
    std::size_t bytes;
};

Held heldNow() {
    return Held{allocations::liveBlocks(), allocations::liveBytes()};
}

std::string inWords(const Held& held) {
    return std::to_string(held.blocks) + (held.blocks == 1 ? " block" : " blocks") + " (" +
           std::to_string(held.bytes) + " bytes)";
}

// The third round of the same events and the teardown, each told when it
// leaves the panel holding more than `loop` and `start`. Found once the
// events are delivered, so their replay plays them all.
std::vector<Problem> growth(CheckContext& context, Session& session, const Held& start,
                            const Held& loop) {
    std::vector<Problem> found;
    sameEvents(session, context.facility);
    context.replayLine(checkBlocksLine("loop"));
    const std::uint64_t looped = session.eventNumber();
    if (allocations::liveBlocks() > loop.blocks) {
        found.push_back(
            Problem::foundAfterTheEvents("the same events again (up to event " +
                                             std::to_string(looped) + ") left the panel holding " +
                                             inWords(Held{allocations::liveBlocks() - loop.blocks,
                                                          allocations::liveBytes() - loop.bytes}) +
                                             " more than before them",
                                         looped));
    }
    session.deliver(event::Destroy{});
    context.replayLine(checkBlocksLine("start"));
    if (allocations::liveBlocks() > start.blocks) {
        found.push_back(Problem::foundAfterTheEvents(
            "after its teardown (event " + std::to_string(session.eventNumber()) +
                ") the panel still holds " +
                inWords(Held{allocations::liveBlocks() - start.blocks,
                             allocations::liveBytes() - start.bytes}) +
                " that it allocated since it was built",
            session.eventNumber()));
    }
    return found;
}

void skip(CheckContext& context, const char* why) {
    context.skipped = true;
    context.summary = why;
}

}  // namespace

void checkMemory(CheckContext& context) {
    if (!allocations::counting()) {
        skip(context,
             "the panel's blocks are not counted here: a Windows DLL allocates with allocation "
             "functions of its own");
        return;
    }
    const std::uint64_t allocatedBefore = allocations::allocationCount();
    auto session = context.started(context.options.folder, "start-up");
    if (!session->alive()) {
        context.collect(*session, "start-up");
        return;
    }
    if (allocations::allocationCount() == allocatedBefore) {
        skip(context,
             "the panel allocated nothing that this program saw: its library allocates with "
             "functions of its own");
        return;
    }
    // A first panel and round, for what the libraries allocate once.
    sameEvents(*session, context.facility);
    session->deliver(event::Destroy{});
    const Held start = heldNow();
    context.replayLine(markBlocksLine("start"));
    session->deliver(event::Rebuild{});
    sameEvents(*session, context.facility);
    sameEvents(*session, context.facility);
    const Held loop = heldNow();
    context.replayLine(markBlocksLine("loop"));
    const std::vector<Problem> found = growth(context, *session, start, loop);
    // The host's findings come first.
    context.collect(*session, "memory");
    context.problems.insert(context.problems.end(), found.begin(), found.end());
    context.summary = "three rounds of the same events held the panel at " + inWords(loop) +
                      ", and its teardown gave back all it took";
}

}  // namespace vorn::panelhost
