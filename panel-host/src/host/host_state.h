// What the simulated host holds: its facility, and what the panel's commands
// changed in it (the layouts shown, every control's properties, the routers'
// crosspoints and registrations, the running timers), the simulated clock,
// and the revertives it owes the panel. Each command of the host command set
// is carried out by a handler of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/facility.h"
#include "kit/command_reader.h"

namespace vorn::panelhost {

// A revertive the host owes the panel, delivered after the current call
// into the panel returns.
struct PendingRevertive {
    std::int32_t device = 0;
    std::int32_t index = 0;
    std::string text;
};

// A control as the host holds it.
struct ControlState {
    std::string panel;
    std::string id;
    std::vector<std::pair<std::string, std::string>> properties;
    bool declared = false;  // given in the facility, not first set by the panel

    static ControlState declaredBy(const Control& control) {
        return ControlState{control.panel, control.id, control.properties, true};
    }
    // A control the facility lacks, first set by the panel.
    static ControlState setByPanel(const std::string& panel, const std::string& id) {
        return ControlState{panel, id, {}, false};
    }
};

// A panel the panel showed a layout under ("PS"), with the layout it shows.
struct ShownLayout {
    std::string panel;
    std::string layout;  // the file, and the extra text in brackets
};

// A pattern the panel asked control ids for ("XI"), on a panel.
struct AskedPattern {
    std::string panel;
    std::string pattern;
    bool operator==(const AskedPattern& other) const {
        return panel == other.panel && pattern == other.pattern;
    }
};

// The indexes from `from` to `to` of a device that the panel registered for.
struct IndexRange {
    std::int32_t from = 0;
    std::int32_t to = 0;
};

// A timer the panel started: it ticks every `period` ms, next at `due`.
struct RunningTimer {
    std::int32_t period = 0;
    std::int64_t due = 0;
};

class HostState {
  public:
    // Told what the host could not do or did not understand.
    using Note = std::function<void(const std::string&)>;

    HostState(const Facility& facility, Note note);

    // Carries out `command` and gives the host's reply, nullopt for null.
    std::optional<std::string> carryOut(const kit::SentCommand& command);

    const Facility& facility() const noexcept { return facility_; }
    const std::vector<ControlState>& controls() const noexcept { return controls_; }
    const ControlState* findControl(const std::string& panel, const std::string& id) const;
    // The value of `property` of a control, if the host holds one.
    std::optional<std::string> property(const std::string& panel, const std::string& id,
                                        const std::string& property) const;
    // The panels the panel showed a layout under ("PS"), in the order first
    // shown, each with the layout it shows now.
    const std::vector<ShownLayout>& layouts() const noexcept { return layouts_; }
    // The patterns the panel asked control ids for ("XI"), in the order first asked.
    const std::vector<AskedPattern>& askedPatterns() const noexcept { return askedPatterns_; }
    const std::map<std::int32_t, Router>& routers() const noexcept { return routers_; }
    std::string sourceName(const Router& router, std::int32_t source) const;
    // The registered ranges of each device, "from-to" joined with commas.
    std::string registrations(std::int32_t device) const;

    // Router `device` (one of the facility's) routes `source` to
    // `destination`, for the panel ("RC") or from outside it: the
    // destination carries it from now on, and where the panel registered
    // for the destination the host owes it the revertive with the source's
    // name. False when the facility has no such router.
    bool route(std::int32_t device, std::int32_t source, std::int32_t destination);

    // Revertives owed to the panel, oldest first.
    std::deque<PendingRevertive>& pendingRevertives() noexcept { return pending_; }

    // The simulated clock, in milliseconds since the panel was built.
    std::int64_t now() const noexcept { return now_; }
    void setNow(std::int64_t now) noexcept { now_ = now; }
    // The running timer that ticks next, if it ticks at or before `until`:
    // its id, with the clock set to its tick and its next tick scheduled.
    std::optional<std::int32_t> nextTick(std::int64_t until);
    std::optional<std::int64_t> nextTickTime() const;
    // Every running timer's ticks due at or before `until` are skipped (or
    // only those of timer `id`): its next tick is its first after `until`.
    // How many ticks were skipped.
    std::uint64_t skipTicksThrough(std::int64_t until,
                                   std::optional<std::int32_t> id = std::nullopt);
    const std::map<std::int32_t, RunningTimer>& timers() const noexcept { return timers_; }
    // The timers the panel started so far ("ET" with a duration).
    std::uint64_t timersStarted() const noexcept { return timersStarted_; }
    void stopTimers() noexcept { timers_.clear(); }

    // The panel is gone: its timers, registrations and owed revertives with it.
    void dropPanel();

  private:
    using Arguments = std::vector<kit::CommandArgument>;
    using Handler = std::optional<std::string> (HostState::*)(const Arguments&);
    static Handler handlerOf(const HostCommand& command);

    std::optional<std::string> lookUpInstance(const Arguments& args);
    std::optional<std::string> listControls(const Arguments& args);
    std::optional<std::string> showLayout(const Arguments& args);
    std::optional<std::string> routeCrosspoint(const Arguments& args);
    std::optional<std::string> readName(const Arguments& args);
    std::optional<std::string> pollRouter(const Arguments& args);
    std::optional<std::string> registerRange(const Arguments& args);
    std::optional<std::string> unregister(const Arguments& args);
    std::optional<std::string> getText(const Arguments& args);
    std::optional<std::string> putText(const Arguments& args);
    std::optional<std::string> setTimer(const Arguments& args);
    std::optional<std::string> close(const Arguments& args);

    ControlState* controlFor(const std::string& panel, const std::string& id);
    bool registered(std::int32_t device, std::int32_t index) const;

    const Facility& facility_;
    Note note_;
    std::vector<ControlState> controls_;
    std::map<ControlName, std::size_t> controlIndex_;
    std::vector<ShownLayout> layouts_;
    std::vector<AskedPattern> askedPatterns_;
    std::map<std::int32_t, Router> routers_;
    std::map<std::int32_t, std::vector<IndexRange>> registrations_;  // by device
    std::map<std::int32_t, RunningTimer> timers_;
    std::uint64_t timersStarted_ = 0;
    std::int64_t now_ = 0;
    std::deque<PendingRevertive> pending_;
};

// Properties as "name=value" joined with commas, as "TG ... 'all'" answers.
std::string joinedProperties(const std::vector<std::pair<std::string, std::string>>& properties);

}  // namespace vorn::panelhost
