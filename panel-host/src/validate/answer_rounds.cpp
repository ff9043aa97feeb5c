// Whether the panel's blocks grow with the queries it answers and gets
// back: a panel may free an answer block at its hand-back, a little later,
// or keep it in a pool or a slab for the next answer, but what it holds must
// not grow with the number of answers it has given and had back.
#include "host/panel_blocks.h"
#include "kit/panel_allocations.h"
#include "script/script_writer.h"
#include "text/counted.h"
#include "validate/checks.h"

namespace vorn::panelhost {

namespace {

namespace allocations = kit::allocations;

// The rounds of answers, the first of which lets a pool, a slab or a
// deferred free settle; answers a round holds, each handed back at once,
// enough for any pool or ring of blocks that waits for a few hundred; and
// a second of clock after each, for a panel that frees on its timers.
constexpr int kRounds = 4;
constexpr std::size_t kAnswersPerRound = 256;
constexpr std::int64_t kClockAfterRound = 1000;
// The queries asked in the rounds are short ones, where the panel answered
// any of those.
constexpr std::size_t kLongestQuery = 1000;

// The queries of the rounds: the short ones of those answered, else all.
std::vector<event::Query> roundQueries(const std::vector<event::Query>& answered) {
    std::vector<event::Query> queries;
    for (const event::Query& query : answered) {
        if (!query.text || query.text->size() <= kLongestQuery) {
            queries.push_back(event::Query{query.text, false});
        }
    }
    return queries.empty() ? answered : queries;
}

void playRound(Session& session, const std::vector<event::Query>& queries) {
    for (std::size_t answer = 0; answer < kAnswersPerRound && session.alive(); ++answer) {
        session.deliver(queries[answer % queries.size()]);
    }
    session.deliver(event::Tick{kClockAfterRound});
}

}  // namespace

void checkAnswerGrowth(CheckContext& context, Session& session,
                       const std::vector<event::Query>& answered) {
    if (!allocations::counting() || answered.empty() || !session.alive()) {
        return;
    }
    const std::vector<event::Query> queries = roundQueries(answered);
    playRound(session, queries);
    const std::uint64_t settled = allocations::allocationCount();
    std::size_t held = allocations::liveBlocks();
    const std::size_t heldAtFirst = held;
    const std::size_t bytesAtFirst = allocations::liveBytes();
    context.replayLine(markBlocksLine("answers"));
    bool grewEachRound = true;
    for (int round = 1; round < kRounds && session.alive(); ++round) {
        playRound(session, queries);
        grewEachRound = grewEachRound && allocations::liveBlocks() > held;
        held = allocations::liveBlocks();
    }
    context.replayLine(checkBlocksLine("answers"));
    if (!grewEachRound || !session.alive() || held <= heldAtFirst) {
        return;
    }
    allocations::LiveSince kept = allocations::liveSince(settled);
    showAllocationToMemcheck(kept.oldest);
    kept.blocks = held - heldAtFirst;
    kept.bytes = allocations::liveBytes() - bytesAtFirst;
    const std::uint64_t event = session.eventNumber();
    const std::string answers = std::to_string((kRounds - 1) * kAnswersPerRound);
    context.problem(Problem::foundAfterTheEvents(
        "parent queries (up to event " + std::to_string(event) +
            "): the panel's blocks grow with the queries it answers and gets back: after " +
            answers + " more answers, each handed back at once, it holds " +
            keptBlocksWords(kept, &session,
                            " more, more after each round of " + std::to_string(kAnswersPerRound)),
        event));
}

}  // namespace vorn::panelhost
