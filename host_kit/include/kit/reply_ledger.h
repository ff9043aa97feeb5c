// The replies a host hands out and hands back: each reply a block of host
// memory of its own (host_memory.h), checked against the hand-back rule of
// the command that got it (the host command set). Every host program of the
// project keeps its replies here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kit/host_memory.h"
#include "vorn/host_command_set.h"

namespace vorn::kit {

// What one hand-back (a call with code RELEASE) was.
struct HandBackCheck {
    // The reply's address as the host gave it; null for a null hand-back
    // and for a text the host never gave. Once handed back it is retired
    // (guarded memory: no longer readable), so its text is in `text`.
    const char* reply = nullptr;
    std::string text;
    std::string command;    // the command that got the reply
    bool stray = false;     // a text the host never handed out; it is not read
    std::string violation;  // empty when the hand-back was right
    std::string changed;    // what the panel wrote into the reply (checked memory)
};

class ReplyLedger {
  public:
    // How many replies that came back (or were never to come back) stay
    // alive after their call, by default, so that a second hand-back of one
    // is told from a text the host never gave.
    static constexpr std::size_t kBacklog = 512;

    // With a backlog of 0 every reply is freed as soon as it is done with (a
    // host that counts its own allocations wants that), and a second
    // hand-back reads as a text the host never gave. Replies live in
    // `memory`, or in plain memory of the ledger's own.
    explicit ReplyLedger(std::size_t backlog = kBacklog, HostMemory* memory = nullptr);
    ~ReplyLedger();
    ReplyLedger(const ReplyLedger&) = delete;
    ReplyLedger& operator=(const ReplyLedger&) = delete;

    // A block of its own holding `reply`, the host's answer to `command`. It
    // stays the host's: the panel reads it until it hands it back, or, for a
    // reply that never comes back, until the end of the call (settle()).
    const char* handOut(const std::string& command, const std::string& reply);
    // The host answered `command` with null; for a command whose null reply
    // comes back as well, that hand-back is now owed.
    void handOutNull(const std::string& command);

    // Checks a hand-back of `text`.
    HandBackCheck handBack(const char* text);

    // Ends one call of the host into the panel (factory, callback or
    // destructor): each reply still owed is a violation, in words, and so is
    // a reply the panel wrote into (checked memory). Replies that are never
    // handed back end here. With `quietly`, the call ended abnormally and
    // only ends the replies.
    std::vector<std::string> settle(bool quietly = false);

    // Replies handed out in the current call and not yet handed back.
    std::size_t outstanding() const noexcept { return outstanding_.size(); }

  private:
    struct Entry {
        std::uint32_t block = 0;
        const char* text = nullptr;
        // The reply as the host gave it, for a person: what the panel holds
        // may be changed, or not readable once it is back.
        std::string copy;
        std::string command;
        HandBack rule = HandBack::never;
        bool handedBack = false;  // in the backlog: back already, or not owed
    };

    void retire(Entry entry);

    std::unique_ptr<HostMemory> ownMemory_;
    HostMemory* memory_;
    std::size_t backlog_;
    std::vector<Entry> outstanding_;
    std::deque<Entry> retired_;
    std::vector<std::string> nullsOwed_;
};

// The hand-back rule of the command `text`, by the host command set; never
// for a text that names no command of the set.
HandBack handBackOf(const std::string& text) noexcept;

}  // namespace vorn::kit
