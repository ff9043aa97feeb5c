// The action on one alarm control of panel "1", which the group actions take
// to every "alm_" control and raiseAlarm and clearAlarm to one: the action
// text into the control's "alarm", then its "value" set or acknowledged by
// the level that the text names.
#pragma once

#include <cstdint>

#include "vorn/vorn_script_helper.h"

// The action on one control is inlined where it is taken: called once for
// each control of the group's walk, it costs every control some 50
// instructions more (the benchmark alarmAll/N).
#if defined(_MSC_VER)
#define VORN_ALARM_STEP_INLINE __forceinline
#elif defined(__GNUC__)
#define VORN_ALARM_STEP_INLINE inline __attribute__((always_inline))
#else
#define VORN_ALARM_STEP_INLINE inline
#endif

namespace vorn::alarms {

// The panel of every alarm control the framework acts on.
inline const char* const kPanel = "1";
// The level that acknowledges: an alarm value that is 1, or outside 0 to 5,
// becomes this.
inline constexpr std::int32_t kAcknowledge = 4;
inline constexpr std::int32_t kNoLevel = -1;

// 4 for "ack", the number of a text of one character, no level otherwise.
inline std::int32_t levelOf(const vorn_string& action) {
    if (action == "ack") {
        return kAcknowledge;
    }
    if (action.length() == 1) {
        return action.toInt();
    }
    return kNoLevel;
}

inline bool needsAcknowledging(std::int32_t value) {
    return value == 1 || value < 0 || value > 5;
}

// `action` into the "alarm" of `control` on `alarmPanel`, then its "value"
// set to `level`, or acknowledged for kAcknowledge, or left for kNoLevel.
VORN_ALARM_STEP_INLINE void actOnControl(vorn_script_helper& panel, const vorn_string& alarmPanel,
                                         const vorn_string& control, const vorn_string& action,
                                         std::int32_t level) {
    panel.textPut("alarm", action, alarmPanel, control);
    if (level == kAcknowledge) {
        vorn_string value;
        panel.textGet("value", alarmPanel, control, value);
        if (needsAcknowledging(value.toInt())) {
            panel.textPut("value", "4", alarmPanel, control);
        }
    } else if (level != kNoLevel) {
        panel.textPut("value", vorn_string(level, 0, 0, 10), alarmPanel, control);
    }
}

}  // namespace vorn::alarms
