// The host's watch on slow panels: a call into the panel that keeps the host
// busy longer than a limit freezes a real control panel, whose host does
// nothing else until the call returns. What counts is the panel's own time:
// the time inside the call less the host's work on the commands the panel
// sent in it (host/simulated_host.h), never the host's work between calls.
#pragma once

#include <chrono>
#include <string>

namespace vorn::panelhost {

// The milliseconds one call may keep the host busy, unless told.
inline constexpr int kSlowCallMs = 100;
// The most milliseconds a limit may be: a day.
inline constexpr int kMostSlowCallMs = 86400000;

// What a call over the limit is: a note in the trace (run, serve), or a
// violation that fails the check and ends its events there (validate).
enum class SlowCallVerdict { note, violation };

struct SlowCallRule {
    int limitMs = 0;  // 0: no limit
    SlowCallVerdict verdict = SlowCallVerdict::note;

    // Whether `panelTime` is over the limit.
    bool exceeded(std::chrono::nanoseconds panelTime) const noexcept;
    // The finding of a call that kept the host busy `panelTime` in `where`
    // ("event 12: button panel ..."), the call named `during`.
    std::string finding(std::chrono::nanoseconds panelTime, const std::string& where,
                        const std::string& during) const;
};

}  // namespace vorn::panelhost
