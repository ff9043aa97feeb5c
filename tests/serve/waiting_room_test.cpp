// The bound on connections that wait (and on those that close): up to its
// limit every one is held; one more evicts the one that has waited longest,
// and a connection that left holds no place.
#include <gtest/gtest.h>

#include <vector>

#include "serve/waiting_room.h"

namespace vorn::panelhost {
namespace {

using Ticket = WaitingRoom::Ticket;

struct Room {
    WaitingRoom room{kWaitingLimit};
    std::vector<Ticket> evicted;
    std::vector<Ticket> tickets;

    void enter(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            tickets.push_back(room.enter([this](Ticket ticket) { evicted.push_back(ticket); }));
        }
    }
};

TEST(WaitingRoom, HoldsUpToItsLimitAndEvictsTheLongestWaitingPastIt) {
    Room waiting;
    waiting.enter(kWaitingLimit);
    EXPECT_TRUE(waiting.evicted.empty());
    EXPECT_EQ(waiting.room.size(), kWaitingLimit);
    waiting.enter(1);
    ASSERT_EQ(waiting.evicted.size(), 1u);
    EXPECT_EQ(waiting.evicted[0], waiting.tickets[0]);
    EXPECT_EQ(waiting.room.size(), kWaitingLimit);
    waiting.enter(2);
    EXPECT_EQ(waiting.evicted,
              (std::vector<Ticket>{waiting.tickets[0], waiting.tickets[1], waiting.tickets[2]}));
}

TEST(WaitingRoom, AConnectionThatLeftHoldsNoPlace) {
    Room waiting;
    waiting.enter(kWaitingLimit);
    waiting.room.leave(waiting.tickets[5]);
    waiting.room.leave(waiting.tickets[5]);  // twice is nothing more
    EXPECT_EQ(waiting.room.size(), kWaitingLimit - 1);
    waiting.enter(1);
    EXPECT_TRUE(waiting.evicted.empty());
    waiting.enter(1);
    EXPECT_EQ(waiting.evicted, std::vector<Ticket>{waiting.tickets[0]});
    waiting.room.leave(waiting.tickets[0]);  // evicted already: nothing
    EXPECT_EQ(waiting.room.size(), kWaitingLimit);
}

}  // namespace
}  // namespace vorn::panelhost
