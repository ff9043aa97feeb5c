// The memory check: the blocks a panel allocates, counted in this process
// (kit/panel_allocations.h), return to where they started once the panel is
// built, used and destroyed, and the same events again do not grow them.
#include "kit/panel_allocations.h"
#include "validate_checks.h"

namespace vorn::panelhost {

namespace {

namespace allocations = kit::allocations;

// One round of the same events: the known controls and a pick, parent
// queries, a revertive for each crosspoint of the facility, and a second of
// clock.
void sameEvents(Session& session, const Facility& facility) {
    exercise(session);
    for (const char* text : {"_events", "_commands", "return=all", "return=x", "", "a.b.c=d"}) {
        session.query(text);
    }
    for (const auto& router : facility.routers) {
        for (const auto& crosspoint : router.second.crosspoints) {
            session.revertive(router.first, crosspoint.first, "x");
        }
    }
    session.advance(1000);
}

std::string blocks(std::size_t count, std::size_t bytes) {
    return std::to_string(count) + (count == 1 ? " block" : " blocks") + " (" +
           std::to_string(bytes) + " bytes)";
}

// What the panel holds now beyond `blocks` and `bytes`, in words.
std::string grownBy(std::size_t count, std::size_t bytes) {
    return blocks(allocations::liveBlocks() - count, allocations::liveBytes() - bytes);
}

}  // namespace

void checkMemory(CheckContext& context) {
    if (!allocations::counting()) {
        context.skipped = true;
        context.summary =
            "the panel's blocks are not counted here: a Windows DLL allocates with allocation "
            "functions of its own";
        return;
    }
    const std::uint64_t allocatedBefore = allocations::allocationCount();
    auto session = context.started(context.options.folder, "start-up");
    if (!session->alive()) {
        return;
    }
    if (allocations::allocationCount() == allocatedBefore) {
        context.skipped = true;
        context.summary =
            "the panel allocated nothing that this program saw: its library allocates with "
            "functions of its own";
        return;
    }
    // A first panel and round, for what the libraries allocate once.
    sameEvents(*session, context.facility);
    session->destroy();
    const std::size_t startBlocks = allocations::liveBlocks();
    const std::size_t startBytes = allocations::liveBytes();
    session->addToLog("mark-blocks start");
    session->rebuild();
    sameEvents(*session, context.facility);
    sameEvents(*session, context.facility);
    const std::size_t loopBlocks = allocations::liveBlocks();
    const std::size_t loopBytes = allocations::liveBytes();
    session->addToLog("mark-blocks loop");
    sameEvents(*session, context.facility);
    session->addToLog("check-blocks loop");
    // The host's findings come first; what the counts show is found after
    // the events, so its replay plays them all.
    std::vector<Problem> found;
    const std::uint64_t looped = session->eventNumber();
    if (allocations::liveBlocks() > loopBlocks) {
        found.push_back(Problem{"the same events again (up to event " + std::to_string(looped) +
                                    ") left the panel holding " + grownBy(loopBlocks, loopBytes) +
                                    " more than before them",
                                looped, false});
    }
    session->destroy();
    session->addToLog("check-blocks start");
    if (allocations::liveBlocks() > startBlocks) {
        found.push_back(Problem{"after its teardown (event " +
                                    std::to_string(session->eventNumber()) +
                                    ") the panel still holds " + grownBy(startBlocks, startBytes) +
                                    " that it allocated since it was built",
                                session->eventNumber(), false});
    }
    context.collect(*session, "memory");
    context.problems.insert(context.problems.end(), found.begin(), found.end());
    context.summary = "three rounds of the same events held the panel at " +
                      blocks(loopBlocks, loopBytes) + ", and its teardown gave back all it took";
}

}  // namespace vorn::panelhost
