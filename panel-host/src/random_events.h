// The seeded random events of validate: host events and host replies drawn
// from one seed, each from a stream of its own, so that a run can be played
// again exactly, and replayed by `run` from the events it logged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "panel_knowledge.h"
#include "session.h"

namespace vorn::panelhost {

// A small generator whose sequence for a seed is the same on every platform
// and compiler (the standard distributions are not).
class RandomSource {
  public:
    explicit RandomSource(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from 0 to bound - 1 (bound > 0).
    std::uint32_t below(std::uint32_t bound);
    bool chance(std::uint32_t percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

// A quarter of the host's replies missing, empty or odd, drawn from a seed.
class OddReplies {
  public:
    explicit OddReplies(std::uint64_t seed);
    // Changes the host's `reply`, or leaves it.
    void apply(std::optional<std::string>& reply);
    std::uint64_t count() const noexcept { return count_; }

  private:
    RandomSource random_;
    std::uint64_t count_ = 0;
};

// From now on the host of `session` answers with odd replies drawn from
// `seed`, for this panel and the panels it rebuilds.
std::shared_ptr<OddReplies> installOddReplies(Session& session, std::uint64_t seed);

// Random host events for the panel of a session, drawn from `seed`: picks,
// presses, odd buttons, revertives, time, timer ticks, parent queries,
// hand-backs of held answer blocks, raw and unknown reasons, and, with
// `rebuilds`, now and then a new panel.
class RandomEvents {
  public:
    RandomEvents(Session& session, std::uint64_t seed, bool rebuilds);
    // Delivers one event.
    void next();
    // Learns again what the host knows of the panel, after a build.
    void learn();

  private:
    using Delivery = void (RandomEvents::*)();
    struct EventKind {
        std::uint32_t share;  // of 100
        Delivery deliver;
    };
    static const EventKind kKinds[];

    std::string oddOrGarbage();
    std::string garbage();
    std::int32_t oddNumber();
    std::string panel() const;
    std::string controlId();

    void pick();
    void press();
    void oddButton();
    void revertive();
    void tick();
    void timer();
    void query();
    void handBackBlock();
    void rawEvent();
    void unknownReason();
    void rebuild();

    Session& session_;
    RandomSource random_;
    bool rebuilds_;
    PanelKnowledge known_;
};

struct RandomRunResult {
    bool passed = true;
    // A failure that is no finding of the host: the factory gave no panel.
    std::string failure;
    std::uint64_t events = 0;
    std::uint64_t commands = 0;
    std::uint64_t oddReplies = 0;
};

// Delivers `events` random events to the built panel of `session`, with odd
// replies, building a new panel whenever one is gone, then destroys it.
// Stops at the first breach of the contract or unreadable command, which
// the session's host holds.
RandomRunResult runRandomEvents(Session& session, std::uint64_t seed, std::uint64_t events);

}  // namespace vorn::panelhost
