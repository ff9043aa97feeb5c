// The seeded random events of validate: host events drawn from one seed (and
// the host's odd replies from the same seed, host/odd_replies.h), so that a
// run can be played again exactly, and replayed by `run` from the events it
// logged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/odd_replies.h"
#include "host/panel_knowledge.h"
#include "host/session.h"

namespace vorn::panelhost {

// Random host events for the panel of a session, drawn from `seed`: picks,
// presses, odd buttons, alarm values, revertives, time, timer ticks, parent
// queries, hand-backs of held answer blocks, raw and unknown reasons, and,
// with `rebuilds`, now and then a new panel. The mix follows what the host
// knows: picks only where the shown panel has a list, revertives only where
// the facility has routers, alarm values only where the panel asked for a
// group of controls, and the facility's parent queries besides the common
// ones.
class RandomEvents {
  public:
    RandomEvents(Session& session, std::uint64_t seed, bool rebuilds);
    // Delivers one event.
    void next();
    // Learns again what the host knows of the panel, after a build.
    void learn();

  private:
    using Deliverer = void (RandomEvents::*)();
    using Applies = bool (RandomEvents::*)() const;
    struct EventKind {
        std::uint32_t share;  // among the kinds that apply
        Deliverer deliver;
        Applies applies;  // null: always
    };
    static const EventKind kKinds[];

    bool hasList() const;
    bool hasRouters() const;
    bool hasAlarmControls() const;

    std::string oddOrGarbage();
    std::string garbage();
    std::int32_t oddNumber();
    std::string panel() const;
    std::string controlId();

    void pick();
    void press();
    void oddButton();
    void alarm();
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
    // The parent queries to draw from, gathered once from the facility.
    std::vector<std::string> queries_;
    // What the knowledge was learnt from: the layouts shown and patterns asked.
    std::size_t layoutsKnown_ = 0;
    std::size_t patternsKnown_ = 0;
};

struct RandomRunResult {
    bool passed = true;
    // A failure that is no finding of the host: the factory gave no panel.
    std::string failure;
    std::uint64_t events = 0;
    std::uint64_t commands = 0;
    std::uint64_t oddReplies = 0;
    std::uint64_t closed = 0;  // the panel closed itself, and the host built a new one
};

// Delivers `events` random events to the built panel of `session`, with odd
// replies drawn from `seed` (a replay's odd-replies line), building a new
// panel whenever one is gone, then destroys it. With `rebuilds` the events
// build a new panel now and then; without, one panel lives through them all
// unless it closes itself. Stops at the first breach of the contract or
// unreadable command, which the session's host holds.
RandomRunResult runRandomEvents(Session& session, std::uint64_t seed, std::uint64_t events,
                                bool rebuilds = true);

}  // namespace vorn::panelhost
