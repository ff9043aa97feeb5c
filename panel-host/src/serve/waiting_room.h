// The connections that hold a place of the server without being served, in
// two rooms of their own: those that wait for their next request (idle, or
// with part of it sent), and those that were answered last and are read on
// for a moment before they close. Each room holds at most its limit; when
// one more comes, the one that has waited longest goes, so that no number of
// idle, slow or refused connections can take every socket the process may
// have, and those that close never push out those that wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vorn::panelhost {

// Connections that wait for their requests, and connections read on after
// their last answer, at most.
inline constexpr std::size_t kWaitingLimit = 64;
inline constexpr std::size_t kClosingLimit = 64;

class WaitingRoom {
  public:
    // Unique across rooms, and later for a later entry.
    using Ticket = std::uint64_t;
    // Told, outside the room's lock, that the connection holding the ticket
    // is to go.
    using Evict = std::function<void(Ticket)>;

    explicit WaitingRoom(std::size_t limit) : limit_(limit) {}
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    std::size_t limit() const noexcept { return limit_; }
    // A connection that waits from now on; when more than the limit wait,
    // the one that has waited longest is evicted.
    Ticket enter(Evict evict);
    // The connection no longer waits; a ticket evicted or left already is
    // nothing.
    void leave(Ticket ticket);
    std::size_t size() const;

  private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::map<Ticket, Evict> waiting_;  // the longest waiting first
};

}  // namespace vorn::panelhost
