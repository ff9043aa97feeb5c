// The memory check: the blocks a panel allocates, counted in this process
// (kit/panel_allocations.h), return to where they started once the panel is
// built, used and destroyed, and the same events again do not grow them.
#include "host/panel_blocks.h"
#include "kit/panel_allocations.h"
#include "script/script_writer.h"
#include "text/counted.h"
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

// The panel's blocks at one moment, and the allocations made by then;
// `others` leaves out the answer blocks it keeps once they are back.
struct Held {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
    std::uint64_t allocations = 0;
    std::size_t others = 0;
};

Held heldNow(const Session& session) {
    const std::size_t blocks = allocations::liveBlocks();
    return Held{blocks, allocations::liveBytes(), allocations::allocationCount(),
                blocks - session.keptAnswers().blocks};
}

// What the panel holds beyond `before`: the count and bytes more, then
// `middle`, and the oldest of the blocks allocated since `since` that it
// keeps, which is named.
std::string heldBeyond(const Held& before, const Held& since, const Session& session,
                       const std::string& middle) {
    allocations::LiveSince kept = allocations::liveSince(since.allocations);
    showAllocationToMemcheck(kept.oldest);
    kept.blocks = allocations::liveBlocks() - before.blocks;
    kept.bytes = allocations::liveBytes() - before.bytes;
    return keptBlocksWords(kept, &session, middle);
}

// The panel's blocks at the marks of the check: once the first panel is
// gone, before the second round of the same events, and after it.
struct Marks {
    Held start;
    Held secondRound;
    Held loop;
};

// The third round of the same events and the teardown, each told when it
// leaves the panel holding more than at the loop and at the start. After
// the round, answer blocks it keeps once they are back do not count: a
// panel may pool them or free them later, and what it holds of them over
// many answers is the parent-queries check's. A block that the second round
// allocated and the third did not free is named, as a block that each round
// replaces is freed by the next. Found once the events are delivered, so
// their replay plays them all.
std::vector<Problem> growth(CheckContext& context, Session& session, const Marks& marks) {
    const Held& start = marks.start;
    const Held& loop = marks.loop;
    std::vector<Problem> found;
    sameEvents(session, context.facility);
    context.replayLine(checkBlocksLine("loop"));
    const std::uint64_t looped = session.eventNumber();
    if (heldNow(session).others > loop.others) {
        found.push_back(Problem::foundAfterTheEvents(
            "the same events again (up to event " + std::to_string(looped) +
                ") left the panel holding " +
                heldBeyond(loop, marks.secondRound, session, " more than before them"),
            looped));
    }
    session.deliver(event::Destroy{});
    context.replayLine(checkBlocksLine("start"));
    if (allocations::liveBlocks() > start.blocks) {
        found.push_back(Problem::foundAfterTheEvents(
            "after its teardown (event " + std::to_string(session.eventNumber()) +
                ") the panel still holds " +
                heldBeyond(start, start, session, " that it allocated since it was built"),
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
    Marks marks;
    marks.start = heldNow(*session);
    context.replayLine(markBlocksLine("start"));
    session->deliver(event::Rebuild{});
    sameEvents(*session, context.facility);
    marks.secondRound = heldNow(*session);
    sameEvents(*session, context.facility);
    marks.loop = heldNow(*session);
    const Held& loop = marks.loop;
    context.replayLine(markBlocksLine("loop"));
    const std::vector<Problem> found = growth(context, *session, marks);
    // The host's findings come first.
    context.collect(*session, "memory");
    context.problems.insert(context.problems.end(), found.begin(), found.end());
    context.summary = "three rounds of the same events held the panel at " +
                      counted(loop.blocks, "block") + " (" + counted(loop.bytes, "byte") +
                      "), and its teardown gave back all it took";
}

}  // namespace vorn::panelhost
