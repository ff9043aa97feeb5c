/*
 * Keeps in armed_ whether a start is outstanding, so that each start yields at most one accepted
 * tick.
 */
#include "vorn/one_shot_timer.h"

#include "vorn/vorn_script_helper.h"

namespace vorn {

OneShotTimer::OneShotTimer(vorn_script_helper& panel, std::int32_t timerId) noexcept
    : panel_(panel), timerId_(timerId), armed_(false) {}

OneShotTimer::~OneShotTimer() {
    stop();
}

void OneShotTimer::start(std::int32_t duration) {
    // Zero is what stopTimer() itself sends, so it must not leave armed_ set.
    if (duration <= 0) {
        stop();
        return;
    }
    panel_.startTimer(timerId_, duration);
    armed_ = true;
}

void OneShotTimer::stop() {
    if (armed_) {
        armed_ = false;
        panel_.stopTimer(timerId_);
    }
}

bool OneShotTimer::takeTick(std::int32_t timerId) {
    // A late tick, delivered after stop(), is refused here.
    if (timerId != timerId_ || !armed_) {
        return false;
    }
    stop();
    return true;
}

}  // namespace vorn
