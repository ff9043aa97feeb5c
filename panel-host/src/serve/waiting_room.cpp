/*
 * Keeps waiting connections in a map ordered by ticket, so the first entry is the oldest; enter()
 * removes it under the lock and calls its Evict afterwards.
 */
#include "serve/waiting_room.h"

#include <utility>

namespace vorn::panelhost {

namespace {

std::atomic<WaitingRoom::Ticket> nextTicket{1};

}  // namespace

WaitingRoom::Ticket WaitingRoom::enter(Evict evict) {
    const Ticket ticket = nextTicket++;
    Ticket evicted = 0;
    Evict evictOldest;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.emplace(ticket, std::move(evict));
        // With a limit of 64, the 65th entry sends out the lowest ticket; with 0, the newcomer
        // itself goes.
        if (waiting_.size() > limit_) {
            const auto oldest = waiting_.begin();
            evicted = oldest->first;
            evictOldest = std::move(oldest->second);
            waiting_.erase(oldest);
        }
    }
    if (evictOldest) {
        evictOldest(evicted);
    }
    return ticket;
}

void WaitingRoom::leave(Ticket ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.erase(ticket);
}

std::size_t WaitingRoom::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

}  // namespace vorn::panelhost
