// A timer that ticks once. The host's timers tick until they are stopped
// ("ET id ms" starts one, "ET id" stops it); a one-shot is such a timer that
// the framework stops at its first tick, so that the panel acts on exactly
// one tick of it. A panel holds a one-shot as a member for each wait of its
// own and offers it every tick its handleTimer() receives. All the
// bookkeeping lives in that member: vorn_script_helper does not change, and
// a panel without one is what it was.
#pragma once

#include <cstdint>

class vorn_script_helper;

namespace vorn {

class OneShotTimer {
  public:
    // The one-shot of timer `timerId` of `panel`, not started. `panel` is the
    // panel that holds it, which a member names as `*this`:
    //   vorn::OneShotTimer lampTest{*this, LAMP_TEST_TIMER};
    // Only the reference is kept; nothing is sent.
    OneShotTimer(vorn_script_helper& panel, std::int32_t timerId) noexcept;
    // Stops the timer when it is still armed, so that none outlives the
    // panel: as a member it sends "ET id" after the panel's destructor body
    // and before the base part's "AS".
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Arms it: "ET id duration", so that its one tick comes `duration` ms
    // from now. Started again while it is armed, the host starts its timer
    // afresh and the one tick comes `duration` ms after the last start. A
    // duration of 0 or less stops it instead, as stop() does.
    void start(std::int32_t duration);
    // Disarms it: "ET id" when it is armed; nothing is sent otherwise.
    void stop();
    // Offered every tick the panel receives. True for this one-shot's one
    // tick: it is disarmed and "ET id" is sent first, so that the host has
    // stopped the timer before the panel acts on the tick. False, with
    // nothing sent, for a tick of another timer, and for a tick of this
    // timer while it is not armed (one the host sent on after a stop, or
    // after the one tick).
    bool takeTick(std::int32_t timerId);

    // Started, and since then neither stopped nor ticked.
    bool armed() const noexcept { return armed_; }

  private:
    vorn_script_helper& panel_;
    const std::int32_t timerId_;
    bool armed_;
};

}  // namespace vorn
