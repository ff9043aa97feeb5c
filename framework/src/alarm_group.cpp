// The group alarm actions: "ActionAll" and "AckAll" over every "alm_"
// control of panel "1".
#include <cstdint>

#include "vorn/vorn_script_helper.h"

namespace {

const char* const kAlarmPanel = "1";
const char* const kAlarmPattern = "alm_";
// The level that acknowledges: an alarm value that is 1, or outside 0 to 5,
// becomes this.
constexpr std::int32_t kAcknowledge = 4;
constexpr std::int32_t kNoLevel = -1;

std::int32_t levelOf(const vorn_string& action) {
    if (action == "ack") {
        return kAcknowledge;
    }
    if (action.length() == 1) {
        return action.toInt();
    }
    return kNoLevel;
}

bool needsAcknowledging(std::int32_t value) {
    return value == 1 || value < 0 || value > 5;
}

}  // namespace

bool vorn_script_helper::interceptAlarmGroup(const ButtonEvent& event) {
    const vorn_string id = event.id();
    if (id == "ActionAll" && event.command() == "alarm") {
        alarmAll(event.value());
        return true;
    }
    if (id == "AckAll") {
        alarmAll("4");
        return true;
    }
    return false;
}

void vorn_script_helper::alarmAll(const vorn_string& action) {
    const std::int32_t level = levelOf(action);
    const vorn_string panel(kAlarmPanel);
    // Not const: the list's begin() and end() are not const operations. The
    // walk changes nothing in the list, so its end is taken once.
    vorn_stringlist controls = controlList(panel, kAlarmPattern);
    const vorn_stringlistIterator end = controls.end();
    for (vorn_stringlistIterator it = controls.begin(); it != end; ++it) {
        const vorn_string& control = *it;
        textPut("alarm", action, panel, control);
        if (level == kAcknowledge) {
            vorn_string value;
            textGet("value", panel, control, value);
            if (needsAcknowledging(value.toInt())) {
                textPut("value", "4", panel, control);
            }
        } else if (level != kNoLevel) {
            textPut("value", vorn_string(level, 0, 0, 10), panel, control);
        }
    }
}
