// The long-life check: one panel lives through --events random events, with
// no rebuild among them, so that a fault that grows with a panel's age (a
// counter that overflows, a table that fills, a block kept every thousandth
// event) comes within its life. It lives twice, with the same seed: the
// first life lets the libraries allocate what they keep once, and what the
// second leaves allocated after its teardown is the panel's leak.
#include "host/panel_blocks.h"
#include "kit/panel_allocations.h"
#include "script/script_writer.h"
#include "text/counted.h"
#include "validate/checks.h"
#include "validate/random_events.h"

namespace vorn::panelhost {

namespace {

namespace allocations = kit::allocations;

// One life of `events` random events, its odd replies from the check's
// seed, ended with its teardown.
RandomRunResult live(CheckContext& context, Session& session) {
    context.replayLine(oddRepliesLine(context.options.seed));
    return runRandomEvents(session, context.options.seed, context.options.events, false);
}

// What the second life left allocated after its teardown: more than the
// `blocks` and `bytes` held before it, the blocks that allocations after
// `allocations` made named.
void judgeLeak(CheckContext& context, const Session& session, std::size_t blocks, std::size_t bytes,
               std::uint64_t allocations) {
    if (allocations::liveBlocks() <= blocks) {
        return;
    }
    allocations::LiveSince kept = allocations::liveSince(allocations);
    showAllocationToMemcheck(kept.oldest);
    kept.blocks = allocations::liveBlocks() - blocks;
    kept.bytes = allocations::liveBytes() - bytes;
    const std::uint64_t event = session.eventNumber();
    context.problem(Problem::foundAfterTheEvents(
        "after the teardown of its second life of " +
            counted(context.options.events, "random event") + " (event " + std::to_string(event) +
            ") the panel still holds " +
            keptBlocksWords(kept, &session, " that it allocated in that life"),
        event));
}

std::string lifeWords(const CheckContext& context, const RandomRunResult& life) {
    return counted(life.events, "random event") + " (seed " + std::to_string(context.options.seed) +
           ")" +
           (life.closed == 0 ? std::string()
                             : ", the panel closing itself " + counted(life.closed, "time"));
}

}  // namespace

void checkLongLife(CheckContext& context) {
    auto session = context.started(context.options.folder, "start-up");
    if (!session->alive()) {
        context.collect(*session, "start-up");
        return;
    }
    const std::string during = "a long life, seed " + std::to_string(context.options.seed);
    const RandomRunResult first = live(context, *session);
    const bool counting = allocations::counting();
    const std::size_t blocks = allocations::liveBlocks();
    const std::size_t bytes = allocations::liveBytes();
    const std::uint64_t made = allocations::allocationCount();
    RandomRunResult second;
    if (first.passed) {
        context.replayLine(markBlocksLine("life"));
        session->deliver(event::Rebuild{});
        second = session->alive() ? live(context, *session) : RandomRunResult{};
        context.replayLine(checkBlocksLine("life"));
    }
    context.collect(*session, during);
    for (const RandomRunResult* life : {&first, static_cast<const RandomRunResult*>(&second)}) {
        if (!life->failure.empty()) {
            context.problem(during + " (event " + std::to_string(session->eventNumber()) +
                                "): " + life->failure,
                            session->eventNumber());
        }
    }
    if (counting && first.passed && second.passed) {
        judgeLeak(context, *session, blocks, bytes, made);
    }
    context.summary = "a panel lived through " + lifeWords(context, first) +
                      ", and a second through the same again" +
                      (counting ? " and gave back all it took in it" : "");
}

}  // namespace vorn::panelhost
